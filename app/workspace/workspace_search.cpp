#include "app/workspace/workspace_search.hpp"

#include "app/contracts/search_pattern.hpp"
#include "app/workspace/parallel_work.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/base/cores.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/overloaded.hpp"
#include "platform/text/utf8.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <variant>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

// Worker messages, delivered to the loop in the order sent.
struct FileMarker {};
struct SkippedMarker {};
struct ExcludedCount {
  int count = 0;
};
struct WorkerFailed {
  std::exception_ptr error;
};
using WorkerMessage = std::variant<SearchHit, FileMarker, SkippedMarker, ExcludedCount, WorkerFailed>;

/// A batch of messages; the last batch of a worker has `returned` set.
struct Batch {
  std::vector<WorkerMessage> messages;
  bool returned = false;
};

/// The receiving end of one run's messages. Closing it drops whatever still arrives and
/// tells the worker to stop between files.
struct Port {
  platform::Stream<Batch> inbox;
  bool closed = false;
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);

  void close() {
    closed = true;
    stop->store(true);
  }
};

/// The worker's own copy of everything it needs.
struct SearchJob {
  std::string root;
  std::string query;
  bool isRegex = false;
  bool matchCase = false;
  bool wholeWord = false;
  std::vector<std::string> excludes;
  std::vector<std::string> candidates;
};

// ---------------------------------------------------------------------------------------
// Matching (on the shared pool)

/// A fast whole-file matcher for queries that are not regular expressions: such a match
/// never spans a line feed (the query holds none), so one pass over the file finds
/// exactly the matches that a line-by-line search finds, and files without a match cost
/// one scan. It compiles the same expression the search pattern uses.
class WholeTextMatcher {
 public:
  explicit WholeTextMatcher(const SearchPattern& pattern) {
    std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_ALLOW_EMPTY_CLASS |
                            PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF;
    if (!pattern.caseSensitive()) options |= PCRE2_CASELESS;
    pcre2_compile_context* compileContext = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(compileContext, PCRE2_NEWLINE_ANY);
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.expression().data()), pattern.expression().size(),
                          options, &error, &offset, compileContext);
    pcre2_compile_context_free(compileContext);
    if (!code_) throw platform::FormatError("search expression does not compile");
    pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
    context_ = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context_, 1'000'000);
    pcre2_set_depth_limit(context_, 10'000);
  }
  ~WholeTextMatcher() {
    pcre2_match_context_free(context_);
    pcre2_code_free(code_);
  }
  WholeTextMatcher(const WholeTextMatcher&) = delete;
  WholeTextMatcher& operator=(const WholeTextMatcher&) = delete;

  /// Every non-overlapping match in valid UTF-8 `text`, in order.
  std::vector<SearchMatch> allMatches(std::string_view text) const {
    std::vector<SearchMatch> out;
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    std::size_t from = 0;
    while (from <= text.size()) {
      const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from,
                                 PCRE2_NO_UTF_CHECK, data, context_);
      if (rc == PCRE2_ERROR_NOMATCH) break;
      if (rc < 0) {
        pcre2_match_data_free(data);
        throw SearchPatternLimitError();
      }
      const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
      out.push_back(SearchMatch{ovector[0], ovector[1] - ovector[0]});
      from = ovector[1];
      if (ovector[1] == ovector[0]) {
        if (from >= text.size()) break;
        ++from;
        while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
      }
    }
    pcre2_match_data_free(data);
    return out;
  }

 private:
  pcre2_code* code_ = nullptr;
  pcre2_match_context* context_ = nullptr;
};

struct FileOutcome {
  bool skipped = false;
  std::vector<SearchHit> hits;
};

/// Files above this size are not searched: they are generated or data, and reading one
/// whole would take as much memory as the file.
constexpr std::size_t kMaxSearchedFileBytes = 16u << 20;
/// A NUL byte within this many leading bytes marks a binary file.
constexpr std::size_t kBinaryProbeBytes = 8192;
/// The matching time one file may take with a regular expression; past it the search
/// ends with `SearchPatternLimitError`.
constexpr auto kFileMatchBudget = std::chrono::seconds(3);

/// The file's bytes when it is a regular file no larger than the cap and without a NUL
/// in its first block; nothing otherwise (the caller counts it as skipped).
std::optional<std::string> readTextCandidate(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(info.st_size) > kMaxSearchedFileBytes) return std::nullopt;
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t filled = 0;
  while (true) {
    if (filled == bytes.size()) bytes.resize(bytes.size() + 65536);
    const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
    // The file grew while we read it.
    if (filled > kMaxSearchedFileBytes) return std::nullopt;
  }
  bytes.resize(filled);
  if (std::memchr(bytes.data(), '\0', std::min(filled, kBinaryProbeBytes)) != nullptr) return std::nullopt;
  return bytes;
}

SearchHit hitAt(const std::string& path, int line, std::string_view lineText, std::size_t startInLine,
                std::size_t length) {
  SearchHit hit;
  hit.path = path;
  hit.line = line;
  hit.column = static_cast<int>(platform::utf16Length(lineText.substr(0, startInLine))) + 1;
  hit.lineText = std::string(lineText);
  hit.matchLength = static_cast<int>(platform::utf16Length(lineText.substr(startInLine, length)));
  return hit;
}

class FileMatcher {
 public:
  FileMatcher(const SearchJob& job)
      : pattern_(searchPatternOf(job.isRegex, job.matchCase, job.query, job.wholeWord)),
        literal_(!job.isRegex),
        impossible_(!job.isRegex && job.query.find('\n') != std::string::npos) {
    if (literal_ && !impossible_) whole_.emplace(pattern_);
  }

  FileOutcome search(const std::string& root, const std::string& candidate) const {
    FileOutcome outcome;
    std::string path = candidate;
    std::replace(path.begin(), path.end(), '\\', '/');
    const auto bytes = readTextCandidate(root + "/" + candidate);
    if (!bytes || !platform::isValidUtf8(*bytes)) {
      outcome.skipped = true;
      return outcome;
    }
    const std::string_view text(*bytes);
    if (impossible_) return outcome;
    if (whole_) {
      const auto matches = whole_->allMatches(text);
      std::size_t cursor = 0;
      std::size_t lineStart = 0;
      int line = 1;
      for (const auto& match : matches) {
        for (std::size_t at = cursor; at < match.start;) {
          const void* found = std::memchr(text.data() + at, '\n', match.start - at);
          if (!found) break;
          at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) + 1;
          ++line;
          lineStart = at;
        }
        cursor = match.start;
        auto lineEnd = text.find('\n', match.start);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        const auto lineText = text.substr(lineStart, lineEnd - lineStart);
        outcome.hits.push_back(hitAt(path, line, lineText, match.start - lineStart, match.length));
      }
      return outcome;
    }
    const auto deadline = std::chrono::steady_clock::now() + kFileMatchBudget;
    pattern_.forEachLineMatch(text, deadline, [&](int line, std::string_view lineText, const SearchMatch& match) {
      outcome.hits.push_back(hitAt(path, line, lineText, match.start, match.length));
    });
    return outcome;
  }

 private:
  SearchPattern pattern_;
  bool literal_;
  bool impossible_;
  std::optional<WholeTextMatcher> whole_;
};

// ---------------------------------------------------------------------------------------
// The worker

using Post = std::function<void(Batch)>;

/// What a worker has yet to send, handed to the loop a batch at a time.
struct Outbox {
  const Post& post;
  std::vector<WorkerMessage> pending{};

  void flush() {
    if (pending.empty()) return;
    post(Batch{std::move(pending), false});
    pending.clear();
  }
  void add(FileOutcome& outcome) {
    if (outcome.skipped) {
      pending.emplace_back(SkippedMarker{});
    } else if (!outcome.hits.empty()) {
      pending.emplace_back(FileMarker{});
      for (auto& hit : outcome.hits) pending.emplace_back(std::move(hit));
    }
  }
};

/// The candidates that no exclude glob rules out.
std::vector<const std::string*> keptCandidates(const SearchJob& job) {
  std::vector<GitignoreRule> rules;
  for (const auto& glob : job.excludes) rules.push_back(GitignoreRule::parse(glob));
  std::vector<const std::string*> kept;
  for (const auto& candidate : job.candidates) {
    if (!isExcludedBy(rules, candidate)) kept.push_back(&candidate);
  }
  return kept;
}

/// The files of one run, shared by the emitter that sends their outcomes in order and the
/// helpers that match ahead of it. A helper claims a file at most `kWindow` past the last
/// one sent; each outcome waits in its slot until it is sent.
struct SearchWindow {
  static constexpr std::size_t kWindow = 512;

  SearchWindow(const SearchJob& job, const FileMatcher& matcher, const std::vector<const std::string*>& files,
               const std::atomic<bool>& stop)
      : job(job), matcher(matcher), files(files), stop(stop), count(files.size()), slots(count) {}

  const SearchJob& job;
  const FileMatcher& matcher;
  const std::vector<const std::string*>& files;
  const std::atomic<bool>& stop;
  const std::size_t count;
  std::vector<std::optional<FileOutcome>> slots;
  std::mutex mutex;
  std::condition_variable ready;
  std::condition_variable room;
  std::size_t emitted = 0;
  std::size_t next = 0;
  std::exception_ptr failure;

  /// Claims the next file within the window and matches it, outside the lock.
  void searchNext(std::unique_lock<std::mutex>& lock) {
    const std::size_t index = next++;
    lock.unlock();
    std::optional<FileOutcome> outcome;
    std::exception_ptr error;
    try {
      outcome = matcher.search(job.root, *files[index]);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error && !failure) failure = error;
    slots[index] = std::move(outcome);
    ready.notify_all();
  }
  /// A helper's run: matches files until the window is used up, the files run out, the run
  /// stops or a match fails.
  void help() {
    std::unique_lock lock(mutex);
    while (true) {
      room.wait(lock, [&] { return stop.load() || failure || next >= count || next < emitted + kWindow; });
      if (stop.load() || failure || next >= count) return;
      searchNext(lock);
    }
  }
  /// Lets no helper claim another file, and wakes the helpers waiting for room.
  void endClaims() {
    std::lock_guard lock(mutex);
    next = count;
    room.notify_all();
  }
  /// Waits for the outcome of file `index`, sending what is pending meanwhile and matching
  /// the file itself when no helper has claimed it. Nothing when the run stops or fails first.
  std::optional<FileOutcome> takeOutcome(std::size_t index, Outbox& out) {
    std::unique_lock lock(mutex);
    while (!slots[index] && !failure && !stop.load()) {
      // Nothing ready: hand what we have to the loop before waiting.
      if (!out.pending.empty()) {
        lock.unlock();
        out.flush();
        lock.lock();
        continue;
      }
      if (next <= index) {
        searchNext(lock);
        continue;
      }
      ready.wait_for(lock, std::chrono::milliseconds(50));
    }
    if (stop.load() || (failure && !slots[index])) return std::nullopt;
    std::optional<FileOutcome> outcome = std::move(slots[index]);
    slots[index].reset();
    emitted = index + 1;
    room.notify_all();
    return outcome;
  }
};

/// Sends the outcomes in order. A file nobody has claimed yet it matches itself, so it
/// waits only for helpers that are running: a busy pool makes the search slower, never
/// stuck.
void emitInOrder(SearchWindow& window, Outbox& out) {
  // Helpers waiting for room see the end, also when sending fails.
  struct End {
    SearchWindow& window;
    ~End() { window.endClaims(); }
  } end{window};
  for (std::size_t index = 0; index < window.count; ++index) {
    std::optional<FileOutcome> outcome = window.takeOutcome(index, out);
    if (!outcome) break;
    out.add(*outcome);
    if (out.pending.size() >= 256) out.flush();
  }
}

std::size_t helperCount(std::size_t files) {
  return files == 0 ? 0 : std::min(std::clamp<std::size_t>(platform::usableCoreCount(), 1, 8), files);
}

/// Reads and matches the candidates on the shared pool and sends the results in
/// candidate order. Stops between files once `stop` is set. Blocking: runs off the loop.
void runWorker(const SearchJob& job, const std::atomic<bool>& stop, const Post& post) {
  Outbox out{post};
  try {
    const FileMatcher matcher(job);
    const std::vector<const std::string*> kept = keptCandidates(job);
    out.pending.emplace_back(ExcludedCount{static_cast<int>(job.candidates.size() - kept.size())});
    out.flush();
    SearchWindow window(job, matcher, kept, stop);
    runInParallel(helperCount(window.count) + 1, [&](std::size_t task) {
      if (task == 0) {
        emitInOrder(window, out);
      } else {
        window.help();
      }
    });
    if (window.failure && !stop.load()) out.pending.emplace_back(WorkerFailed{window.failure});
  } catch (...) {
    out.pending.emplace_back(WorkerFailed{std::current_exception()});
  }
  out.flush();
}

}  // namespace

bool isExcludedBy(const std::vector<GitignoreRule>& rules, std::string_view relativePath) {
  if (rules.empty()) return false;
  const auto decide = [&](std::string_view path, bool isDirectory) {
    for (auto it = rules.rbegin(); it != rules.rend(); ++it) {
      if (it->matches(path, isDirectory)) return !it->negated();
    }
    return false;
  };
  for (auto slash = relativePath.find('/'); slash != std::string_view::npos;
       slash = relativePath.find('/', slash + 1)) {
    if (decide(relativePath.substr(0, slash), true)) return true;
  }
  return decide(relativePath, false);
}

// ---------------------------------------------------------------------------------------
// The loop side

/// One run's worker, queued on the shared pool. Until it starts it holds what it will work
/// on; the loop waits for it only once it runs, and takes back from one that never
/// started what it would have handed to the loop.
struct SearchPoolWorker {
  enum class Phase { queued, running, finished, dropped };
  using Guard = boost::asio::executor_work_guard<boost::asio::any_io_executor>;

  std::shared_ptr<std::atomic<bool>> stop;
  std::mutex mutex;
  std::condition_variable over;
  Phase phase = Phase::queued;
  std::optional<SearchJob> job;
  std::shared_ptr<Port> port;
  std::optional<Guard> guard;

  /// Loop side, once stopped: drops a worker that has not started (its run ends at once)
  /// or waits for a running one to end.
  void settle() {
    std::unique_lock lock(mutex);
    if (phase == Phase::queued) {
      phase = Phase::dropped;
      job.reset();
      auto dropped = std::move(port);
      auto held = std::move(guard);
      lock.unlock();
      dropped->inbox.add(Batch{{}, true});
      return;
    }
    over.wait(lock, [&] { return phase == Phase::finished || phase == Phase::dropped; });
  }
};

struct WorkspaceSearch::Shared {
  boost::asio::any_io_executor executor;
  CandidateProvider candidates;
  std::string root;
  bool cancelled = false;
  std::optional<platform::Stream<SearchHit>> current;
  std::shared_ptr<Port> port;
  std::optional<SearchSummary> lastSummary;
  std::vector<std::shared_ptr<SearchPoolWorker>> workers;
  /// The runs. A run holds this state: it ends with its worker's last batch and closes its
  /// stream, also after the search that started it is gone (which stops the worker).
  std::optional<platform::TaskSet> runs;
};

namespace {

void startWorker(const std::shared_ptr<WorkspaceSearch::Shared>& shared, const std::shared_ptr<Port>& port,
                 const std::shared_ptr<SearchPoolWorker>& worker, SearchJob job) {
  worker->job = std::move(job);
  worker->port = port;
  worker->guard.emplace(boost::asio::make_work_guard(shared->executor));
  boost::asio::post(platform::sharedThreadPool(), [worker] {
    {
      std::optional<SearchPoolWorker::Guard> guard;
      std::optional<SearchJob> job;
      std::shared_ptr<Port> port;
      {
        std::lock_guard lock(worker->mutex);
        if (worker->phase == SearchPoolWorker::Phase::dropped) return;
        worker->phase = SearchPoolWorker::Phase::running;
        guard.emplace(std::move(*worker->guard));
        worker->guard.reset();
        job = std::move(worker->job);
        port = std::move(worker->port);
      }
      // Intermediate batches must not keep the loop alive on their own; the last one
      // carries the work guard and releases it on the loop.
      auto loop = boost::asio::prefer(guard->get_executor(), boost::asio::execution::outstanding_work.untracked);
      {
        const Post post = [&](Batch batch) {
          boost::asio::post(loop, [port, batch = std::move(batch)]() mutable { port->inbox.add(std::move(batch)); });
        };
        runWorker(*job, *worker->stop, post);
      }
      boost::asio::post(loop, [port = std::move(port), guard = std::move(*guard)]() mutable {
        port->inbox.add(Batch{{}, true});
        guard.reset();
      });
    }
    // Last: once the loop learns the worker is over, it touches nothing of the run's.
    std::lock_guard lock(worker->mutex);
    worker->phase = SearchPoolWorker::Phase::finished;
    worker->over.notify_all();
  });
}

awaitable<void> runSearch(std::shared_ptr<WorkspaceSearch::Shared> shared, platform::Stream<SearchHit> stream,
                          SearchJob job) {
  // Closes this run's stream; the current stream is this one exactly when it is closed
  // now (a newer search's stream is still open).
  auto closeStream = [&] {
    stream.close();
    if (shared->current && shared->current->isClosed()) shared->current.reset();
  };
  std::vector<std::string> candidates;
  try {
    candidates = co_await shared->candidates();
  } catch (...) {
    if (!shared->cancelled) stream.addError(std::current_exception());
    closeStream();
    co_return;
  }
  if (shared->cancelled || stream.isClosed()) {
    closeStream();
    co_return;
  }
  job.candidates = std::move(candidates);
  auto port = std::make_shared<Port>();
  shared->port = port;
  auto worker = std::make_shared<SearchPoolWorker>();
  worker->stop = port->stop;
  shared->workers.push_back(worker);
  startWorker(shared, port, worker, std::move(job));

  SearchSummary counts;
  while (true) {
    auto batch = co_await port->inbox.next();
    if (!batch) break;
    if (!port->closed && !shared->cancelled) {
      for (auto& message : batch->messages) {
        std::visit(platform::Overloaded{
                       [&](SearchHit& hit) { stream.add(std::move(hit)); },
                       [&](FileMarker&) { ++counts.fileCount; },
                       [&](SkippedMarker&) { ++counts.skippedCount; },
                       [&](ExcludedCount& excluded) { counts.excludedCount = excluded.count; },
                       [&](WorkerFailed& failed) { stream.addError(failed.error); },
                   },
                   message);
      }
    }
    if (batch->returned) break;
  }
  worker->settle();
  std::erase(shared->workers, worker);
  if (shared->port == port) shared->port.reset();
  shared->lastSummary = counts;
  closeStream();
}

}  // namespace

WorkspaceSearch::WorkspaceSearch(boost::asio::any_io_executor executor, CandidateProvider candidates,
                                 const fs::path& root)
    : shared_(std::make_shared<Shared>()) {
  shared_->executor = std::move(executor);
  shared_->candidates = std::move(candidates);
  shared_->root = fs::absolute(root).lexically_normal().string();
  if (shared_->root.size() > 1 && shared_->root.back() == '/') shared_->root.pop_back();
}

WorkspaceSearch::~WorkspaceSearch() {
  shared_->cancelled = true;
  if (shared_->port) shared_->port->close();
  if (shared_->current) shared_->current->close();
  for (auto& worker : shared_->workers) {
    worker->stop->store(true);
    worker->settle();
  }
  shared_->workers.clear();
}

awaitable<platform::Stream<SearchHit>> WorkspaceSearch::search(SearchRequest request) {
  std::string_view trimmed = request.query;
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front()))) trimmed.remove_prefix(1);
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.remove_suffix(1);
  if (trimmed.empty()) throw platform::ArgumentError("query", "빈 검색어로는 검색하지 않습니다", request.query);
  searchPatternOf(request.isRegex, request.matchCase, request.query, request.wholeWord);
  for (const auto& glob : request.excludes) {
    try {
      GitignoreRule::parse(glob);
    } catch (const platform::FormatError& error) {
      throw SearchExcludeException(glob, error.message());
    }
  }
  // Replace the running search without waiting for its worker.
  shared_->cancelled = true;
  if (shared_->port) {
    shared_->port->close();
    shared_->port.reset();
  }
  if (shared_->current) {
    shared_->current->close();
    shared_->current.reset();
  }
  shared_->cancelled = false;

  platform::Stream<SearchHit> stream;
  shared_->current = stream;
  SearchJob job;
  job.root = shared_->root;
  job.query = request.query;
  job.isRegex = request.isRegex;
  job.matchCase = request.matchCase;
  job.wholeWord = request.wholeWord;
  job.excludes = request.excludes;
  if (!shared_->runs) shared_->runs.emplace(shared_->executor, "tarvik.workspace.search");
  shared_->runs->spawn(runSearch(shared_, stream, std::move(job)));
  co_return stream;
}

awaitable<void> WorkspaceSearch::cancel() {
  shared_->cancelled = true;
  if (shared_->port) {
    shared_->port->close();
    shared_->port.reset();
  }
  if (shared_->current) {
    shared_->current->close();
    shared_->current.reset();
  }
  co_return;
}

const std::optional<SearchSummary>& WorkspaceSearch::lastSummary() const { return shared_->lastSummary; }

}  // namespace tarvik
