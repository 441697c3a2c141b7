#include "app/workspace/staged_file.hpp"

#include "platform/fs/write_all.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tarvik {

StagedFile::StagedFile(platform::UniqueFd folder, std::string name, std::string_view bytes, std::filesystem::path path,
                       std::optional<mode_t> exactMode, mode_t mode)
    : folder_(std::move(folder)), name_(std::move(name)), path_(std::move(path)) {
  fd_ = platform::UniqueFd(::openat(folder_.get(), name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                    exactMode.value_or(mode)));
  if (!fd_) {
    removeOnDestroy_ = false;
    fail("create staging file failed");
  }
  try {
    // The umask narrowed the new file's mode.
    if (exactMode && ::fchmod(fd_.get(), *exactMode) != 0) fail("chmod failed");
    platform::writeAll(fd_.get(), bytes, path_);
  } catch (...) {
    // No destructor runs for an object whose constructor threw.
    ::unlinkat(folder_.get(), name_.c_str(), 0);
    throw;
  }
  // Only a head start for `flush`, which is what makes the content durable.
  ::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

StagedFile::~StagedFile() {
  if (removeOnDestroy_ && folder_) ::unlinkat(folder_.get(), name_.c_str(), 0);
}

void StagedFile::flush() const {
  if (::fsync(fd_.get()) != 0) fail("fsync failed");
}

void StagedFile::rename(const std::string& name) {
  if (::renameat(folder_.get(), name_.c_str(), folder_.get(), name.c_str()) != 0) fail("rename failed");
  name_ = name;
  path_ = path_.parent_path() / name;
  removeOnDestroy_ = false;
}

void StagedFile::syncFolder() const {
  // EINVAL: a file system without fsync of directories.
  if (::fsync(folder_.get()) != 0 && errno != EINVAL) {
    throw std::filesystem::filesystem_error("fsync failed", path_.parent_path(), std::error_code(errno, std::system_category()));
  }
}

platform::UniqueFd StagedFile::unlinkKeepingOpen() {
  if (::unlinkat(folder_.get(), name_.c_str(), 0) != 0 && errno != ENOENT) fail("remove failed");
  removeOnDestroy_ = false;
  return std::move(fd_);
}

void StagedFile::fail(const char* what) const {
  throw std::filesystem::filesystem_error(what, path_, std::error_code(errno, std::system_category()));
}

}  // namespace tarvik
