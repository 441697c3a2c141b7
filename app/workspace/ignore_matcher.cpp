#include "app/workspace/ignore_matcher.hpp"

#include "app/toolchain/process_launcher.hpp"
#include "app/workspace/git_command.hpp"
#include "app/workspace/git_index.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/wait_list.hpp"
#include "platform/base/cores.hpp"
#include "platform/base/log.hpp"
#include "platform/fs/atomic_file.hpp"
#include "platform/text/utf8.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <bit>
#include <deque>
#include <string_view>
#include <utility>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using namespace boost::asio::experimental::awaitable_operators;

constexpr std::string_view kLogger = "tarvik.workspace.ignore";
// Folders with more entries than this are judged off the loop.
constexpr std::size_t kInlineEntries = 64;
// One write to git takes waiting folders until it holds this many paths (a single larger
// folder still goes whole).
constexpr std::size_t kBatchPaths = 20'000;
// The most check-ignore processes a matcher runs at once (within `maxGitProcesses`).
constexpr std::size_t kMostPipes = 2;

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

/// Whether the rules ignore `folder` (a path key, "." for the root) or a folder it lies in.
bool folderIsIgnoredByRules(const GitignoreRules& rules, const std::string& folder) {
  if (folder == "." || rules.isEmpty()) return false;
  for (std::size_t end = folder.find('/');; end = folder.find('/', end + 1)) {
    if (rules.isIgnored(std::string_view(folder).substr(0, end), true)) return true;
    if (end == std::string::npos) return false;
  }
}

/// The ignored ones among the paths of one request; null when git gave no answer. Shared,
/// so that handing it from the pipe to the folder that asked and into the cache copies
/// nothing.
using GitAnswer = std::shared_ptr<const std::set<std::string>>;

/// The files of git's index and every folder that holds one: git lists a tracked file
/// whatever the rules say, so neither it nor a folder on its way is ignored.
///
/// Held as views into one NUL-separated listing (the form of `ls-files -z`) in one
/// open-addressing table: a large index is built, asked about and dropped without an
/// allocation per path.
class TrackedPaths {
 public:
  explicit TrackedPaths(std::string listing) : listing_(std::move(listing)) {
    const std::string_view all(listing_);
    const auto files = static_cast<std::size_t>(std::count(all.begin(), all.end(), '\0'));
    grow(std::bit_ceil(2 * (files + files / 2) + 16));
    std::size_t start = 0;
    while (start < all.size()) {
      auto end = all.find('\0', start);
      if (end == std::string_view::npos) end = all.size();
      const auto file = all.substr(start, end - start);
      start = end + 1;
      if (file.empty()) continue;
      insert(file);
      for (auto slash = file.rfind('/'); slash != std::string_view::npos && slash > 0; slash = file.rfind('/', slash - 1)) {
        if (!insert(file.substr(0, slash))) break;
      }
    }
  }

  bool contains(std::string_view path) const {
    if (path.empty()) return false;
    for (auto at = slotOf(path);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at].empty()) return false;
      if (slots_[at] == path) return true;
    }
  }

 private:
  std::size_t slotOf(std::string_view path) const { return std::hash<std::string_view>{}(path) & (slots_.size() - 1); }

  /// False when `path` was there already.
  bool insert(std::string_view path) {
    if (2 * (used_ + 1) > slots_.size()) grow(2 * slots_.size());
    auto at = slotOf(path);
    for (; !slots_[at].empty(); at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == path) return false;
    }
    slots_[at] = path;
    ++used_;
    return true;
  }

  void grow(std::size_t size) {
    auto old = std::exchange(slots_, std::vector<std::string_view>(size));
    for (const auto path : old) {
      if (path.empty()) continue;
      auto at = slotOf(path);
      while (!slots_[at].empty()) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = path;
    }
  }

  std::string listing_;
  /// Empty views are free slots; the size is a power of two, at most half used.
  std::vector<std::string_view> slots_;
  std::size_t used_ = 0;
};
using TrackedFiles = std::shared_ptr<const TrackedPaths>;

}  // namespace

struct IgnoreMatcher::GitQueue {
  /// The git servers. Each holds this queue, so once the matcher goes a server sees
  /// `closing` and ends its git process itself.
  std::optional<platform::TaskSet> servers;
  /// The answers of folders that waited for git together, settled once all of them are
  /// in: a walk asks for thousands of folders at once, and a wake and a result each would
  /// cost the loop more than git takes to answer them.
  struct Answers {
    std::vector<GitAnswer> answers;
    std::vector<std::exception_ptr> failures;
    std::size_t open = 0;
    platform::SharedResult<void> settled;
  };
  struct Request {
    std::vector<std::string> paths;
    std::shared_ptr<Answers> group;
    std::size_t index = 0;

    void set(GitAnswer answer) {
      group->answers[index] = std::move(answer);
      done();
    }
    void fail(std::exception_ptr failure) {
      group->failures[index] = std::move(failure);
      done();
    }

   private:
    void done() {
      if (--group->open == 0) group->settled.set();
    }
  };

  ProcessLauncher* launcher = nullptr;
  platform::Clock* clock = nullptr;
  fs::path root;
  platform::Duration timeLimit{};
  bool trustedRepository = false;
  std::size_t limit = 1;
  std::size_t running = 0;
  std::size_t most = 0;
  /// Running processes with folders sent and not yet all answered.
  std::size_t busy = 0;
  /// Requests not yet written to git.
  std::deque<Request> waiting;
  /// The group that folders asked now join; a new one starts once a request of it is
  /// written.
  std::shared_ptr<Answers> forming;
  /// Woken when a request waits, the rules change or the matcher goes.
  platform::WaitList wake;
  /// Moves on at `invalidate`: a process started before takes no more requests.
  std::uint64_t generation = 0;
  /// The matcher is gone: the process exits once it has answered what it was sent.
  bool closing = false;
  /// The files in git's index, listed once until `invalidate`; null when git could not
  /// list them.
  std::optional<platform::SharedResult<TrackedFiles>> tracked;
  /// The index file git named for the root, when the root is the top of its work tree:
  /// the listing reads it rather than starting git, wherever that reads the same.
  std::optional<fs::path> indexFile;
  /// Git did not run at the open: the index is only read, never listed by git.
  bool withoutGit = false;
  /// A check-ignore run gave no answer in time: until `invalidate`, folders are judged by
  /// the rules at once rather than each waiting for git's time limit.
  bool unanswered = false;
};

namespace {

GitCommandOptions commandOptions(const IgnoreMatcher::GitQueue& queue) {
  GitCommandOptions options;
  options.timeLimit = queue.timeLimit;
  options.trustedRepository = queue.trustedRepository;
  return options;
}

awaitable<TrackedFiles> listTracked(std::shared_ptr<IgnoreMatcher::GitQueue> queue) {
  if (queue->indexFile) {
    auto read = [file = *queue->indexFile]() -> TrackedFiles {
      auto listing = readGitIndexPaths(file);
      if (!listing) return nullptr;
      return std::make_shared<const TrackedPaths>(std::move(*listing));
    };
    if (auto tracked = co_await platform::runOffLoop(std::move(read))) co_return tracked;
  }
  if (queue->withoutGit) co_return nullptr;
  std::vector<std::string> arguments{"ls-files", "-z"};
  GitCommandResult result;
  try {
    result = co_await runGitCommand(*queue->launcher, *queue->clock, queue->root, std::move(arguments),
                                    commandOptions(*queue));
  } catch (const GitCommandTimeout&) {
    co_return nullptr;
  }
  if (result.exitCode != 0 || result.outputTruncated) co_return nullptr;
  auto work = [output = std::move(result.standardOutput)]() mutable {
    return TrackedFiles(std::make_shared<const TrackedPaths>(std::move(output)));
  };
  co_return co_await platform::runOffLoop(std::move(work));
}

/// The files of git's index, listing them once until `invalidate`; null when git could not.
awaitable<TrackedFiles> trackedFilesOf(std::shared_ptr<IgnoreMatcher::GitQueue> queue) {
  if (!queue->tracked) {
    const auto executor = co_await boost::asio::this_coro::executor;
    queue->tracked = platform::SharedResult<TrackedFiles>::start(executor, listTracked(queue));
  }
  co_return co_await queue->tracked->get();
}

/// The one `git check-ignore` a matcher keeps running while folders are asked about.
///
/// `check-ignore --stdin --verbose --non-matching -z` answers every path it reads with one
/// record (source, line, pattern, path) and flushes it at once, so one process serves
/// folder after folder: each request is written as it comes and its answers are read back
/// in the same order. A request whose answers do not all arrive within the time limit ends
/// the process. Once nothing has been asked for `kIdleClose`, or the rules were
/// invalidated (git keeps the ignore files it has read), its input is closed and it exits.
///
/// `check-ignore` reads the index only to leave tracked files out, and then looks through
/// the whole index again for every path, which makes a large folder of a large repository
/// take seconds. So it runs without the index, and the files of one listing of the index
/// are left out instead; when that listing fails, the index is used after all.
struct CheckIgnorePipe {
  struct Sent {
    IgnoreMatcher::GitQueue::Request request;
    std::size_t answered = 0;
    std::set<std::string> ignored;
    platform::TimePoint deadline;
    std::uint64_t id = 0;
  };
  std::unique_ptr<LaunchedProcess> process;
  std::uint64_t generation = 0;
  std::deque<Sent> sent;
  std::uint64_t nextId = 0;
  /// Git's output not yet taken apart into whole records.
  std::string unread;
  bool ended = false;
  bool broken = false;
  /// Counted in the queue's `busy`.
  bool busy = false;
  platform::WaitList sentChanged;
};

/// Counts `pipe` among the processes with folders to answer, or takes it out and wakes the
/// writers: a process that is free again takes the next folders.
void setBusy(IgnoreMatcher::GitQueue& queue, CheckIgnorePipe& pipe, bool busy) {
  if (pipe.busy == busy) return;
  pipe.busy = busy;
  if (busy) {
    ++queue.busy;
  } else {
    --queue.busy;
    queue.wake.notifyAll();
  }
}

constexpr platform::Duration kIdleClose = std::chrono::seconds(1);

awaitable<void> writeRequests(std::shared_ptr<IgnoreMatcher::GitQueue> queue, std::shared_ptr<CheckIgnorePipe> pipe) {
  try {
    while (!pipe->ended && queue->generation == pipe->generation) {
      // Beside another process, one still answering earlier folders leaves the next ones
      // to a free one.
      if (queue->waiting.empty() || (!pipe->sent.empty() && queue->running > 1)) {
        // Closing the input loses nothing: git still answers every path it was sent.
        if (queue->closing && queue->waiting.empty()) break;
        const auto woken = co_await (queue->wake.wait() || queue->clock->sleepFor(kIdleClose));
        if (woken.index() == 1 && queue->waiting.empty()) break;
        continue;
      }
      // Every folder waiting now goes in one write (up to kBatchPaths paths): a walk asks
      // for thousands of small folders at once, and a write each would cost more than git
      // takes to answer them. Free processes share what waits, so that the last folders of
      // a walk are answered side by side too.
      std::size_t share = kBatchPaths;
      if (const auto idle = queue->running - queue->busy; idle > 1) {
        std::size_t waitingPaths = 0;
        for (const auto& request : queue->waiting) waitingPaths += request.paths.size();
        share = std::min(share, (waitingPaths + idle - 1) / idle);
      }
      const auto deadline = queue->clock->now() + queue->timeLimit;
      std::vector<IgnoreMatcher::GitQueue::Request> batch;
      std::size_t batched = 0;
      while (!queue->waiting.empty() && (batched == 0 || batched + queue->waiting.front().paths.size() <= share)) {
        batch.push_back(std::move(queue->waiting.front()));
        queue->waiting.pop_front();
        if (batch.back().group == queue->forming) queue->forming.reset();
        batched += batch.back().paths.size();
      }
      // In path order: git keeps the ignore files of the folders on the way to the last
      // path it judged, and folders asked in the order their listings came back would
      // make it read them again and again.
      std::sort(batch.begin(), batch.end(), [](const auto& a, const auto& b) { return a.paths.front() < b.paths.front(); });
      std::string input;
      for (auto& request : batch) {
        for (const auto& path : request.paths) {
          input += path;
          input += '\0';
        }
        pipe->sent.push_back(CheckIgnorePipe::Sent{std::move(request), 0, {}, deadline, pipe->nextId++});
      }
      setBusy(*queue, *pipe, true);
      pipe->sentChanged.notifyAll();
      co_await pipe->process->writeStdin(std::move(input));
    }
  } catch (const std::exception&) {
    // git stopped reading (it failed): what it answered so far stands, the rest has none.
  }
  pipe->process->closeStdin();
}

/// Takes whole records off `pipe->unread` and settles each request whose paths are all
/// answered; false when git answered a path it was not asked about.
bool takeRecords(IgnoreMatcher::GitQueue& queue, CheckIgnorePipe& pipe) {
  std::size_t at = 0;
  while (true) {
    std::size_t fields[4];
    std::size_t cursor = at;
    bool whole = true;
    for (auto& end : fields) {
      end = pipe.unread.find('\0', cursor);
      if (end == std::string::npos) {
        whole = false;
        break;
      }
      cursor = end + 1;
    }
    if (!whole) break;
    if (pipe.sent.empty()) return false;
    auto& front = pipe.sent.front();
    const std::string_view record(pipe.unread);
    const auto pattern = record.substr(fields[1] + 1, fields[2] - fields[1] - 1);
    const auto path = record.substr(fields[2] + 1, fields[3] - fields[2] - 1);
    auto& asked = front.request.paths[front.answered];
    if (path != asked) return false;
    // A matching negative pattern ("!…") re-includes the path. Each asked path is
    // answered once, so it moves into the answer.
    if (!pattern.empty() && pattern.front() != '!') front.ignored.insert(std::move(asked));
    at = cursor;
    if (++front.answered == front.request.paths.size()) {
      front.request.set(std::make_shared<const std::set<std::string>>(std::move(front.ignored)));
      pipe.sent.pop_front();
      pipe.sentChanged.notifyAll();
      if (pipe.sent.empty()) setBusy(queue, pipe, false);
    }
  }
  pipe.unread.erase(0, at);
  return true;
}

awaitable<void> readAnswers(std::shared_ptr<IgnoreMatcher::GitQueue> queue, std::shared_ptr<CheckIgnorePipe> pipe) {
  while (true) {
    auto chunk = co_await pipe->process->readStdout();
    if (!chunk) break;
    if (pipe->broken) continue;
    if (pipe->unread.empty()) {
      pipe->unread = std::move(*chunk);
    } else {
      pipe->unread += *chunk;
    }
    if (!takeRecords(*queue, *pipe)) {
      // Answers that do not line up with the questions are no answers at all.
      pipe->broken = true;
      pipe->process->kill();
    }
  }
  pipe->ended = true;
  queue->wake.notifyAll();
}

awaitable<void> drainErrors(std::shared_ptr<CheckIgnorePipe> pipe) {
  while (true) {
    const auto chunk = co_await pipe->process->readStderr();
    if (!chunk) co_return;
  }
}

/// Completes when the oldest unanswered request is past its deadline.
awaitable<void> watchDeadlines(std::shared_ptr<IgnoreMatcher::GitQueue> queue, std::shared_ptr<CheckIgnorePipe> pipe) {
  while (true) {
    if (pipe->sent.empty()) {
      co_await pipe->sentChanged.wait();
      continue;
    }
    const auto id = pipe->sent.front().id;
    co_await queue->clock->sleepUntil(pipe->sent.front().deadline);
    if (!pipe->sent.empty() && pipe->sent.front().id == id) co_return;
  }
}

/// One check-ignore process, from its start until it exits or is killed; every request
/// it took is settled.
awaitable<void> runPipe(std::shared_ptr<IgnoreMatcher::GitQueue> queue) {
  // Shared with the coroutines below, whose frames the loop may destroy in any order.
  const auto pipe = std::make_shared<CheckIgnorePipe>();
  pipe->generation = queue->generation;
  try {
    const auto tracked = co_await trackedFilesOf(queue);
    std::vector<std::string> arguments{"check-ignore", "--stdin", "-z", "--verbose", "--non-matching"};
    if (tracked) arguments.insert(arguments.begin() + 1, "--no-index");
    pipe->process = co_await startGitCommand(*queue->launcher, queue->root, std::move(arguments),
                                            commandOptions(*queue));
  } catch (...) {
    // git cannot be started: every waiting folder gets the failure.
    const auto failure = std::current_exception();
    for (auto& request : queue->waiting) request.fail(failure);
    queue->waiting.clear();
    queue->forming.reset();
    co_return;
  }
  auto serving = writeRequests(queue, pipe) && readAnswers(queue, pipe) && drainErrors(pipe);
  const auto outcome = co_await (std::move(serving) || watchDeadlines(queue, pipe));
  if (outcome.index() == 1) {
    // Git does not answer: what waits, and what is asked from now on, is judged by the
    // rules, so a listing waits for the time limit once and not once per batch.
    queue->unanswered = true;
    for (auto& request : queue->waiting) request.set(nullptr);
    queue->waiting.clear();
    queue->forming.reset();
    // Kill the whole group; give it a moment to go before the handle (which kills again)
    // is dropped.
    pipe->process->kill();
    co_await (pipe->process->exitCode() || queue->clock->sleepFor(std::chrono::seconds(2)));
  } else {
    co_await pipe->process->exitCode();
  }
  for (auto& sent : pipe->sent) sent.request.set(nullptr);
  pipe->sent.clear();
  setBusy(*queue, *pipe, false);
}

/// The index file that `rev-parse --is-inside-work-tree --show-prefix --git-path index`
/// names, when it says that `root` is the top of a work tree.
std::optional<fs::path> topLevelIndexFile(std::string_view output, const fs::path& root) {
  constexpr std::string_view kTopLevel = "true\n\n";
  if (!output.starts_with(kTopLevel) || !output.ends_with('\n') || output.size() <= kTopLevel.size() + 1) {
    return std::nullopt;
  }
  const fs::path file(output.substr(kTopLevel.size(), output.size() - kTopLevel.size() - 1));
  return file.is_absolute() ? file : root / file;
}

/// The index file of the repository whose `.git` entry is at `root`: `.git/index`, or for
/// a `.git` file ("gitdir: …", a linked work tree or a submodule) the index in the
/// folder it names. Nothing when the file names none.
std::optional<fs::path> indexFileOfGitEntry(const fs::path& root) {
  std::error_code error;
  const auto entry = root / ".git";
  if (fs::is_directory(entry, error)) return entry / "index";
  try {
    auto text = platform::readFileBytes(entry);
    constexpr std::string_view kPrefix = "gitdir: ";
    if (!std::string_view(text).starts_with(kPrefix)) return std::nullopt;
    text.erase(0, kPrefix.size());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return std::nullopt;
    const fs::path folder(text);
    return (folder.is_absolute() ? folder : root / folder) / "index";
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

/// Runs check-ignore processes one after another while folders wait.
awaitable<void> serveQueue(std::shared_ptr<IgnoreMatcher::GitQueue> queue) {
  while (!queue->waiting.empty()) co_await runPipe(queue);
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
  std::shared_ptr<GitQueue> queue;
  if (hasGitEntry(matcher->root_)) {
    queue = std::make_shared<GitQueue>();
    queue->launcher = &launcher;
    queue->clock = &clock;
    queue->root = matcher->root_;
    queue->timeLimit = options.timeLimit;
    queue->trustedRepository = options.trustedRepository;
    queue->limit = options.maxGitProcesses > 0 ? options.maxGitProcesses
                                               : platform::usableCoreCount();
  }
  auto read = [root = matcher->root_] { return std::make_shared<const GitignoreRules>(readRootIgnoreRules(root)); };
  matcher->rules_ = co_await platform::runOffLoop(std::move(read));
  if (!queue) {
    matcher->mode_ = IgnoreMode::fileRules;
    co_return matcher;
  }
  matcher->mode_ = IgnoreMode::fileRulesFallback;
  try {
    GitCommandOptions probe;
    probe.timeLimit = options.timeLimit;
    probe.trustedRepository = options.trustedRepository;
    // The prefix and the index file cannot fail where the work-tree question succeeds, so
    // the exit code is that question's alone.
    std::vector<std::string> arguments{"rev-parse", "--is-inside-work-tree", "--show-prefix", "--git-path", "index"};
    const auto result = co_await runGitCommand(launcher, clock, matcher->root_, std::move(arguments), std::move(probe));
    if (result.exitCode == 0) {
      matcher->mode_ = IgnoreMode::gitAuthoritative;
      queue->indexFile = topLevelIndexFile(result.standardOutput, matcher->root_);
      // The first folder asked needs the index listed, so the listing starts now.
      queue->tracked = platform::SharedResult<TrackedFiles>::start(co_await boost::asio::this_coro::executor,
                                                                   listTracked(queue));
      matcher->queue_ = std::move(queue);
    }
  } catch (const std::exception& error) {
    platform::logInfo(kLogger, std::string("git is not usable here, using the root .gitignore: ") + error.what());
  }
  if (matcher->mode_ == IgnoreMode::fileRulesFallback) {
    // Git lists its tracked files whatever the rules say; without git the index is read
    // directly so that they stay listed all the same.
    queue->withoutGit = true;
    queue->indexFile = indexFileOfGitEntry(matcher->root_);
    if (queue->indexFile) {
      queue->tracked = platform::SharedResult<TrackedFiles>::start(co_await boost::asio::this_coro::executor,
                                                                   listTracked(queue));
    }
    matcher->queue_ = std::move(queue);
  }
  co_return matcher;
}

awaitable<std::set<std::string>> IgnoreMatcher::ignoredAmong(std::vector<std::string> paths,
                                                             std::set<std::string> directories) {
  if (paths.empty()) co_return std::set<std::string>{};
  std::string folder = parentOf(paths.front());
  if (const auto it = cache_.find(folder); it != cache_.end()) co_return *it->second;
  if (mode_ == IgnoreMode::gitAuthoritative) {
    // Tracked files and the folders that hold them are never ignored, so only the rest is
    // judged; most folders of a repository then need no git run at all.
    if (const auto tracked = co_await trackedFilesOf(queue_)) {
      std::erase_if(paths, [&](const std::string& path) { return tracked->contains(path); });
    }
    if (paths.empty()) {
      cache_.emplace(std::move(folder), std::make_shared<const std::set<std::string>>());
      co_return std::set<std::string>{};
    }
    // Awaited as a statement of its own: g++ 12 destroys the result of a `co_await` inside
    // a conditional expression twice.
    GitAnswer answer;
    if (!queue_->unanswered) answer = co_await askGit(paths);
    if (answer) {
      auto ignored = *answer;
      cache_.emplace(std::move(folder), std::move(answer));
      co_return ignored;
    }
    if (!unansweredLogged_) {
      unansweredLogged_ = true;
      platform::logWarning(kLogger, "git check-ignore gave no answer in time for \"" + folder +
                                        "\"; such folders are judged by the root .gitignore until git answers");
    }
    // Tracked files stay listed, as git lists them, when the index could be listed: they
    // were taken out above.
    if (folderIsIgnoredByRules(*rules_, folder)) co_return std::set<std::string>(paths.begin(), paths.end());
    co_return co_await judgeByRules(std::move(paths), std::move(directories));
  }
  if (queue_ && queue_->tracked) {
    if (const auto tracked = co_await queue_->tracked->get()) {
      std::erase_if(paths, [&](const std::string& path) { return tracked->contains(path); });
    }
  }
  // A folder kept only for the tracked files in it keeps nothing else: git does not look
  // into an ignored folder for files to re-include.
  std::set<std::string> ignored;
  if (folderIsIgnoredByRules(*rules_, folder)) {
    ignored.insert(paths.begin(), paths.end());
  } else {
    ignored = co_await judgeByRules(std::move(paths), std::move(directories));
  }
  cache_.emplace(std::move(folder), std::make_shared<const std::set<std::string>>(ignored));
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

awaitable<std::shared_ptr<const std::set<std::string>>> IgnoreMatcher::askGit(std::vector<std::string> paths) {
  if (!queue_->forming || queue_->forming->settled.isReady()) {
    queue_->forming = std::make_shared<GitQueue::Answers>();
  }
  const auto group = queue_->forming;
  const auto index = group->answers.size();
  group->answers.emplace_back();
  group->failures.emplace_back();
  ++group->open;
  queue_->waiting.push_back(GitQueue::Request{std::move(paths), group, index});
  queue_->wake.notifyAll();
  // Another process starts while every running one is still answering earlier folders,
  // as the thousands of folders of a walk keep them.
  const auto most = std::min(queue_->limit, kMostPipes);
  if (queue_->running == 0 || (queue_->running < most && queue_->busy == queue_->running)) {
    ++queue_->running;
    queue_->most = std::max(queue_->most, queue_->running);
    const auto executor = co_await boost::asio::this_coro::executor;
    if (!queue_->servers) queue_->servers.emplace(executor, "tarvik.workspace.ignore");
    queue_->servers->spawn(serveQueue(queue_));
  }
  co_await group->settled.get();
  if (group->failures[index]) std::rethrow_exception(group->failures[index]);
  co_return group->answers[index];
}

IgnoreMatcher::~IgnoreMatcher() {
  if (queue_) {
    queue_->closing = true;
    queue_->wake.notifyAll();
  }
}

std::size_t IgnoreMatcher::mostGitProcessesAtOnce() const { return queue_ ? queue_->most : 0; }

awaitable<void> IgnoreMatcher::invalidate() {
  cache_.clear();
  if (queue_) {
    queue_->tracked.reset();
    queue_->unanswered = false;
    ++queue_->generation;
    queue_->wake.notifyAll();
    if (queue_->withoutGit && queue_->indexFile) {
      queue_->tracked = platform::SharedResult<TrackedFiles>::start(co_await boost::asio::this_coro::executor,
                                                                    listTracked(queue_));
    }
  }
  unansweredLogged_ = false;
  auto read = [root = root_] { return std::make_shared<const GitignoreRules>(readRootIgnoreRules(root)); };
  rules_ = co_await platform::runOffLoop(std::move(read));
}

}  // namespace tarvik
