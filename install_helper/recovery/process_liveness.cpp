#include "install_helper/recovery/process_liveness.hpp"

#include "install_helper/recovery/persistent_recovery_error.hpp"
#include "install_helper/transactions/process_start_identity.hpp"

#include <cerrno>
#include <string>

namespace ferrow::recovery {

bool Win32ProcessLivenessChecker::isAlive(std::uint32_t processId, std::uint64_t startIdentity) {
  try {
    return transactions::captureOwnerProcessIdentity(processId) == startIdentity;
  } catch (const std::exception&) {
    return false;
  }
}

transactions::UniqueHandle openTransactionProcess(std::uint32_t processId, std::uint64_t startIdentity,
                                                  std::string_view role) {
  int error = 0;
  transactions::UniqueHandle process = transactions::openProcessDescriptor(processId, error);
  if (!process.valid()) {
    if (error == ESRCH || error == EINVAL) return {};
    throw WindowsPersistentRecoveryError("persistent transaction " + std::string(role) + " cannot be inspected");
  }
  try {
    if (transactions::queryProcessStartIdentity(process.get()) != startIdentity) return {};
  } catch (const std::exception&) {
    // Ended between the open and the read: no such process now.
    if (!transactions::processDescriptorRunning(process.get())) return {};
    throw WindowsPersistentRecoveryError("persistent transaction " + std::string(role) + " cannot be inspected");
  }
  return process;
}

}  // namespace ferrow::recovery
