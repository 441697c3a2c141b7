#include "app/shell/launch_folder.hpp"

#include "platform/async/event_loop.hpp"

#include <system_error>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool isOptionWithValue(std::string_view argument) {
  return argument.size() >= 2 && argument[0] == '-' && argument[1] >= 'A' && argument[1] <= 'Z';
}

}  // namespace

bool isLinkArgument(std::string_view argument) {
  return startsWithIgnoringCase(argument, "http://") || startsWithIgnoringCase(argument, "https://") ||
         startsWithIgnoringCase(argument, "tarvik://");
}

std::vector<std::string> withoutLinkArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> kept;
  for (const auto& argument : arguments) {
    if (!isLinkArgument(argument)) kept.push_back(argument);
  }
  return kept;
}

std::optional<std::string> launchPathArgumentOf(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty() || argument.front() != '-') return argument;
    if (isOptionWithValue(argument)) ++i;
  }
  return std::nullopt;
}

awaitable<std::optional<fs::path>> resolveLaunchWorkspace(std::vector<std::string> arguments,
                                                          LaunchFolderFallback fallback, MissingLaunchFolder missing) {
  const auto argument = launchPathArgumentOf(arguments);
  if (!argument) {
    auto fallen = co_await fallback();
    co_return fallen;
  }
  std::error_code ec;
  fs::path path(*argument);
  if (!path.is_absolute()) path = fs::current_path(ec) / path;
  path = path.lexically_normal();
  if (path.has_relative_path() && path.filename().empty()) path = path.parent_path();
  auto isFolder = [path] {
    std::error_code error;
    return fs::is_directory(path, error);
  };
  const bool folder = co_await platform::runOffLoop(std::move(isFolder));
  if (folder) co_return path;
  if (missing) missing(path);
  auto fallen = co_await fallback();
  co_return fallen;
}

std::string missingLaunchFolderLine(const fs::path& normalized) {
  return "tarvik: " + normalized.string() + " 는 폴더가 아닙니다 — 마지막으로 연 폴더를 엽니다";
}

std::string missingLaunchFolderNotice(const fs::path& normalized, bool openedLast) {
  return normalized.string() + " 폴더가 없어요. " + (openedLast ? "대신 마지막으로 연 폴더를 열었어요. " : "") +
         "경로를 확인한 뒤 다시 열어 주세요.";
}

std::string workspaceNameOf(const fs::path& folder) {
  std::string last;
  for (const auto& part : folder) {
    const std::string segment = part.string();
    if (!segment.empty() && segment != "/") last = segment;
  }
  return last.empty() ? folder.string() : last;
}

}  // namespace tarvik
