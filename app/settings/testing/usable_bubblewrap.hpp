#pragma once

#include "app/settings/containment_bubblewrap.hpp"

#include <cstdlib>
#include <optional>
#include <string>

namespace tarvik::testing {

/// bwrap's path when it is installed and may create namespaces here; otherwise nothing,
/// with the reason in `why` (an unprivileged container refuses namespaces).
inline std::optional<std::string> usableBubblewrap(std::string& why) {
  const char* path = std::getenv("PATH");
  auto bwrap = BubblewrapContainment::findBubblewrap(path != nullptr ? path : "/usr/bin:/bin");
  if (!bwrap) {
    why = "bwrap is not installed (scripts/setup installs the package bubblewrap)";
    return std::nullopt;
  }
  const auto probe = *bwrap + " --unshare-net --ro-bind / / --dev /dev --proc /proc true >/dev/null 2>&1";
  if (std::system(probe.c_str()) != 0) {
    why = "bwrap cannot create namespaces here (user namespaces not allowed)";
    return std::nullopt;
  }
  return bwrap;
}

}  // namespace tarvik::testing
