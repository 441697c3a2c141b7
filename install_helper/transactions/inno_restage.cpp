#include "install_helper/transactions/inno_restage.hpp"

#include "install_helper/runtime/contract_patterns.hpp"
#include "install_helper/runtime/helper_executable_trust.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/transactions/os/restage_security.hpp"
#include "install_helper/transactions/windows_transaction_journal_error.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace ferrow::transactions {
namespace {

[[noreturn]] void innoRestageFail(const std::string& message) { throw WindowsInnoRestageError(message); }

RestageSecurity protectedInnoSecurity() { return makeRestageSecurity(RestageAuthority::installerProtected, {}); }

UniqueHandle createProtectedCopyFile(int parent, const std::string& name, bool executable) {
  UniqueHandle file = openRelative(parent, name,
                                   RelativeOpen{.access = RelativeAccess::readWrite,
                                                .kind = RelativeKind::nonDirectory,
                                                .disposition = RelativeDisposition::create,
                                                .mode = 0600});
  applyRestageSecurity(file.get(), protectedInnoSecurity(), executable);
  verifyRestageSecurityDescriptor(file.get(), RestageAuthority::installerProtected, {});
  return file;
}

void writeAllBytes(int fd, std::string_view bytes, const char* failure) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) innoRestageFail(failure);
    done += static_cast<std::size_t>(n);
  }
}

std::string readSignatureBeside(std::string_view executablePath) {
  const std::string path = std::string(executablePath) + helper::kSignatureSuffix;
  const UniqueHandle signature(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!signature.valid() || ::fstat(signature.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  try {
    return readWholeFile(signature.get(), helper::kMaxSignatureBytes);
  } catch (const std::exception&) {
    return {};
  }
}

bool isLexicallyNormalAbsolutePath(std::string_view path) {
  if (path.size() < 2 || path.front() != '/' || path.back() == '/') return false;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

UniqueHandle openAuthoritativeTargetParent(std::string_view path) {
  const std::string text(path);
  UniqueHandle parent(::open(text.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!parent.valid()) {
    if (errno == ELOOP) throwJournal(WindowsTransactionJournalErrorKind::rejectedObject, "reparse-point identity rejected");
    innoRestageFail("protected Inno target parent is unavailable");
  }
  if (!queryWindowsFileIdentity(parent.get()).directory) innoRestageFail("protected Inno target parent is not authoritative");
  return parent;
}

std::int64_t queryInnoInstallerLength(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size <= 0) innoRestageFail("Inno installer length is unavailable");
  return static_cast<std::int64_t>(st.st_size);
}

std::unique_ptr<ProtectedInnoRestage> restageInnoInstaller(std::string_view sourcePath, std::string_view targetParentPath,
                                                           std::string_view transactionId,
                                                           std::string_view expectedSha256,
                                                           std::int64_t expectedLength, int callerProcess,
                                                           std::span<const std::string> rootKeys) {
  if (!runtime::internal::matchesWhole(transactionId, runtime::internal::uuidV4Pattern()) ||
      expectedSha256.size() != 64 || expectedLength <= 0 || callerProcess < 0) {
    innoRestageFail("protected Inno restage request is invalid");
  }
  const std::string source(sourcePath);
  UniqueHandle sourceFile(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!sourceFile.valid()) innoRestageFail("source Inno installer is unavailable");
  const helper::VerifiedExecutableIdentity sourceIdentity =
      helper::verifyRetainedHelperHandle(sourceFile.get(), helper::finalHelperPath(sourceFile.get()), rootKeys);
  if (!sourceIdentity.trusted || sourceIdentity.sha256 != expectedSha256 ||
      queryInnoInstallerLength(sourceFile.get()) != expectedLength ||
      !helper::handleMatchesFileIdentity(sourceFile.get(), sourceIdentity)) {
    innoRestageFail("source Inno installer changed before protected restage");
  }
  const std::string signature = readSignatureBeside(sourceIdentity.path);

  auto restage = std::make_unique<ProtectedInnoRestage>();
  restage->parentHandle_ = openAuthoritativeTargetParent(targetParentPath);
  restage->leaf_ = innoInstallerLeaf(transactionId);
  restage->signatureLeaf_ = restage->leaf_ + helper::kSignatureSuffix;
  const std::string parentPath(targetParentPath);
  restage->path_ = (parentPath == "/" ? "" : parentPath) + "/" + restage->leaf_;
  const int parent = restage->parentHandle_.get();
  restage->fileHandle_ = createProtectedCopyFile(parent, restage->leaf_, true);

  std::string buffer(65'536, '\0');
  std::int64_t copied = 0;
  while (true) {
    const ssize_t got = ::pread(sourceFile.get(), buffer.data(), buffer.size(), static_cast<off_t>(copied));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) innoRestageFail("source Inno installer read failed");
    if (got == 0) break;
    if (copied > std::numeric_limits<std::int64_t>::max() - got) innoRestageFail("protected Inno installer copy failed");
    writeAllBytes(restage->fileHandle_.get(), std::string_view(buffer.data(), static_cast<std::size_t>(got)),
                  "protected Inno installer copy failed");
    copied += got;
  }
  if (::fsync(restage->fileHandle_.get()) != 0 || copied != expectedLength ||
      queryInnoInstallerLength(restage->fileHandle_.get()) != expectedLength) {
    innoRestageFail("protected Inno installer copy is not durable");
  }
  restage->identity_ = queryWindowsFileIdentity(restage->fileHandle_.get());

  // The detached signature travels with the copy, so the copy can be proved where it lies.
  restage->signatureHandle_ = createProtectedCopyFile(parent, restage->signatureLeaf_, false);
  writeAllBytes(restage->signatureHandle_.get(), signature, "protected Inno installer copy failed");
  if (::fsync(restage->signatureHandle_.get()) != 0) innoRestageFail("protected Inno installer copy is not durable");
  restage->signatureIdentity_ = queryWindowsFileIdentity(restage->signatureHandle_.get());

  const helper::VerifiedExecutableIdentity copy =
      helper::verifyRetainedHelperHandle(restage->fileHandle_.get(), restage->path_, rootKeys);
  if (!copy.trusted || copy.sha256 != expectedSha256 ||
      copy.signerCertificateSha256 != sourceIdentity.signerCertificateSha256 ||
      !helper::handleMatchesFileIdentity(restage->fileHandle_.get(), copy) ||
      !(queryWindowsFileIdentity(restage->fileHandle_.get()) == restage->identity_)) {
    innoRestageFail("protected Inno installer restage identity mismatch");
  }
  flushContainingDirectory(parent);
  return restage;
}

void ProtectedInnoRestage::preserve() {
  if (!present_ || !parentHandle_.valid() || !fileHandle_.valid()) {
    innoRestageFail("protected Inno restage cannot be preserved");
  }
  deleteOnRelease_ = false;
}

void ProtectedInnoRestage::deleteRestagedFiles() {
  deleteByHandle(fileHandle_.get(), parentHandle_.get(), leaf_);
  fileHandle_.reset();
  if (signatureHandle_.valid()) {
    deleteByHandle(signatureHandle_.get(), parentHandle_.get(), signatureLeaf_);
    signatureHandle_.reset();
  }
  flushContainingDirectory(parentHandle_.get());
}

void ProtectedInnoRestage::cleanup() {
  if (!present_) return;
  bool same = false;
  try {
    same = parentHandle_.valid() && fileHandle_.valid() && queryWindowsFileIdentity(fileHandle_.get()) == identity_ &&
           (!signatureHandle_.valid() || queryWindowsFileIdentity(signatureHandle_.get()) == signatureIdentity_);
  } catch (const std::exception&) {
    same = false;
  }
  if (!same) innoRestageFail("protected Inno restage identity changed before cleanup");
  try {
    deleteRestagedFiles();
  } catch (const WindowsTransactionJournalError&) {
    // The name no longer carries the file that was created: whatever is there now stays.
    innoRestageFail("protected Inno restage identity changed before cleanup");
  }
  present_ = false;
  deleteOnRelease_ = false;
}

ProtectedInnoRestage::~ProtectedInnoRestage() {
  if (deleteOnRelease_ && present_ && parentHandle_.valid() && fileHandle_.valid()) {
    try {
      deleteRestagedFiles();
    } catch (...) {
      helper::ignoreHelperFailure("restaged installer files left behind on release are removed by recovery");
    }
  } else if (deleteOnRelease_ && present_ && parentHandle_.valid() && signatureHandle_.valid()) {
    try {
      deleteByHandle(signatureHandle_.get(), parentHandle_.get(), signatureLeaf_);
    } catch (...) {
      helper::ignoreHelperFailure("a restaged signature left behind on release is removed by recovery");
    }
  }
}

void recoverProtectedInnoCleanup(std::string_view installerPath, std::string_view expectedSha256,
                                 std::int64_t expectedLength, std::span<const std::string> rootKeys) {
  if (!isLexicallyNormalAbsolutePath(installerPath) || expectedSha256.size() != 64 || expectedLength < 1) {
    innoRestageFail("recovered protected Inno cleanup request is invalid");
  }
  const std::size_t slash = installerPath.rfind('/');
  const std::string parentPath = slash == 0 ? "/" : std::string(installerPath.substr(0, slash));
  const std::string leaf(installerPath.substr(slash + 1));
  const std::string signatureLeaf = leaf + helper::kSignatureSuffix;
  const UniqueHandle parent = openAuthoritativeTargetParent(parentPath);
  if (!relativeEntryExists(parent.get(), leaf)) {
    if (relativeEntryExists(parent.get(), signatureLeaf)) {
      const UniqueHandle signature =
          openRelative(parent.get(), signatureLeaf, RelativeOpen{.kind = RelativeKind::nonDirectory});
      verifyRestageSecurityDescriptor(signature.get(), RestageAuthority::installerProtected, {});
      deleteByHandle(signature.get(), parent.get(), signatureLeaf);
      flushContainingDirectory(parent.get());
    }
    return;
  }
  const UniqueHandle file = openRelative(parent.get(), leaf, RelativeOpen{.kind = RelativeKind::nonDirectory});
  verifyRestageSecurityDescriptor(file.get(), RestageAuthority::installerProtected, {});
  const WindowsFileIdentity identity = queryWindowsFileIdentity(file.get());
  bool same = false;
  try {
    const helper::VerifiedExecutableIdentity proved =
        helper::verifyRetainedHelperHandle(file.get(), std::string(installerPath), rootKeys);
    same = proved.trusted && proved.sha256 == expectedSha256 && queryInnoInstallerLength(file.get()) == expectedLength &&
           helper::handleMatchesFileIdentity(file.get(), proved) && queryWindowsFileIdentity(file.get()) == identity;
  } catch (const std::exception&) {
    same = false;
  }
  if (!same) innoRestageFail("recovered protected Inno restage identity changed");
  deleteByHandle(file.get(), parent.get(), leaf);
  if (relativeEntryExists(parent.get(), signatureLeaf)) {
    const UniqueHandle signature =
        openRelative(parent.get(), signatureLeaf, RelativeOpen{.kind = RelativeKind::nonDirectory});
    verifyRestageSecurityDescriptor(signature.get(), RestageAuthority::installerProtected, {});
    deleteByHandle(signature.get(), parent.get(), signatureLeaf);
  }
  flushContainingDirectory(parent.get());
}

}  // namespace ferrow::transactions
