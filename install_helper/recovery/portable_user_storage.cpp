#include "install_helper/recovery/portable_user_storage.hpp"

#include "install_helper/transactions/os/relative_files.hpp"
#include "install_helper/transactions/windows_transaction_journal_error.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace ferrow::recovery {
namespace {

using transactions::UniqueHandle;

[[noreturn]] void failStorage(const std::string& message) { throw WindowsPortableUserStorageError(message); }

std::string stateFolderPath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return state;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    failStorage("LocalAppData is unavailable");
  }
  return std::string(found->pw_dir) + "/.local/state";
}

int openStateStep(int parent, const std::string& name) {
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd;
  int tries = 0;
  do {
    fd = ::syscall(SYS_openat2, parent, name.c_str(), &how, sizeof how);
  } while (fd < 0 && (errno == EINTR || (errno == EAGAIN && ++tries < 8)));
  return static_cast<int>(fd);
}

bool isSymbolicLink(int parent, const std::string& name) {
  struct stat st {};
  return ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

void requirePlainDirectory(int fd, const char* message) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) failStorage(message);
}

bool hasXattr(int fd, const char* name) { return ::fgetxattr(fd, name, nullptr, 0) >= 0; }

UniqueHandle createExactUserObject(int parent, std::string_view name, uid_t user, bool directory) {
  if (user != ::geteuid()) {
    failStorage(directory ? "atomic directory user is invalid" : "atomic file user is invalid");
  }
  const transactions::RelativeOpen how{
      .access = directory ? transactions::RelativeAccess::read : transactions::RelativeAccess::readWrite,
      .kind = directory ? transactions::RelativeKind::directory : transactions::RelativeKind::nonDirectory,
      .disposition = transactions::RelativeDisposition::create,
      .mode = directory ? mode_t{0700} : mode_t{0600}};
  UniqueHandle handle = transactions::openRelative(parent, name, how);
  // The creation mode can only lose bits to the umask; restore the owner's.
  if (::fchmod(handle.get(), how.mode) != 0) {
    failStorage(directory ? "atomic directory security construction failed" : "atomic file security construction failed");
  }
  verifyExactUserSecurity(handle.get(), user, directory);
  return handle;
}

}  // namespace

WindowsPortableUserStorageError::WindowsPortableUserStorageError(const std::string& message)
    : std::runtime_error("portable exact-user storage: " + message) {}

UniqueHandle openRetainedLocalAppData(std::string* finalPath) {
  const std::string raw = stateFolderPath();
  if (raw.find('\0') != std::string::npos) failStorage("LocalAppData is unavailable");
  const std::filesystem::path normal = std::filesystem::path(raw).lexically_normal();
  const std::string text = normal.string();
  if (text.size() < 2 || text.front() != '/') failStorage("LocalAppData is not on a fixed local volume");

  std::vector<std::string> elements;
  for (const auto& element : normal.relative_path()) {
    const std::string part = element.string();
    if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos) {
      failStorage("LocalAppData component is invalid");
    }
    elements.push_back(part);
  }
  if (elements.empty()) failStorage("LocalAppData path is incomplete");

  UniqueHandle current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current.valid()) failStorage("LocalAppData volume cannot open");
  requirePlainDirectory(current.get(), "LocalAppData volume is not a plain directory");
  for (const std::string& element : elements) {
    UniqueHandle next(openStateStep(current.get(), element));
    if (!next.valid() && errno == ENOENT) {
      if (::mkdirat(current.get(), element.c_str(), 0700) != 0 && errno != EEXIST) {
        transactions::throwJournalSystemError(errno, "relative create failed");
      }
      next = UniqueHandle(openStateStep(current.get(), element));
    }
    if (!next.valid()) {
      const int code = errno;
      if (code == ELOOP || code == EXDEV || isSymbolicLink(current.get(), element)) {
        transactions::throwJournal(transactions::WindowsTransactionJournalErrorKind::rejectedObject,
                                   "reparse-point identity rejected");
      }
      if (code == ENOTDIR) failStorage("LocalAppData ancestor is not plain");
      transactions::throwJournalSystemError(code, "relative open failed");
    }
    requirePlainDirectory(next.get(), "LocalAppData ancestor is not plain");
    current = std::move(next);
  }

  std::vector<char> buffer(32768);
  const std::string link = "/proc/self/fd/" + std::to_string(current.get());
  const ssize_t got = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (got <= 0 || static_cast<std::size_t>(got) >= buffer.size()) failStorage("final path is unavailable");
  const std::string final = std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(got)))
                                .lexically_normal()
                                .string();
  if (final != text) failStorage("LocalAppData retained identity changed");
  if (finalPath != nullptr) *finalPath = final;
  return current;
}

std::string userSidString(uid_t uid) { return "uid:" + std::to_string(uid); }

uid_t copySidFromString(std::string_view sid) {
  constexpr std::string_view prefix = "uid:";
  if (!sid.starts_with(prefix) || sid.size() == prefix.size() || sid.size() > prefix.size() + 10) {
    failStorage("SID is invalid");
  }
  const std::string_view digits = sid.substr(prefix.size());
  if (digits.size() > 1 && digits.front() == '0') failStorage("SID is invalid");
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size() || value > 0xFFFFFFFEu) {
    failStorage("SID is invalid");
  }
  return static_cast<uid_t>(value);
}

UniqueHandle createExactUserDirectory(int parent, std::string_view name, uid_t user) {
  return createExactUserObject(parent, name, user, true);
}

UniqueHandle createExactUserFile(int parent, std::string_view name, uid_t user) {
  return createExactUserObject(parent, name, user, false);
}

ExactUserSecurity readExactUserSecurity(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) failStorage("security descriptor readback failed");
  ExactUserSecurity security;
  security.owner = st.st_uid;
  security.mode = st.st_mode & 07777;
  security.directory = S_ISDIR(st.st_mode);
  security.accessAcl = hasXattr(fd, "system.posix_acl_access");
  security.defaultAcl = security.directory && hasXattr(fd, "system.posix_acl_default");
  return security;
}

void verifyExactUserSecurity(const ExactUserSecurity& security, uid_t user, bool directory) {
  if (security.owner != user || security.directory != directory || security.defaultAcl) {
    failStorage("owner, group, or protected DACL changed");
  }
  if (security.accessAcl) failStorage("DACL grants another principal");
  if (security.mode != (directory ? 0700 : 0600)) failStorage("DACL mask or flags changed");
}

void verifyExactUserSecurity(int fd, uid_t user, bool directory) {
  verifyExactUserSecurity(readExactUserSecurity(fd), user, directory);
}

void verifyExactUserExecutable(int fd, uid_t user) {
  ExactUserSecurity security = readExactUserSecurity(fd);
  if (security.mode == 0700) security.mode = 0600;
  else if (security.mode == 0600) security.mode = 0;  // a plain file is not runnable
  verifyExactUserSecurity(security, user, false);
}

}  // namespace ferrow::recovery
