#pragma once

#include "install_helper/transactions/os/unique_handle.hpp"
#include "install_helper/transactions/windows_install_payload_verifier.hpp"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::transactions {

/// The failure of payload verification, relaunch and the process launchers; one message.
class WindowsRelaunchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Proves that a tree is exactly the signed release: its payload seal must be the expected
/// one, and its executable a regular file of the seal whose detached signature, certified by
/// one of `rootKeys`, names the expected publisher and covers the expected digest. Keeps the
/// directory descriptors the seal opened and the executable's descriptor until released.
class AuthenticodeWindowsPayloadVerifier final : public WindowsInstallPayloadVerifier {
 public:
  AuthenticodeWindowsPayloadVerifier(ExpectedPayloadIdentity expectedIdentity, std::vector<std::string> rootKeys);

  ExpectedPayloadIdentity verify(int directory, std::string_view name) override;
  void releaseRetainedHandles() override {
    retainedHandles_.clear();
    executable_ = -1;
  }

  /// The executable's descriptor kept by the last successful verify, or -1.
  int retainedExecutable() const { return executable_; }
  const std::vector<std::string>& rootKeys() const { return rootKeys_; }

 private:
  ExpectedPayloadIdentity expectedIdentity_;
  std::vector<std::string> rootKeys_;
  std::vector<UniqueHandle> retainedHandles_;
  int executable_ = -1;
};

/// The executable path of an identity as a relative path with "/" separators, checked as a
/// provenance path ("stage provenance path rejected").
std::string payloadExecutablePath(std::string_view executableRelativePath);

}  // namespace ferrow::transactions
