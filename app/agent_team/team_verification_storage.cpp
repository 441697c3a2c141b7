#include "app/agent_team/team_verification_storage.hpp"

#include "app/agent_team/team_verification_file.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/fs/atomic_file.hpp"
#include "platform/fs/write_all.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tarvik {

namespace {

[[noreturn]] void throwVerificationSaveErrno(const char* what, const std::filesystem::path& path) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(errno, std::system_category()));
}

void writeVerificationFile(const std::filesystem::path& folder, const std::string& text) {
  std::filesystem::create_directories(folder);
  const auto target = folder / team_verification_file::kFileName;
  auto temporary = target;
  temporary += ".tmp";
  // O_NOFOLLOW: a link planted under the temporary name must not redirect the write.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throwVerificationSaveErrno("create temporary file failed", temporary);
  try {
    platform::writeAll(fd, text, temporary);
    if (::fsync(fd) != 0) throwVerificationSaveErrno("fsync failed", temporary);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) throwVerificationSaveErrno("close failed", temporary);
  if (::rename(temporary.c_str(), target.c_str()) != 0) throwVerificationSaveErrno("rename failed", target);
  platform::syncDirectory(folder);
}

}  // namespace

std::filesystem::path TeamVerificationStorage::filePath() const { return folder_ / team_verification_file::kFileName; }

awaitable<void> TeamVerificationStorage::save(std::string text) const {
  auto folder = folder_;
  auto write = [folder = std::move(folder), text = std::move(text)] { writeVerificationFile(folder, text); };
  co_await platform::runOffLoop(std::move(write));
}

}  // namespace tarvik
