#include "install_helper/recovery/at_most_once_relaunch.hpp"

#include "install_helper/recovery/persistent_recovery_error.hpp"

#include <exception>

namespace ferrow::recovery {

int atMostOnceRelaunch(const std::function<bool()>& shouldStart, const std::function<void()>& begin,
                       const std::function<void()>& launch, const std::function<void(bool)>& recordOutcome) {
  if (!shouldStart || !begin || !launch || !recordOutcome) {
    throw WindowsPersistentRecoveryError("at-most-once relaunch dependency is unavailable");
  }
  if (!shouldStart()) return 0;
  begin();
  try {
    launch();
  } catch (const std::exception&) {
    recordOutcome(false);
    return 2;
  }
  recordOutcome(true);
  return 1;
}

}  // namespace ferrow::recovery
