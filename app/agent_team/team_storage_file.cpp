#include "app/agent_team/team_storage_file.hpp"

#include "platform/fs/atomic_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace tarvik {

void replaceTeamStorageFile(const std::filesystem::path& folder, std::string_view name, std::string_view text) {
  std::filesystem::create_directories(folder);
  const auto target = folder / name;
  auto leftover = target;
  leftover += ".tmp";
  // unlink, not remove: an empty folder in that place must fail the write, not vanish.
  if (::unlink(leftover.c_str()) != 0 && errno != ENOENT) {
    throw std::filesystem::filesystem_error("remove stale temporary file failed", leftover,
                                            std::error_code(errno, std::generic_category()));
  }
  platform::atomicReplace(target, text, {.newFileMode = 0600});
}

}  // namespace tarvik
