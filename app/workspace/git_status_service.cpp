#include "app/workspace/git_status_service.hpp"

#include "app/toolchain/process_launcher.hpp"
#include "app/workspace/git_command.hpp"
#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"

#include <system_error>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

bool hasGitFolder(const fs::path& root) {
  std::error_code error;
  const auto status = fs::status(root / ".git", error);
  return !error && (fs::is_directory(status) || fs::is_regular_file(status));
}

std::string_view trimmedLine(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool carriesOriginalPath(char x, char y) { return x == 'R' || x == 'C' || y == 'R' || y == 'C'; }

std::optional<GitChangeKind> kindOf(char x, char y) {
  if (x == '?' && y == '?') return GitChangeKind::untracked;
  if (x == '!' && y == '!') return std::nullopt;
  if (x == 'U' || y == 'U') return GitChangeKind::conflicted;
  if ((x == 'A' && y == 'A') || (x == 'D' && y == 'D')) return GitChangeKind::conflicted;
  if (x == 'D' || y == 'D') return GitChangeKind::deleted;
  if (x == 'A' || y == 'A') return GitChangeKind::added;
  if (carriesOriginalPath(x, y)) return GitChangeKind::added;
  if (x == ' ' && y == ' ') return std::nullopt;
  return GitChangeKind::modified;
}

std::string startFailureText(const std::exception& error) {
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
    const auto message = system->code().message();
    if (!message.empty()) return message;
  }
  return platform::errorText(error);
}

}  // namespace

GitStatusService::GitStatusService(ProcessLauncher& launcher, platform::Clock& clock, const fs::path& root,
                                   Options options)
    : launcher_(launcher), clock_(clock), root_(fs::absolute(root).lexically_normal()), options_(options) {}

std::vector<GitChangeEntry> GitStatusService::parsePorcelainZ(std::string_view output) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start < output.size()) {
    auto end = output.find('\0', start);
    if (end == std::string_view::npos) end = output.size();
    pieces.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  std::vector<GitChangeEntry> entries;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const auto piece = pieces[i];
    if (piece.size() < 4 || piece[2] != ' ') continue;
    const char x = piece[0];
    const char y = piece[1];
    if (carriesOriginalPath(x, y)) ++i;  // the next piece is the source path
    const auto kind = kindOf(x, y);
    if (!kind) continue;
    std::string_view path = piece.substr(3);
    bool isDirectory = false;
    if (!path.empty() && path.back() == '/') {
      path.remove_suffix(1);
      isDirectory = true;
    }
    if (!path.empty()) entries.push_back(GitChangeEntry{std::string(path), *kind, isDirectory});
  }
  return entries;
}

awaitable<GitStatus> GitStatusService::read() {
  if (!hasGitFolder(root_)) co_return GitStatusNotRepository{};
  std::vector<std::string> arguments;
  if (!options_.trustedRepository) {
    arguments = co_await filterDriverOverrides(launcher_, clock_, root_, options_.timeLimit);
  }
  for (const char* argument : {"--no-optional-locks", "status", "--porcelain=v1", "-z", "--no-renames"}) {
    arguments.emplace_back(argument);
  }
  if (!options_.trustedRepository) arguments.emplace_back("--ignore-submodules=dirty");
  GitCommandOptions options;
  options.timeLimit = options_.timeLimit;
  options.trustedRepository = options_.trustedRepository;
  GitCommandResult result;
  try {
    result = co_await runGitCommand(launcher_, clock_, root_, std::move(arguments), std::move(options));
  } catch (const GitCommandTimeout&) {
    co_return GitStatusUnavailable{"git status 가 제한 시간 안에 끝나지 않아 중단했습니다"};
  } catch (const std::system_error& error) {
    const auto text = startFailureText(error);
    co_return GitStatusUnavailable{text.empty() ? std::string("git 을 실행하지 못했습니다") : text};
  } catch (const std::exception& error) {
    co_return GitStatusUnavailable{platform::errorText(error)};
  }
  if (result.exitCode != 0) {
    const auto message = trimmedLine(result.standardError);
    if (!message.empty()) co_return GitStatusUnavailable{std::string(message)};
    co_return GitStatusUnavailable{"git status 가 " + std::to_string(result.exitCode) + " 로 끝났습니다"};
  }
  std::string_view output = result.standardOutput;
  if (result.outputTruncated) {
    // Keep the complete entries only.
    const auto last = output.rfind('\0');
    output = last == std::string_view::npos ? std::string_view() : output.substr(0, last + 1);
  }
  co_return GitStatusChanges{parsePorcelainZ(output)};
}

awaitable<std::optional<std::string>> GitStatusService::readBranch() {
  if (!hasGitFolder(root_)) co_return std::nullopt;
  GitCommandOptions options;
  options.timeLimit = options_.timeLimit;
  options.trustedRepository = options_.trustedRepository;
  options.outputLimit = 4096;
  std::vector<std::string> arguments{"--no-optional-locks", "symbolic-ref", "--quiet", "--short", "HEAD"};
  GitCommandResult result;
  try {
    result = co_await runGitCommand(launcher_, clock_, root_, std::move(arguments), std::move(options));
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  if (result.exitCode != 0) co_return std::nullopt;
  const auto decoded = platform::decodeUtf8Tolerant(result.standardOutput);
  const auto name = trimmedLine(decoded);
  if (name.empty()) co_return std::nullopt;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 32 || u == 127) co_return std::nullopt;
  }
  co_return std::string(name);
}

}  // namespace tarvik
