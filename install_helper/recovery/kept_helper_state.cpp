#include "install_helper/recovery/kept_helper_state.hpp"

#include "install_helper/recovery/portable_user_storage.hpp"
#include "install_helper/transactions/os/relative_files.hpp"
#include "install_helper/transactions/os/restage_security.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace ferrow::recovery {
namespace {

using transactions::UniqueHandle;

[[noreturn]] void keptFail(const std::string& message) { throw std::runtime_error("kept helper state: " + message); }

// Opens the folder `name` of `parent`, made 0700 on first use; it must be a folder that
// only `owner` holds.
UniqueHandle openOwnFolder(int parent, uid_t owner) {
  const std::string name(kKeptHelperStateFolderName);
  bool created = false;
  if (::mkdirat(parent, name.c_str(), 0700) == 0) {
    created = true;
  } else if (errno != EEXIST) {
    keptFail("folder cannot be created");
  }
  UniqueHandle folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) keptFail("folder cannot be opened");
  struct stat status {};
  if (::fstat(folder.get(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != owner ||
      (status.st_mode & 077) != 0) {
    keptFail("folder is not the helper's own");
  }
  if (created) {
    if (::fsync(folder.get()) != 0) keptFail("folder flush failed");
    transactions::flushContainingDirectory(parent);
  }
  return folder;
}

}  // namespace

KeptHelperState KeptHelperState::openProtected(const std::filesystem::path& protectedStateDirectory) {
  UniqueHandle state;
  try {
    state = transactions::openAbsoluteDirectory(protectedStateDirectory.string());
  } catch (const std::exception&) {
    keptFail("protected state folder is unavailable");
  }
  struct stat status {};
  if (::fstat(state.get(), &status) != 0 || status.st_uid != 0 || (status.st_mode & 022) != 0) {
    keptFail("protected state folder is not root's alone");
  }
  return KeptHelperState(openOwnFolder(state.get(), 0));
}

std::optional<KeptHelperState> KeptHelperState::openProtectedIfPresent(
    const std::filesystem::path& protectedStateDirectory) {
  struct stat status {};
  if (::lstat(protectedStateDirectory.c_str(), &status) != 0 && errno == ENOENT) return std::nullopt;
  return openProtected(protectedStateDirectory);
}

KeptHelperState KeptHelperState::openPortable() {
  UniqueHandle state;
  try {
    state = openRetainedLocalAppData();
  } catch (const std::exception&) {
    keptFail("user state folder is unavailable");
  }
  return KeptHelperState(openOwnFolder(state.get(), ::geteuid()));
}

std::optional<KeptHelperState> KeptHelperState::openPortableIfPresent() {
  UniqueHandle state;
  try {
    state = openRetainedLocalAppData();
  } catch (const std::exception&) {
    keptFail("user state folder is unavailable");
  }
  const std::string name(kKeptHelperStateFolderName);
  struct stat status {};
  if (::fstatat(state.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) return std::nullopt;
  return KeptHelperState(openOwnFolder(state.get(), ::geteuid()));
}

std::optional<std::string> KeptHelperState::read(std::string_view name, std::size_t limit) const {
  const std::string leaf(name);
  UniqueHandle file(::openat(folder_.get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) {
    if (errno == ENOENT) return std::nullopt;
    keptFail("file cannot be opened");
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1 ||
      static_cast<std::size_t>(status.st_size) > limit) {
    keptFail("file is not a plain file of the helper's");
  }
  std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::pread(file.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) keptFail("file read failed");
    done += static_cast<std::size_t>(got);
  }
  return bytes;
}

void KeptHelperState::write(std::string_view name, std::string_view bytes) const {
  unsigned char random[8];
  randombytes_buf(random, sizeof random);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string temporary = "." + std::string(name) + ".";
  for (const unsigned char byte : random) {
    temporary.push_back(kHex[byte >> 4]);
    temporary.push_back(kHex[byte & 15]);
  }
  UniqueHandle file(::openat(folder_.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.valid()) keptFail("file cannot be created");
  std::size_t done = 0;
  bool written = true;
  while (written && done < bytes.size()) {
    const ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  if (!written || ::fsync(file.get()) != 0 ||
      ::renameat(folder_.get(), temporary.c_str(), folder_.get(), std::string(name).c_str()) != 0) {
    ::unlinkat(folder_.get(), temporary.c_str(), 0);
    keptFail("file write failed");
  }
  transactions::flushContainingDirectory(folder_.get());
}

}  // namespace ferrow::recovery
