#pragma once

#include "install_helper/transactions/windows_transaction_journal.hpp"

#include <string_view>

namespace ferrow::transactions {

/// Proves what a directory tree is. `verify` examines the tree `name` below the directory
/// `directory` and returns the identity it proves, or throws; it may keep descriptors inside
/// the tree open until `releaseRetainedHandles` or the next successful `verify`.
class WindowsInstallPayloadVerifier {
 public:
  virtual ~WindowsInstallPayloadVerifier() = default;
  virtual ExpectedPayloadIdentity verify(int directory, std::string_view name) = 0;
  virtual void releaseRetainedHandles() = 0;
};

}  // namespace ferrow::transactions
