#include "app/workspace/ignore_matcher.hpp"

#include "app/toolchain/process_launcher.hpp"
#include "app/workspace/git_command.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/log.hpp"
#include "platform/fs/atomic_file.hpp"
#include "platform/text/utf8.hpp"

namespace tarvik {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogger = "tarvik.workspace.ignore";
// Folders with more entries than this are judged off the loop.
constexpr std::size_t kInlineEntries = 64;

std::string parentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool hasGitEntry(const fs::path& root) {
  std::error_code error;
  const auto status = fs::status(root / ".git", error);
  return !error && (fs::is_directory(status) || fs::is_regular_file(status));
}

std::set<std::string> judge(const GitignoreRules& rules, const std::vector<std::string>& paths,
                            const std::set<std::string>& directories) {
  std::set<std::string> ignored;
  for (const auto& path : paths) {
    if (rules.isIgnored(path, directories.contains(path))) ignored.insert(path);
  }
  return ignored;
}

}  // namespace

GitignoreRules readRootIgnoreRules(const fs::path& root) {
  try {
    const auto bytes = platform::readFileBytes(root / ".gitignore");
    if (!platform::isValidUtf8(bytes)) return {};
    return GitignoreRules::parse(bytes);
  } catch (const std::exception&) {
    return {};
  }
}

awaitable<std::unique_ptr<IgnoreMatcher>> IgnoreMatcher::open(ProcessLauncher& launcher, platform::Clock& clock,
                                                              fs::path root, Options options) {
  std::unique_ptr<IgnoreMatcher> matcher(new IgnoreMatcher());
  matcher->root_ = fs::absolute(root).lexically_normal();
  matcher->options_ = options;
  auto read = [root = matcher->root_] { return std::make_shared<const GitignoreRules>(readRootIgnoreRules(root)); };
  matcher->rules_ = co_await platform::runOffLoop(std::move(read));
  if (!hasGitEntry(matcher->root_)) {
    matcher->mode_ = IgnoreMode::fileRules;
    co_return matcher;
  }
  matcher->mode_ = IgnoreMode::fileRulesFallback;
  try {
    GitCommandOptions probe;
    probe.timeLimit = options.timeLimit;
    probe.trustedRepository = options.trustedRepository;
    std::vector<std::string> arguments{"rev-parse", "--is-inside-work-tree"};
    const auto result = co_await runGitCommand(launcher, clock, matcher->root_, std::move(arguments), std::move(probe));
    if (result.exitCode == 0) {
      matcher->mode_ = IgnoreMode::gitAuthoritative;
      matcher->launcher_ = &launcher;
      matcher->clock_ = &clock;
    }
  } catch (const std::exception& error) {
    platform::logInfo(kLogger, std::string("git is not usable here, using the root .gitignore: ") + error.what());
  }
  co_return matcher;
}

awaitable<std::set<std::string>> IgnoreMatcher::ignoredAmong(std::vector<std::string> paths,
                                                             std::set<std::string> directories) {
  if (paths.empty()) co_return std::set<std::string>{};
  const std::string folder = parentOf(paths.front());
  if (const auto it = cache_.find(folder); it != cache_.end()) co_return it->second;
  std::set<std::string> ignored;
  if (mode_ == IgnoreMode::gitAuthoritative) {
    ignored = co_await askGit(std::move(paths));
  } else if (rules_->isEmpty()) {
  } else if (paths.size() <= kInlineEntries) {
    ignored = judge(*rules_, paths, directories);
  } else {
    auto work = [rules = rules_, paths = std::move(paths), directories = std::move(directories)] {
      return judge(*rules, paths, directories);
    };
    ignored = co_await platform::runOffLoop(std::move(work));
  }
  cache_[folder] = ignored;
  co_return ignored;
}

awaitable<std::set<std::string>> IgnoreMatcher::askGit(std::vector<std::string> paths) {
  if (!launcher_) co_return std::set<std::string>{};
  std::string input;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) input += '\0';
    input += paths[i];
  }
  GitCommandOptions options;
  options.timeLimit = options_.timeLimit;
  options.trustedRepository = options_.trustedRepository;
  options.standardInput = std::move(input);
  std::vector<std::string> arguments{"check-ignore", "--stdin", "-z"};
  GitCommandResult result;
  try {
    result = co_await runGitCommand(*launcher_, *clock_, root_, std::move(arguments), std::move(options));
  } catch (const GitCommandTimeout&) {
    platform::logWarning(kLogger, "git check-ignore took too long and was stopped");
    co_return std::set<std::string>{};
  }
  if (result.exitCode > 1 || result.exitCode < 0) co_return std::set<std::string>{};
  std::set<std::string> ignored;
  const auto& out = result.standardOutput;
  std::size_t start = 0;
  while (start < out.size()) {
    auto end = out.find('\0', start);
    if (end == std::string::npos) end = out.size();
    if (end > start) ignored.insert(out.substr(start, end - start));
    start = end + 1;
  }
  co_return ignored;
}

awaitable<void> IgnoreMatcher::invalidate() {
  cache_.clear();
  auto read = [root = root_] { return std::make_shared<const GitignoreRules>(readRootIgnoreRules(root)); };
  rules_ = co_await platform::runOffLoop(std::move(read));
}

}  // namespace tarvik
