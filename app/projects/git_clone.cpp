#include "app/projects/git_clone.hpp"

#include "app/toolchain/launched_process.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "platform/text/utf8.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

bool cloneAsciiBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view cloneTrimmed(std::string_view text) {
  while (!text.empty() && cloneAsciiBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && cloneAsciiBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool isUnicodeBlank(char32_t c) {
  if (c < 0x80) return cloneAsciiBlank(static_cast<char>(c));
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool hasBlank(std::string_view text) {
  const auto codePoints = platform::toCodePoints(platform::decodeUtf8Tolerant(text));
  return std::any_of(codePoints.begin(), codePoints.end(), isUnicodeBlank);
}

/// user@host:path, with the user in [A-Za-z0-9._-] and the host in [A-Za-z0-9.-].
bool isShortForm(std::string_view text) {
  const auto at = text.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  const auto userChar = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  };
  if (!std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), userChar)) return false;
  const auto colon = text.find(':', at + 1);
  if (colon == std::string_view::npos || colon == at + 1 || colon + 1 >= text.size()) return false;
  const auto host = text.substr(at + 1, colon - at - 1);
  return std::all_of(host.begin(), host.end(), [&](char c) { return c != '_' && userChar(c); });
}

std::string cloneLowerAscii(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::optional<std::string> repositoryNameOf(std::string_view input) {
  const auto text = cloneTrimmed(input);
  if (text.empty() || hasBlank(text) || text.front() == '-') return std::nullopt;
  std::string path;
  if (text.find("://") != std::string_view::npos || !isShortForm(text)) {
    auto parsed = boost::urls::parse_uri(text);
    if (!parsed) return std::nullopt;
    const auto& uri = *parsed;
    if (!uri.has_authority() || uri.host().empty()) return std::nullopt;
    const auto scheme = cloneLowerAscii(std::string_view(uri.scheme().data(), uri.scheme().size()));
    if (scheme != "https" && scheme != "ssh") return std::nullopt;
    path = uri.path();
  } else {
    path = std::string(text.substr(text.find(':') + 1));
  }
  std::optional<std::string> last;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) last = path.substr(start, end - start);
    start = end + 1;
  }
  if (!last) return std::nullopt;
  std::string name = *last;
  if (name.size() >= 4 && name.ends_with(".git")) name.resize(name.size() - 4);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

bool isOccupiedCloneDestination(const std::string& path) {
  std::error_code error;
  if (fs::symlink_status(path, error).type() == fs::file_type::not_found) return false;
  if (!fs::is_directory(fs::status(path, error))) return true;
  fs::directory_iterator entries(path, error);
  if (error) return true;
  return entries != fs::directory_iterator();
}

awaitable<GitCloneResult> GitClone::run(std::string destination,
                                        std::function<void(const GitCloneProgress&)> onProgress,
                                        std::function<void(LaunchedProcess&)> onStarted, std::string url) {
  using namespace boost::asio::experimental::awaitable_operators;
  ProcessLaunchRequest request{
      .executable = "git",
      .profile = SandboxProfile::humanTerminal,
      // "--" keeps an address or folder that begins with "-" from being read as an option.
      .arguments = {"clone", "--progress", "--", url, destination},
  };
  request.newSession = true;
  std::unique_ptr<LaunchedProcess> process;
  std::optional<std::string> launchError;
  try {
    process = co_await launcher_.start(std::move(request));
  } catch (const std::exception& failure) {
    launchError = failure.what();
  }
  if (launchError) co_return GitCloneLaunchFailed{*launchError};
  if (onStarted) onStarted(*process);

  std::optional<std::string> lastLine;
  const auto takeLine = [&](std::string_view bytes) {
    const auto text = platform::decodeUtf8Tolerant(bytes);
    const auto line = cloneTrimmed(text);
    if (line.empty()) return;
    lastLine = std::string(line);
    if (auto progress = GitCloneProgress::parse(line); progress && onProgress) onProgress(*progress);
  };
  auto discardOutput = [&]() -> awaitable<void> {
    while (co_await process->readStdout()) {
    }
  };
  // git redraws its progress line with a carriage return: "\n", "\r\n" and a lone "\r"
  // each end one line. Lines are cut on bytes, so a character split across reads stays whole.
  auto readErrorLines = [&]() -> awaitable<void> {
    std::string pending;
    bool afterCarriageReturn = false;
    while (auto chunk = co_await process->readStderr()) {
      for (char c : *chunk) {
        if (afterCarriageReturn && c == '\n') {
          afterCarriageReturn = false;
          continue;
        }
        afterCarriageReturn = c == '\r';
        if (c == '\n' || c == '\r') {
          takeLine(pending);
          pending.clear();
        } else {
          pending.push_back(c);
        }
      }
    }
    if (!pending.empty()) takeLine(pending);
  };
  int exitCode = 0;
  auto awaitExit = [&]() -> awaitable<void> { exitCode = co_await process->exitCode(); };
  process->closeStdin();
  co_await (discardOutput() && readErrorLines() && awaitExit());
  if (exitCode == 0) co_return GitCloneSucceeded{};
  co_return GitCloneFailed{exitCode, lastLine};
}

}  // namespace tarvik
