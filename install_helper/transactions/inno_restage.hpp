#pragma once

#include "install_helper/transactions/os/relative_files.hpp"
#include "install_helper/transactions/os/unique_handle.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ferrow::transactions {

class WindowsInnoRestageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The installer copied out of the caller's stage into a root-owned file beside the target,
/// ".ferrow-inno-<transaction id>.exe" with its detached signature ".exe.sig" next to it,
/// both held open for the object's life. Destroying the object deletes both unless they were
/// preserved for the recovery or cleaned up.
class ProtectedInnoRestage {
 public:
  ProtectedInnoRestage() = default;
  ProtectedInnoRestage(const ProtectedInnoRestage&) = delete;
  ProtectedInnoRestage& operator=(const ProtectedInnoRestage&) = delete;
  ~ProtectedInnoRestage();

  const std::string& leaf() const { return leaf_; }
  const std::string& path() const { return path_; }
  /// From now on the files outlive the object and the process.
  void preserve();
  /// Deletes the very files that were created; one that was replaced stays and is refused.
  void cleanup();

 private:
  friend std::unique_ptr<ProtectedInnoRestage> restageInnoInstaller(std::string_view, std::string_view,
                                                                     std::string_view, std::string_view, std::int64_t,
                                                                     int, std::span<const std::string>);
  void deleteRestagedFiles();

  std::string path_;
  std::string leaf_;
  std::string signatureLeaf_;
  WindowsFileIdentity identity_;
  WindowsFileIdentity signatureIdentity_;
  UniqueHandle parentHandle_;
  UniqueHandle fileHandle_;
  UniqueHandle signatureHandle_;
  bool deleteOnRelease_ = true;
  bool present_ = true;
};

/// Copies the signed installer `sourcePath` into the target's parent after proving it is the
/// artifact the request names (trusted signature, digest, length), and proves the copy again.
/// `callerProcess` is the caller's pidfd, held by the authorizer.
std::unique_ptr<ProtectedInnoRestage> restageInnoInstaller(std::string_view sourcePath, std::string_view targetParentPath,
                                                           std::string_view transactionId,
                                                           std::string_view expectedSha256,
                                                           std::int64_t expectedLength, int callerProcess,
                                                           std::span<const std::string> rootKeys);

/// Deletes a preserved restaged installer found by path, after proving it is still the one
/// created (owner, mode, signature, digest, length); an absent file is already cleaned up.
void recoverProtectedInnoCleanup(std::string_view installerPath, std::string_view expectedSha256,
                                 std::int64_t expectedLength, std::span<const std::string> rootKeys);

UniqueHandle openAuthoritativeTargetParent(std::string_view path);
std::int64_t queryInnoInstallerLength(int fd);

inline std::string innoInstallerLeaf(std::string_view transactionId) {
  return ".ferrow-inno-" + std::string(transactionId) + ".exe";
}

}  // namespace ferrow::transactions
