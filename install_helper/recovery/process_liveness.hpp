#pragma once

#include "install_helper/transactions/os/unique_handle.hpp"

#include <cstdint>
#include <string_view>

namespace ferrow::recovery {

/// Whether the process with that id and start identity runs now.
class WindowsProcessLivenessChecker {
 public:
  virtual ~WindowsProcessLivenessChecker() = default;
  virtual bool isAlive(std::uint32_t processId, std::uint64_t startIdentity) = 0;
};

/// Reads the identity through a pidfd, so a pid that now belongs to a newer process, or
/// one from before the last boot, is not alive. Never throws.
class Win32ProcessLivenessChecker final : public WindowsProcessLivenessChecker {
 public:
  bool isAlive(std::uint32_t processId, std::uint64_t startIdentity) override;
};

/// A pidfd of the process with that id and start identity, or an invalid handle when no
/// such process runs now. A process that can be neither opened nor ruled out (EPERM) is
/// WindowsPersistentRecoveryError "persistent transaction <role> cannot be inspected".
transactions::UniqueHandle openTransactionProcess(std::uint32_t processId, std::uint64_t startIdentity,
                                                  std::string_view role);

}  // namespace ferrow::recovery
