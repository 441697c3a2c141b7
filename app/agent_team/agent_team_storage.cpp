#include "app/agent_team/agent_team_storage.hpp"

#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/fs/atomic_file.hpp"
#include "platform/fs/write_all.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tarvik {

namespace {

[[noreturn]] void throwStorageErrno(const char* what, const std::filesystem::path& path) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(errno, std::system_category()));
}

bool isRunIdStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

void writeRunFile(const std::filesystem::path& folder, const std::string& text) {
  std::filesystem::create_directories(folder);
  const auto target = folder / AgentTeamStorage::kRunFileName;
  auto temporary = target;
  temporary += ".tmp";
  // O_NOFOLLOW: a link planted under the temporary name must not redirect the write.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throwStorageErrno("create temporary file failed", temporary);
  try {
    platform::writeAll(fd, text, temporary);
    if (::fsync(fd) != 0) throwStorageErrno("fsync failed", temporary);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) throwStorageErrno("close failed", temporary);
  if (::rename(temporary.c_str(), target.c_str()) != 0) throwStorageErrno("rename failed", target);
  platform::syncDirectory(folder);
}

}  // namespace

bool AgentTeamStorage::isValidRunId(const std::string& runId) {
  if (runId.empty() || !isRunIdStart(runId.front())) return false;
  for (const char c : runId) {
    if (!isRunIdStart(c) && c != '_' && c != '-') return false;
  }
  return true;
}

awaitable<void> AgentTeamStorage::writeMetadata(std::string text) const {
  auto folder = folder_;
  auto write = [folder = std::move(folder), text = std::move(text)] { writeRunFile(folder, text); };
  co_await platform::runOffLoop(std::move(write));
}

awaitable<void> AgentTeamStorage::createRunDirectory(std::string runId) const {
  if (!isValidRunId(runId)) throw platform::ArgumentError("runId", "Invalid private run identifier", runId);
  auto path = folder_ / runId;
  auto create = [path = std::move(path)] { std::filesystem::create_directories(path); };
  co_await platform::runOffLoop(std::move(create));
}

}  // namespace tarvik
