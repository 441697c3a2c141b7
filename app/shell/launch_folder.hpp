#pragma once

#include "platform/async/awaitable.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvik {

/// Whether `argument` is a web address or an app link ("http://", "https://" or "tarvik://"
/// in any letter case): such an argument is never a folder.
bool isLinkArgument(std::string_view argument);

/// `arguments` without the link arguments, in order.
std::vector<std::string> withoutLinkArguments(const std::vector<std::string>& arguments);

/// The first argument that does not begin with "-". Options are skipped; an option made of
/// "-" and an upper-case ASCII letter also skips the argument after it, its value.
std::optional<std::string> launchPathArgumentOf(const std::vector<std::string>& arguments);

using LaunchFolderFallback = std::function<awaitable<std::optional<std::filesystem::path>>()>;
using MissingLaunchFolder = std::function<void(const std::filesystem::path& normalized)>;

/// The folder the arguments name: the path argument made absolute against the current
/// folder and normalised, when a directory is there. With no path argument, or after
/// telling `missing` of a path that is no directory, whatever `fallback` gives.
awaitable<std::optional<std::filesystem::path>> resolveLaunchWorkspace(std::vector<std::string> arguments,
                                                                       LaunchFolderFallback fallback,
                                                                       MissingLaunchFolder missing);

/// The line written to standard error for a launch path that is no folder.
std::string missingLaunchFolderLine(const std::filesystem::path& normalized);

/// What the window says of a launch path that is no folder, and whether the last folder
/// opened was opened in its place.
std::string missingLaunchFolderNotice(const std::filesystem::path& normalized, bool openedLast);

/// Holds the launch folder until the first workspace chain claims it: the first `claim`
/// returns it, every later one none. The same holds for the notice of a launch path that
/// was no folder: the first window to show takes it.
class LaunchFolderSlot {
 public:
  explicit LaunchFolderSlot(std::optional<std::filesystem::path> folder,
                            std::optional<std::filesystem::path> missing = std::nullopt)
      : folder_(std::move(folder)), missing_(std::move(missing)), openedLast_(folder_.has_value()) {}

  std::optional<std::filesystem::path> claim() {
    auto folder = std::move(folder_);
    folder_.reset();
    return folder;
  }

  std::optional<std::string> claimNotice() {
    auto missing = std::exchange(missing_, std::nullopt);
    if (!missing) return std::nullopt;
    return missingLaunchFolderNotice(*missing, openedLast_);
  }

 private:
  std::optional<std::filesystem::path> folder_;
  std::optional<std::filesystem::path> missing_;
  bool openedLast_ = false;
};

/// A folder's display name: the last non-empty segment of its path, or the whole path when
/// it has none.
std::string workspaceNameOf(const std::filesystem::path& folder);

}  // namespace tarvik
