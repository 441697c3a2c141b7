#include "app/workspace/ignore_matcher.hpp"

#include "app/toolchain/process_launcher.hpp"
#include "app/workspace/git_command.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/base/log.hpp"
#include "platform/fs/atomic_file.hpp"
#include "platform/text/utf8.hpp"

#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <deque>
#include <thread>
#include <unordered_set>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogger = "tarvik.workspace.ignore";
// Folders with more entries than this are judged off the loop.
constexpr std::size_t kInlineEntries = 64;
// One git run takes waiting folders until it holds this many paths (a single larger
// folder still goes whole).
constexpr std::size_t kBatchPaths = 20'000;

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

using GitAnswer = std::optional<std::set<std::string>>;

/// The files of git's index and every folder that holds one: git lists a tracked file
/// whatever the rules say, so neither it nor a folder on its way is ignored.
struct TrackedPaths {
  std::unordered_set<std::string> files;
  std::unordered_set<std::string> folders;

  bool contains(const std::string& path) const { return files.contains(path) || folders.contains(path); }
};
using TrackedFiles = std::shared_ptr<const TrackedPaths>;

/// `ignored` without the tracked paths, when the tracked paths are known.
void keepTracked(std::set<std::string>& ignored, const TrackedFiles& tracked) {
  if (tracked) std::erase_if(ignored, [&](const std::string& path) { return tracked->contains(path); });
}

}  // namespace

struct IgnoreMatcher::GitQueue {
  struct Request {
    std::vector<std::string> paths;
    platform::SharedResult<GitAnswer> answer;
  };

  ProcessLauncher* launcher = nullptr;
  platform::Clock* clock = nullptr;
  fs::path root;
  platform::Duration timeLimit{};
  bool trustedRepository = false;
  std::size_t limit = 1;
  std::size_t running = 0;
  std::size_t most = 0;
  std::deque<Request> waiting;
  /// The files in git's index, listed once until `invalidate`; null when git could not
  /// list them.
  std::optional<platform::SharedResult<TrackedFiles>> tracked;
};

namespace {

std::set<std::string> splitNulTerminated(const std::string& out) {
  std::set<std::string> pieces;
  std::size_t start = 0;
  while (start < out.size()) {
    auto end = out.find('\0', start);
    if (end == std::string::npos) end = out.size();
    if (end > start) pieces.insert(out.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

GitCommandOptions commandOptions(const IgnoreMatcher::GitQueue& queue) {
  GitCommandOptions options;
  options.timeLimit = queue.timeLimit;
  options.trustedRepository = queue.trustedRepository;
  return options;
}

awaitable<TrackedFiles> listTracked(std::shared_ptr<IgnoreMatcher::GitQueue> queue) {
  std::vector<std::string> arguments{"ls-files", "-z"};
  GitCommandResult result;
  try {
    result = co_await runGitCommand(*queue->launcher, *queue->clock, queue->root, std::move(arguments),
                                    commandOptions(*queue));
  } catch (const GitCommandTimeout&) {
    co_return nullptr;
  }
  if (result.exitCode != 0 || result.outputTruncated) co_return nullptr;
  auto work = [output = std::move(result.standardOutput)] {
    auto paths = std::make_shared<TrackedPaths>();
    for (auto& file : splitNulTerminated(output)) {
      for (auto slash = file.rfind('/'); slash != std::string::npos && slash > 0; slash = file.rfind('/', slash - 1)) {
        if (!paths->folders.insert(file.substr(0, slash)).second) break;
      }
      paths->files.insert(std::move(file));
    }
    return TrackedFiles(std::move(paths));
  };
  co_return co_await platform::runOffLoop(std::move(work));
}

/// One git run for a batch of waiting folders; every request of the batch is settled.
///
/// `check-ignore` reads the index only to leave tracked files out, and then looks through
/// the whole index again for every path, which makes a large folder of a large repository
/// take seconds. So it runs without the index, and the files of one `ls-files` listing are
/// taken out of its answer instead; when that listing fails, the index is used after all.
awaitable<void> runBatch(std::shared_ptr<IgnoreMatcher::GitQueue> queue,
                         std::vector<IgnoreMatcher::GitQueue::Request> batch) {
  std::string input;
  for (const auto& request : batch) {
    for (const auto& path : request.paths) {
      if (!input.empty()) input += '\0';
      input += path;
    }
  }
  auto options = commandOptions(*queue);
  options.standardInput = std::move(input);
  GitAnswer echoed;
  std::exception_ptr failure;
  try {
    if (!queue->tracked) {
      const auto executor = co_await boost::asio::this_coro::executor;
      queue->tracked = platform::SharedResult<TrackedFiles>::start(executor, listTracked(queue));
    }
    const auto tracked = co_await queue->tracked->get();
    std::vector<std::string> arguments{"check-ignore", "--stdin", "-z"};
    if (tracked) arguments.insert(arguments.begin() + 1, "--no-index");
    const auto result =
        co_await runGitCommand(*queue->launcher, *queue->clock, queue->root, std::move(arguments), std::move(options));
    // 0: some paths are ignored, 1: none is; anything else is an error, not an answer.
    if (result.exitCode == 0 || result.exitCode == 1) {
      echoed = splitNulTerminated(result.standardOutput);
      keepTracked(*echoed, tracked);
    }
  } catch (const GitCommandTimeout&) {
  } catch (...) {
    failure = std::current_exception();
  }
  for (auto& request : batch) {
    if (failure) {
      request.answer.fail(failure);
    } else if (!echoed) {
      request.answer.set(std::nullopt);
    } else {
      std::set<std::string> ignored;
      for (const auto& path : request.paths) {
        if (echoed->contains(path)) ignored.insert(path);
      }
      request.answer.set(std::move(ignored));
    }
  }
}

/// Runs batches while folders wait; one of at most `limit` such loops at a time.
awaitable<void> serveQueue(std::shared_ptr<IgnoreMatcher::GitQueue> queue) {
  while (!queue->waiting.empty()) {
    std::vector<IgnoreMatcher::GitQueue::Request> batch;
    std::size_t paths = 0;
    while (!queue->waiting.empty() && (batch.empty() || paths + queue->waiting.front().paths.size() <= kBatchPaths)) {
      paths += queue->waiting.front().paths.size();
      batch.push_back(std::move(queue->waiting.front()));
      queue->waiting.pop_front();
    }
    co_await runBatch(queue, std::move(batch));
  }
  --queue->running;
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
      auto queue = std::make_shared<GitQueue>();
      queue->launcher = &launcher;
      queue->clock = &clock;
      queue->root = matcher->root_;
      queue->timeLimit = options.timeLimit;
      queue->trustedRepository = options.trustedRepository;
      queue->limit = options.maxGitProcesses > 0 ? options.maxGitProcesses
                                                 : std::max(1u, std::thread::hardware_concurrency());
      matcher->queue_ = std::move(queue);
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
  if (mode_ == IgnoreMode::gitAuthoritative) {
    auto answer = co_await askGit(paths);
    if (answer) {
      cache_[folder] = *answer;
      co_return std::move(*answer);
    }
    if (!unansweredLogged_) {
      unansweredLogged_ = true;
      platform::logWarning(kLogger, "git check-ignore gave no answer in time for \"" + folder +
                                        "\"; such folders are judged by the root .gitignore until git answers");
    }
    auto ignored = co_await judgeByRules(std::move(paths), std::move(directories));
    // Tracked files stay listed, as git lists them, when the index could be listed.
    if (queue_ && queue_->tracked) keepTracked(ignored, co_await queue_->tracked->get());
    co_return ignored;
  }
  auto ignored = co_await judgeByRules(std::move(paths), std::move(directories));
  cache_[folder] = ignored;
  co_return ignored;
}

awaitable<std::set<std::string>> IgnoreMatcher::judgeByRules(std::vector<std::string> paths,
                                                             std::set<std::string> directories) {
  if (rules_->isEmpty()) co_return std::set<std::string>{};
  if (paths.size() <= kInlineEntries) co_return judge(*rules_, paths, directories);
  auto work = [rules = rules_, paths = std::move(paths), directories = std::move(directories)] {
    return judge(*rules, paths, directories);
  };
  co_return co_await platform::runOffLoop(std::move(work));
}

awaitable<std::optional<std::set<std::string>>> IgnoreMatcher::askGit(std::vector<std::string> paths) {
  if (!queue_) co_return std::set<std::string>{};
  GitQueue::Request request{std::move(paths), {}};
  const auto answer = request.answer;
  queue_->waiting.push_back(std::move(request));
  if (queue_->running < queue_->limit) {
    ++queue_->running;
    queue_->most = std::max(queue_->most, queue_->running);
    const auto executor = co_await boost::asio::this_coro::executor;
    platform::spawn(executor, serveQueue(queue_), "tarvik.workspace.ignore");
  }
  co_return co_await answer.get();
}

std::size_t IgnoreMatcher::mostGitProcessesAtOnce() const { return queue_ ? queue_->most : 0; }

awaitable<void> IgnoreMatcher::invalidate() {
  cache_.clear();
  if (queue_) queue_->tracked.reset();
  unansweredLogged_ = false;
  auto read = [root = root_] { return std::make_shared<const GitignoreRules>(readRootIgnoreRules(root)); };
  rules_ = co_await platform::runOffLoop(std::move(read));
}

}  // namespace tarvik
