#include "app/agent_team/agent_team_controller.hpp"

#include "app/agent_team/agent_history_store.hpp"
#include "app/agent_team/agent_team_executor.hpp"
#include "app/agent_team/agent_team_run_file.hpp"
#include "app/agent_team/agent_team_storage.hpp"
#include "app/agent_team/team_headless_output.hpp"
#include "app/knowledge/knowledge_context.hpp"
#include "app/knowledge/knowledge_trace.hpp"
#include "app/knowledge/project_knowledge.hpp"
#include "app/terminal/pty_terminal_backend.hpp"
#include "app/terminal/tarvik_xterm_session.hpp"
#include "app/terminal/terminal_emulator.hpp"
#include "app/toolchain/launched_process.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/task_set.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/text/utf8.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvik {

namespace {

using Json = nlohmann::ordered_json;
using boost::asio::experimental::awaitable_operators::operator||;

constexpr std::string_view kClosedTeam = "닫힌 에이전트 팀입니다.";
constexpr std::string_view kTidying = "작업을 정리하고 있습니다. 잠시 후 다시 시도해 주세요.";
constexpr std::string_view kStartCancelled = "시작이 취소되었습니다.";
constexpr std::size_t kMaxBlockedHosts = 20;

std::string taskKeyOf(const std::string& runId, const std::string& taskId) { return runId + "/" + taskId; }

std::string trimmedTitle(std::string_view text) {
  const auto isSpace = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && isSpace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && isSpace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

platform::SharedResult<void> completedResult() {
  platform::SharedResult<void> done;
  done.set();
  return done;
}

/// Decodes a byte stream as UTF-8 piece by piece: a character split between two pieces
/// is joined, malformed bytes become U+FFFD.
class TeamStreamDecoder {
 public:
  std::string decode(std::string bytes) {
    std::string joined;
    if (carry_.empty()) {
      joined = std::move(bytes);
    } else {
      joined = std::move(carry_);
      carry_.clear();
      joined.append(bytes);
    }
    if (isAscii(joined)) return joined;
    const auto keep = incompleteTail(joined);
    carry_ = joined.substr(joined.size() - keep);
    joined.resize(joined.size() - keep);
    if (platform::isValidUtf8(joined)) return joined;
    return platform::decodeUtf8Tolerant(joined);
  }
  std::string finish() {
    auto rest = std::move(carry_);
    carry_.clear();
    return rest.empty() ? rest : platform::decodeUtf8Tolerant(rest);
  }

 private:
  /// Plain ASCII, the common piece, is whole and valid as it is.
  static bool isAscii(std::string_view text) {
    std::size_t i = 0;
#if defined(__SSE2__)
    __m128i high = _mm_setzero_si128();
    for (; i + 16 <= text.size(); i += 16) {
      high = _mm_or_si128(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i)));
    }
    if (_mm_movemask_epi8(high) != 0) return false;
#endif
    unsigned char rest = 0;
    for (; i < text.size(); ++i) rest |= static_cast<unsigned char>(text[i]);
    return rest < 0x80;
  }
  /// The bytes at the end that begin a character the piece does not finish.
  static std::size_t incompleteTail(std::string_view text) {
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
      const auto c = static_cast<unsigned char>(text[text.size() - back]);
      if ((c & 0xC0) == 0x80) continue;
      const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      return length > back ? back : 0;
    }
    return 0;
  }
  std::string carry_;
};

/// A headless agent's output as its two streams arrive.
struct TeamHeadlessRun {
  TeamHeadlessOutput output;
  TeamStreamDecoder stdoutDecoder;
  TeamStreamDecoder stderrDecoder;
  /// The output is among the controller's pending ones.
  bool pending = false;
};

}  // namespace

struct AgentTeamController::Core : std::enable_shared_from_this<Core> {
  boost::asio::any_io_executor loop;
  Options options;
  AgentTeamController* owner = nullptr;
  /// The shutdown once the controller is disposed or gone. It holds this core, so it runs
  /// to its end after the controller.
  std::optional<platform::TaskSet> shutdown;

  void startShutdown(awaitable<void> work) {
    if (!shutdown) shutdown.emplace(loop, "tarvik.agent_team");
    shutdown->spawn(std::move(work));
  }

  std::vector<TeamRunSnapshot> runs;
  /// Headless outputs newer than their task's record, by task key. A piece of output only
  /// marks its task; the record takes the newest visible text when the runs are next read,
  /// so a burst of pieces costs one copy of the text rather than one per piece.
  struct PendingOutput {
    std::string runId;
    std::string taskId;
    std::shared_ptr<TeamHeadlessRun> state;
  };
  std::map<std::string, PendingOutput> pendingOutputs;
  std::map<std::string, std::shared_ptr<LaunchedProcess>> processes;
  std::map<std::string, std::shared_ptr<TarvikXtermSession>> terminals;
  std::map<std::string, platform::SharedResult<void>> executions;
  std::map<std::string, platform::SharedResult<void>> checkpoints;
  std::set<std::string> cancelMarks;
  std::set<std::string> removing;
  std::map<std::string, int> startedCounts;
  int startCounter = 0;
  bool starting = false;
  bool closing = false;
  bool disposed = false;

  bool dirty = false;
  bool writing = false;
  // The run file is rewritten for output alone at most this often: any other change, and
  // the end of every task, writes it at once with the newest output.
  static constexpr auto kOutputWriteInterval = std::chrono::milliseconds(250);
  platform::TimePoint lastWriteStart{};
  platform::Subscription deferredWrite;
  platform::SharedResult<void> lastWrite = completedResult();
  /// The changes asked to be written and those the file holds, counted: a wait for the
  /// changes so far ends with the write that took them, not with the writes of the changes
  /// that came after (the output of running agents keeps the loop going).
  std::uint64_t changes = 0;
  std::uint64_t written = 0;
  /// Set when the write under way ends.
  platform::SharedResult<void> writeEnded = completedResult();
  std::optional<std::string> persistError;
  std::optional<std::string> historyWarning;
  std::vector<TeamBlockedHost> blocked;
  platform::Subscription blockedSubscription;

  void notify() {
    if (disposed || owner == nullptr) return;
    owner->notifyListeners();
  }

  bool isMarked(const std::string& key) const { return cancelMarks.contains(key); }

  /// Copies the pending outputs into their tasks' records.
  void publishOutputs() {
    if (pendingOutputs.empty()) return;
    const auto pending = std::move(pendingOutputs);
    pendingOutputs.clear();
    for (const auto& [key, output] : pending) {
      output.state->pending = false;
      for (auto& run : runs) {
        if (run.id != output.runId) continue;
        for (auto& task : run.tasks) {
          if (task.id == output.taskId) task.output = output.state->output.visible();
        }
      }
    }
  }
  /// The runs with every output up to date.
  const std::vector<TeamRunSnapshot>& currentRuns() {
    publishOutputs();
    return runs;
  }

  TeamRunSnapshot* findRun(const std::string& runId) {
    publishOutputs();
    for (auto& run : runs) {
      if (run.id == runId) return &run;
    }
    return nullptr;
  }
  const TeamTaskSnapshot* findTask(const std::string& runId, const std::string& taskId) {
    auto* run = findRun(runId);
    if (run == nullptr) return nullptr;
    for (const auto& task : run->tasks) {
      if (task.id == taskId) return &task;
    }
    return nullptr;
  }
  /// The run's own fields without its tasks, all the executor reads of a run: a copy of
  /// the whole run would copy every task's output.
  static TeamRunSnapshot runFields(const TeamRunSnapshot& run) {
    return TeamRunSnapshot{.id = run.id, .repositoryPath = run.repositoryPath, .baseSha = run.baseSha,
                           .maxConcurrent = run.maxConcurrent};
  }
  /// The run (its own fields) and task, or a state error.
  TeamRunTask requireTask(const std::string& runId, const std::string& taskId) {
    auto* run = findRun(runId);
    if (run == nullptr) throw platform::StateError("알 수 없는 실행입니다: " + runId);
    for (const auto& task : run->tasks) {
      if (task.id == taskId) return TeamRunTask{runFields(*run), task};
    }
    throw platform::StateError("알 수 없는 작업입니다: " + taskKeyOf(runId, taskId));
  }

  bool anyActive() const {
    for (const auto& run : runs) {
      for (const auto& task : run.tasks) {
        if (isActive(task.status)) return true;
      }
    }
    return false;
  }
  bool busy() const { return starting || !removing.empty() || anyActive(); }

  /// Puts `task` in place of the task with its id in run `runId`, and records the change.
  void update(const std::string& runId, TeamTaskSnapshot task) {
    auto* run = findRun(runId);
    if (run == nullptr) return;
    // The list is the controller's own: the record is replaced in place rather than by a
    // copy of the whole run, which would copy every task's output for each piece printed.
    for (auto& existing : run->tasks) {
      if (existing.id == task.id) existing = std::move(task);
    }
    changed();
  }
  /// A new visible output for a task, taken into its record when the runs are next read.
  void updateOutput(const std::string& runId, const std::string& taskId,
                    const std::shared_ptr<TeamHeadlessRun>& state) {
    if (!state->pending) {
      state->pending = true;
      pendingOutputs.insert_or_assign(taskKeyOf(runId, taskId), PendingOutput{runId, taskId, state});
    }
    notify();
    if (options.clock == nullptr) {
      persist();
      return;
    }
    if (deferredWrite.active()) return;
    const auto now = options.clock->now();
    const auto due = lastWriteStart + kOutputWriteInterval;
    if (!writing && now >= due) {
      persist();
      return;
    }
    deferredWrite = options.clock->callAt(std::max(now, due), [weak = weak_from_this()] {
      const auto self = weak.lock();
      if (!self) return;
      self->deferredWrite.release();
      self->persist();
    });
  }
  void updateTask(const std::string& runId, const std::string& taskId, TeamTaskSnapshot::Changes changes) {
    const auto* task = findTask(runId, taskId);
    if (task == nullptr) return;
    update(runId, task->copyWith(std::move(changes)));
  }

  void changed() {
    notify();
    persist();
  }
  /// Writes the run file with every change so far, deferred output included.
  void persist() {
    deferredWrite.cancel();
    ++changes;
    dirty = true;
    if (writing) return;
    writing = true;
    lastWrite = platform::SharedResult<void>::start(loop, writeLoop(shared_from_this()));
  }

  static awaitable<void> writeLoop(std::shared_ptr<Core> self) {
    // The text is encoded when the loop takes it, so states that change faster than the
    // disk are skipped; the file still ends with the newest one.
    while (self->dirty) {
      self->dirty = false;
      const auto taken = self->changes;
      platform::SharedResult<void> ended;
      self->writeEnded = ended;
      if (self->options.clock != nullptr) self->lastWriteStart = self->options.clock->now();
      // Encoded off the loop from a copy: the outputs make the text large.
      auto encode = [runs = self->currentRuns()] { return agent_team_run_file::encode(runs); };
      const AgentTeamStorage storage(self->options.directory);
      std::exception_ptr failure;
      try {
        auto text = co_await platform::runOffLoop(std::move(encode));
        co_await storage.writeMetadata(std::move(text));
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure) {
        self->persistError = "실행 기록 저장 실패: " + platform::errorText(failure);
        self->writing = false;
        ended.set();
        self->notify();
        co_return;
      }
      self->written = taken;
      self->persistError.reset();
      ended.set();
    }
    self->writing = false;
  }

  /// Completes once the file holds every change so far, or its write failed.
  awaitable<void> waitForWrite() {
    const auto wanted = changes;
    while (written < wanted && writing) {
      const auto ended = writeEnded;
      co_await ended.get();
    }
  }
  /// Completes when the writes have stopped.
  awaitable<void> waitForLastWrite() {
    const auto write = lastWrite;
    co_await write.get();
  }

  static awaitable<void> pass(const Guard& guard) {
    if (!guard) co_return;
    co_await guard();
  }

  void onBlockedHost(const BlockedHostEvent& event) {
    auto host = TeamBlockedHost::fromEvent(event);
    if (std::find(blocked.begin(), blocked.end(), host) != blocked.end()) return;
    blocked.push_back(std::move(host));
    if (blocked.size() > kMaxBlockedHosts) blocked.erase(blocked.begin());
    notify();
  }

  // ---- The pump and a task's execution ----

  void pump(const std::string& runId) {
    if (closing) return;
    const auto* run = findRun(runId);
    if (run == nullptr) return;
    const auto maxConcurrent = run->maxConcurrent;
    std::vector<std::string> ids;
    for (const auto& task : run->tasks) ids.push_back(task.id);
    for (const auto& taskId : ids) {
      if (startedCounts[runId] >= maxConcurrent) break;
      const auto* task = findTask(runId, taskId);
      if (task == nullptr || task->status != TeamTaskStatus::queued) continue;
      ++startedCounts[runId];
      updateTask(runId, taskId, {.status = TeamTaskStatus::preparing});
      executions[taskKeyOf(runId, taskId)] =
          platform::SharedResult<void>::start(loop, runExecution(shared_from_this(), runId, taskId));
    }
  }

  static awaitable<void> runExecution(std::shared_ptr<Core> self, std::string runId, std::string taskId) {
    // Let `pump` keep the pending execution before anything can finish.
    co_await boost::asio::post(self->loop, boost::asio::use_awaitable);
    std::exception_ptr failure;
    try {
      co_await execute(self, runId, taskId);
    } catch (...) {
      failure = std::current_exception();
    }
    self->executions.erase(taskKeyOf(runId, taskId));
    if (auto count = self->startedCounts.find(runId); count != self->startedCounts.end() && count->second > 0) {
      --count->second;
    }
    self->pump(runId);
    if (failure) std::rethrow_exception(failure);
  }

  static awaitable<void> execute(std::shared_ptr<Core> self, std::string runId, std::string taskId) {
    const auto key = taskKeyOf(runId, taskId);
    std::shared_ptr<LaunchedProcess> process;
    auto readers = std::make_shared<platform::TaskSet>(self->loop, "tarvik.agent_team.output");
    std::exception_ptr failure;
    try {
      co_await steps(self, runId, taskId, process, readers);
    } catch (...) {
      failure = std::current_exception();
    }
    std::exception_ptr handlerFailure;
    if (failure) {
      try {
        co_await failed(self, runId, taskId, process, failure);
      } catch (...) {
        handlerFailure = std::current_exception();
      }
    }
    co_await recordHistory(self, runId, taskId, "finished", "작업 종료");
    readers->cancelAll();
    co_await readers->drain();
    self->processes.erase(key);
    if (handlerFailure) std::rethrow_exception(handlerFailure);
  }

  static awaitable<void> failed(std::shared_ptr<Core> self, std::string runId, std::string taskId,
                                std::shared_ptr<LaunchedProcess> process, std::exception_ptr failure) {
    const auto key = taskKeyOf(runId, taskId);
    if (auto it = self->terminals.find(key); it != self->terminals.end() && it->second->isRunning()) {
      auto session = it->second;
      co_await session->terminate();
    }
    if (process) {
      process->kill();
      co_await process->exitCode();
    }
    const auto status = self->isMarked(key) ? TeamTaskStatus::cancelled : TeamTaskStatus::failed;
    self->updateTask(runId, taskId, {.status = status, .error = platform::errorText(failure)});
  }

  static awaitable<void> steps(std::shared_ptr<Core> self, std::string runId, std::string taskId,
                               std::shared_ptr<LaunchedProcess>& process, std::shared_ptr<platform::TaskSet> readers) {
    const auto key = taskKeyOf(runId, taskId);
    co_await pass(self->options.launchGuard);
    auto pair = self->requireTask(runId, taskId);
    auto worktree = co_await self->options.executor->prepare(pair.run, pair.task);
    self->updateTask(runId, taskId, {.worktreePath = worktree.path, .branch = worktree.branch});
    co_await self->waitForWrite();
    if (self->persistError) throw platform::StateError(*self->persistError);
    if (self->isMarked(key)) {
      self->updateTask(runId, taskId, {.status = TeamTaskStatus::cancelled});
      co_return;
    }
    co_await recordHistory(self, runId, taskId, "started", "작업 시작");
    if (self->isMarked(key)) {
      self->updateTask(runId, taskId, {.status = TeamTaskStatus::cancelled});
      co_return;
    }
    co_await pass(self->options.launchGuard);
    pair = self->requireTask(runId, taskId);
    if (pair.task.spec.interactive) {
      co_await interactive(self, runId, taskId);
      co_return;
    }
    co_await headless(self, runId, taskId, process, readers);
  }

  static awaitable<void> readOutput(std::shared_ptr<Core> self, std::string runId, std::string taskId,
                                    std::shared_ptr<LaunchedProcess> process, std::shared_ptr<TeamHeadlessRun> state,
                                    bool standardOutput) {
    auto show = [&](std::string text, bool fromStdout) {
      if (text.empty()) return;
      if (fromStdout) {
        state->output.addStdout(std::move(text));
      } else {
        state->output.addStderr(std::move(text));
      }
      self->updateOutput(runId, taskId, state);
    };
    auto& decoder = standardOutput ? state->stdoutDecoder : state->stderrDecoder;
    try {
      while (true) {
        std::optional<std::string> piece;
        if (standardOutput) {
          piece = co_await process->readStdout();
        } else {
          piece = co_await process->readStderr();
        }
        if (!piece) break;
        show(decoder.decode(std::move(*piece)), standardOutput);
      }
    } catch (const boost::system::system_error& error) {
      if (error.code() == boost::asio::error::operation_aborted) throw;
    } catch (const std::exception&) {
      platform::ignoreFailure("tarvik.agent_team.output", "a failing stream ends like a closed one");
    }
    show(decoder.finish(), standardOutput);
  }

  static awaitable<void> headless(std::shared_ptr<Core> self, std::string runId, std::string taskId,
                                  std::shared_ptr<LaunchedProcess>& process,
                                  std::shared_ptr<platform::TaskSet> readers) {
    const auto key = taskKeyOf(runId, taskId);
    auto pair = self->requireTask(runId, taskId);
    auto launched = co_await self->options.executor->launch(pair.task);
    process = std::shared_ptr<LaunchedProcess>(std::move(launched));
    self->processes[key] = process;
    auto state = std::make_shared<TeamHeadlessRun>();
    readers->spawn(readOutput(self, runId, taskId, process, state, true));
    readers->spawn(readOutput(self, runId, taskId, process, state, false));
    if (self->isMarked(key)) {
      process->kill();
    } else {
      self->updateTask(runId, taskId, {.status = TeamTaskStatus::running});
      auto prompt = KnowledgeContext::prepend(pair.task.evidence, pair.task.spec.prompt) + "\n";
      co_await process->writeStdin(std::move(prompt));
    }
    process->closeStdin();
    const int exitCode = co_await process->exitCode();
    auto drained = readers->drain();
    auto limit = self->options.clock->sleepFor(self->options.outputDrainLimit);
    co_await (std::move(drained) || std::move(limit));

    const auto error = state->output.error(pair.task.spec.provider, exitCode);
    const bool cancelled = self->isMarked(key);
    const auto status = cancelled ? TeamTaskStatus::cancelled : error ? TeamTaskStatus::failed : TeamTaskStatus::review;
    TeamTaskSnapshot::Changes changes{.status = status, .exitCode = exitCode};
    if (!cancelled && error) changes.error = *error;
    self->updateTask(runId, taskId, std::move(changes));
  }

  static awaitable<void> interactive(std::shared_ptr<Core> self, std::string runId, std::string taskId) {
    const auto key = taskKeyOf(runId, taskId);
    auto pair = self->requireTask(runId, taskId);
    auto launched = co_await self->options.executor->launchTerminal(pair.task);
    std::shared_ptr<TarvikXtermSession> session(std::move(launched));
    self->terminals[key] = session;
    if (self->isMarked(key)) {
      co_await session->terminate();
    } else {
      self->updateTask(runId, taskId, {.status = TeamTaskStatus::running});
    }
    const int exitCode = co_await session->backend().exitCode();
    // The exit can overtake the child's last output on its way through the session: give
    // the screen a moment to settle (quiet for 50 ms, at most a second) before reading it.
    for (int i = 0; i < 20 && !session->disposed(); ++i) {
      const auto version = session->terminal().version();
      co_await self->options.clock->sleepFor(std::chrono::milliseconds(50));
      if (session->disposed() || session->terminal().version() == version) break;
    }
    const bool marked = self->isMarked(key);
    const auto status = marked ? TeamTaskStatus::cancelled
                               : exitCode != 0 ? TeamTaskStatus::failed : TeamTaskStatus::review;
    auto& terminal = session->terminal();
    const auto lastLine = terminal.scrollbackSize() + terminal.rows() - 1;
    TeamTaskSnapshot::Changes changes{
        .status = status,
        .output = AgentTeamExecutor::bounded(terminal.text(0, 0, lastLine, terminal.columns())),
        .exitCode = exitCode};
    if (exitCode != 0 && !marked) changes.error = "에이전트 종료 코드: " + std::to_string(exitCode);
    self->updateTask(runId, taskId, std::move(changes));
  }

  // ---- History ----

  static awaitable<std::optional<AgentHistoryEvent>> recordHistory(std::shared_ptr<Core> self, std::string runId,
                                                                   std::string taskId, std::string kind,
                                                                   std::string label) {
    const auto* found = self->findTask(runId, taskId);
    if (found == nullptr) co_return std::nullopt;
    const auto task = *found;
    const auto run = runFields(*self->findRun(runId));
    std::optional<AgentHistoryFiles> files;
    std::optional<std::string> captureError;
    if (task.worktreePath) {
      try {
        auto options = co_await self->options.executor->gitOptionsForWorktree(run, *task.worktreePath);
        auto& launcher = *self->options.executor->processLauncher();
        files = co_await captureAgentFiles(*self->options.historyStore, launcher, *task.worktreePath,
                                           std::move(options));
      } catch (const std::exception& error) {
        files.reset();
        captureError = platform::errorText(error);
      }
    }
    Json details = Json::object();
    details["title"] = task.spec.title;
    details["provider"] = std::string(platform::enumValueName(task.spec.provider));
    details["baseSha"] = run.baseSha;
    details["status"] = std::string(platform::enumValueName(task.status));
    if (kind == "started") details["prompt"] = task.spec.prompt;
    if (kind == "finished") details["output"] = task.output;
    if (task.exitCode) details["exitCode"] = *task.exitCode;
    if (task.error) details["error"] = *task.error;
    if (captureError) details["checkpointError"] = *captureError;
    std::exception_ptr failure;
    try {
      auto event = co_await self->options.historyStore->record(std::move(details), std::move(files), kind, label,
                                                               runId, taskId);
      self->historyWarning = captureError;
      self->notify();
      co_return event;
    } catch (...) {
      failure = std::current_exception();
    }
    self->historyWarning = "작업 이력 저장 실패: " + platform::errorText(failure);
    self->notify();
    co_return std::nullopt;
  }

  // ---- Evidence ----

  awaitable<std::vector<std::shared_ptr<const KnowledgeTrace>>> evidenceFor(std::string folder,
                                                                            const std::vector<TeamTaskSpec>& tasks) {
    std::vector<std::shared_ptr<const KnowledgeTrace>> traces;
    if (!options.knowledge) co_return traces;
    std::shared_ptr<const ProjectKnowledge::Graph> graph;
    try {
      graph = co_await options.knowledge->load(std::move(folder));
    } catch (const std::exception&) {
      co_return traces;
    }
    if (!graph || graph->isEmpty()) co_return traces;
    // A search walks the whole graph of a large project for tens of milliseconds: off the loop.
    std::vector<std::string> prompts;
    for (const auto& task : tasks) prompts.push_back(task.prompt);
    auto search = [graph, prompts = std::move(prompts)] {
      const KnowledgeRetrieverSettings settings{};
      std::vector<std::shared_ptr<const KnowledgeTrace>> found;
      for (const auto& prompt : prompts) found.push_back(graph->search(prompt, settings));
      return found;
    };
    traces = co_await platform::runOffLoop(std::move(search));
    co_return traces;
  }

  // ---- Guards of the editing operations ----

  void requireEditable(const std::string& key) const {
    if (closing || disposed || removing.contains(key) || checkpoints.contains(key)) {
      throw platform::StateError(std::string(kTidying));
    }
  }
};

AgentTeamController::AgentTeamController(boost::asio::any_io_executor executor, Options options)
    : core_(std::make_shared<Core>()) {
  if (!options.executor) throw platform::ArgumentError("executor", "must be given");
  if (!options.historyStore) throw platform::ArgumentError("historyStore", "must be given");
  if (options.clock == nullptr) throw platform::ArgumentError("clock", "must be given");
  core_->loop = std::move(executor);
  core_->options = std::move(options);
  core_->owner = this;
  if (core_->options.blockedHostEvents != nullptr) {
    core_->blockedSubscription = core_->options.blockedHostEvents->listen(
        [weak = std::weak_ptr<Core>(core_)](const BlockedHostEvent& event) {
          if (auto core = weak.lock()) core->onBlockedHost(event);
        });
  }
}

AgentTeamController::~AgentTeamController() {
  core_->owner = nullptr;
  core_->blockedSubscription = {};
  if (!core_->disposed) {
    core_->disposed = true;
    core_->startShutdown([](std::shared_ptr<Core> core) -> awaitable<void> {
      core->closing = true;
      for (auto& [key, process] : core->processes) process->kill();
      for (auto& [key, session] : core->terminals) co_await session->dispose();
      core->terminals.clear();
    }(core_));
  }
}

std::vector<TeamRunSnapshot> AgentTeamController::runs() const { return core_->currentRuns(); }
bool AgentTeamController::busy() const { return core_->busy(); }
bool AgentTeamController::hasOwnedIo() const {
  return core_->busy() || !core_->executions.empty() || !core_->checkpoints.empty() || core_->writing;
}
std::vector<TeamBlockedHost> AgentTeamController::blockedHosts() const { return core_->blocked; }
const std::optional<std::string>& AgentTeamController::persistError() const { return core_->persistError; }
const std::optional<std::string>& AgentTeamController::historyWarning() const { return core_->historyWarning; }
AgentTeamExecutor& AgentTeamController::executor() const { return *core_->options.executor; }
AgentHistoryStore& AgentTeamController::historyStore() const { return *core_->options.historyStore; }

TarvikXtermSession* AgentTeamController::terminalFor(const std::string& runId, const std::string& taskId) const {
  const auto it = core_->terminals.find(taskKeyOf(runId, taskId));
  return it == core_->terminals.end() ? nullptr : it->second.get();
}

std::optional<int> AgentTeamController::processIdFor(const std::string& runId, const std::string& taskId) const {
  const auto key = taskKeyOf(runId, taskId);
  if (const auto it = core_->terminals.find(key); it != core_->terminals.end() && it->second->isRunning() &&
                                                  !it->second->disposed()) {
    if (const auto* pty = dynamic_cast<const PtyTerminalBackend*>(&it->second->backend())) return pty->pid();
  }
  if (const auto it = core_->processes.find(key); it != core_->processes.end()) return it->second->pid();
  return std::nullopt;
}

static awaitable<void> teamRestore(std::shared_ptr<AgentTeamController::Core> core) {
  if (!core->runs.empty() || core->starting) co_return;
  auto stored = co_await agent_team_run_file::read(core->options.directory);
  if (!stored) co_return;
  auto runs = agent_team_run_file::interruptActive(std::move(*stored));
  for (auto& run : runs) core->runs.push_back(std::move(run));
  core->changed();
  co_await core->waitForWrite();
}

static awaitable<std::string> teamStartRun(std::shared_ptr<AgentTeamController::Core> core, int maxConcurrent, std::string repositoryPath, std::vector<TeamTaskSpec> tasks, bool withKnowledge) {
  if (core->closing || core->disposed) throw platform::StateError(std::string(kClosedTeam));
  if (core->busy()) throw platform::StateError("실행 중인 팀이 있습니다.");
  const bool complete = std::all_of(tasks.begin(), tasks.end(), [](const TeamTaskSpec& task) {
    return !trimmedTitle(task.title).empty() && !trimmedTitle(task.prompt).empty();
  });
  if (tasks.empty() || tasks.size() > 8 || !complete) {
    throw platform::ArgumentError("tasks", "제목과 지시가 있는 작업 1~8개를 추가하세요.");
  }
  if (maxConcurrent < 1 || maxConcurrent > 4) throw platform::ArgumentError("maxConcurrent", "동시 실행 수는 1~4입니다.");

  core->starting = true;
  std::exception_ptr failure;
  std::string runId;
  try {
    co_await AgentTeamController::Core::pass(core->options.launchGuard);
    const auto state = co_await core->options.executor->inspect(repositoryPath);
    if (core->closing) throw platform::StateError(std::string(kStartCancelled));
    std::vector<std::shared_ptr<const KnowledgeTrace>> evidence;
    if (withKnowledge) evidence = co_await core->evidenceFor(state.repositoryPath, tasks);
    if (core->closing) throw platform::StateError(std::string(kStartCancelled));

    ++core->startCounter;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    runId = std::to_string(micros) + "-" + std::to_string(core->startCounter);
    TeamRunSnapshot run{.id = runId, .repositoryPath = state.repositoryPath, .baseSha = state.baseSha,
                        .maxConcurrent = maxConcurrent};
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      TeamTaskSnapshot task{.id = "task-" + std::to_string(i + 1), .spec = tasks[i]};
      if (i < evidence.size()) task.evidence = evidence[i];
      run.tasks.push_back(std::move(task));
    }
    core->runs.insert(core->runs.begin(), std::move(run));
    core->changed();
    co_await core->waitForWrite();
    if (core->persistError) {
      const auto message = *core->persistError;
      std::vector<std::string> taskIds;
      for (const auto& task : core->findRun(runId)->tasks) taskIds.push_back(task.id);
      for (const auto& taskId : taskIds) {
        core->updateTask(runId, taskId, {.status = TeamTaskStatus::failed, .error = message});
      }
      throw platform::StateError(message);
    }
    core->pump(runId);
  } catch (...) {
    failure = std::current_exception();
  }
  core->starting = false;
  core->notify();
  if (failure) std::rethrow_exception(failure);
  co_return runId;
}

static awaitable<void> teamCancelTask(std::shared_ptr<AgentTeamController::Core> core, std::string runId, std::string taskId) {
  const auto pair = core->requireTask(runId, taskId);
  if (!isActive(pair.task.status)) co_return;
  const auto key = taskKeyOf(runId, taskId);
  core->cancelMarks.insert(key);
  if (pair.task.status == TeamTaskStatus::queued) {
    core->updateTask(runId, taskId, {.status = TeamTaskStatus::cancelled});
    co_return;
  }
  if (auto it = core->processes.find(key); it != core->processes.end()) it->second->kill();
  if (auto it = core->terminals.find(key); it != core->terminals.end()) {
    auto session = it->second;
    auto ended = session->terminate();
    auto limit = core->options.clock->sleepFor(core->options.cancelLimit);
    const auto outcome = co_await (std::move(ended) || std::move(limit));
    if (outcome.index() != 0) {
      throw std::system_error(std::make_error_code(std::errc::timed_out), "에이전트 터미널이 종료되지 않았습니다");
    }
  }
  if (auto it = core->executions.find(key); it != core->executions.end()) {
    const auto execution = it->second;
    auto finished = [](platform::SharedResult<void> result) -> awaitable<void> {
      try {
        co_await result.get();
      } catch (const std::exception&) {
        // The execution has recorded its own end.
      }
    };
    auto ended = finished(execution);
    auto limit = core->options.clock->sleepFor(core->options.cancelLimit);
    const auto outcome = co_await (std::move(ended) || std::move(limit));
    if (outcome.index() != 0) {
      throw std::system_error(std::make_error_code(std::errc::timed_out), "에이전트 작업이 끝나지 않았습니다");
    }
  }
}

static awaitable<void> teamCancelRun(std::shared_ptr<AgentTeamController::Core> core, std::string runId) {
  const auto* run = core->findRun(runId);
  if (run == nullptr) throw platform::StateError("알 수 없는 실행입니다: " + runId);
  // A cancellation replaces the run's record: take the ids first.
  std::vector<std::string> taskIds;
  for (const auto& task : run->tasks) taskIds.push_back(task.id);
  std::vector<platform::SharedResult<void>> cancels;
  for (const auto& taskId : taskIds) {
    cancels.push_back(platform::SharedResult<void>::start(core->loop, teamCancelTask(core, runId, taskId)));
  }
  std::exception_ptr failure;
  for (const auto& cancel : cancels) {
    try {
      co_await cancel.get();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

static awaitable<std::optional<std::string>> teamRemoveTask(std::shared_ptr<AgentTeamController::Core> core, std::string runId, std::string taskId, bool force, bool preserveChanges) {
  const auto key = taskKeyOf(runId, taskId);
  core->requireEditable(key);
  const auto pair = core->requireTask(runId, taskId);
  if (isActive(pair.task.status)) throw platform::StateError("실행 중인 작업을 먼저 중지해 주세요.");
  core->removing.insert(key);
  std::exception_ptr failure;
  std::optional<std::string> reference;
  try {
    co_await AgentTeamController::Core::pass(core->options.maintenanceGuard);
    if (core->closing || core->disposed) throw platform::StateError(std::string(kClosedTeam));
    if (auto it = core->executions.find(key); it != core->executions.end()) {
      const auto execution = it->second;
      try {
        co_await execution.get();
      } catch (const std::exception&) {
        // Its failure is already the task's state.
      }
    }
    const auto current = core->requireTask(runId, taskId);
    reference = co_await core->options.executor->removeWorktree(current.run, current.task, force, preserveChanges);
    if (auto it = core->terminals.find(key); it != core->terminals.end()) {
      auto session = it->second;
      core->terminals.erase(it);
      co_await session->dispose();
    }
    if (auto* run = core->findRun(runId)) {
      auto tasks = run->tasks;
      std::erase_if(tasks, [&](const TeamTaskSnapshot& task) { return task.id == taskId; });
      if (tasks.empty()) {
        std::erase_if(core->runs, [&](const TeamRunSnapshot& r) { return r.id == runId; });
        core->startedCounts.erase(runId);
      } else {
        *run = run->withTasks(std::move(tasks));
      }
    }
    core->cancelMarks.erase(key);
    core->changed();
    co_await core->waitForWrite();
    if (core->persistError) throw platform::StateError(*core->persistError);
  } catch (...) {
    failure = std::current_exception();
  }
  core->removing.erase(key);
  core->notify();
  if (failure) std::rethrow_exception(failure);
  co_return reference;
}

static awaitable<void> teamSetReviewed(std::shared_ptr<AgentTeamController::Core> core, std::string runId, std::string taskId, bool reviewed) {
  core->requireEditable(taskKeyOf(runId, taskId));
  const auto pair = core->requireTask(runId, taskId);
  if (pair.task.status != TeamTaskStatus::review && pair.task.status != TeamTaskStatus::completed) {
    throw platform::StateError("검토 대기 또는 완료된 작업만 변경할 수 있습니다.");
  }
  core->updateTask(runId, taskId, {.status = reviewed ? TeamTaskStatus::completed : TeamTaskStatus::review});
  co_await core->waitForWrite();
  if (core->persistError) throw platform::StateError(*core->persistError);
}

static awaitable<void> teamRenameTask(std::shared_ptr<AgentTeamController::Core> core, std::string runId, std::string taskId, std::string title) {
  core->requireEditable(taskKeyOf(runId, taskId));
  const auto pair = core->requireTask(runId, taskId);
  auto trimmed = trimmedTitle(title);
  if (trimmed.empty()) throw platform::ArgumentError("title", "작업 이름을 입력해 주세요.");
  core->updateTask(runId, taskId, {.spec = pair.task.spec.withTitle(std::move(trimmed))});
  co_await core->waitForWrite();
  if (core->persistError) throw platform::StateError(*core->persistError);
}

static awaitable<void> teamCheckpoint(std::shared_ptr<AgentTeamController::Core> core, std::string runId, std::string taskId) {
  const auto key = taskKeyOf(runId, taskId);
  core->requireEditable(key);
  const auto pair = core->requireTask(runId, taskId);
  if (isActive(pair.task.status) || !pair.task.worktreePath || core->executions.contains(key)) {
    throw platform::StateError("작업이 종료된 뒤 체크포인트를 만들 수 있습니다.");
  }
  platform::SharedResult<void> done;
  core->checkpoints.emplace(key, done);
  std::exception_ptr failure;
  try {
    co_await AgentTeamController::Core::pass(core->options.maintenanceGuard);
    if (core->closing || core->disposed) throw platform::StateError(std::string(kClosedTeam));
    const auto event = co_await AgentTeamController::Core::recordHistory(core, runId, taskId, "checkpoint", "사용자 체크포인트");
    if (!event || !event->files) {
      throw platform::StateError(core->historyWarning.value_or("체크포인트 저장 실패"));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  core->checkpoints.erase(key);
  done.set();
  if (failure) std::rethrow_exception(failure);
}

static awaitable<void> teamClose(std::shared_ptr<AgentTeamController::Core> core);

awaitable<void> AgentTeamController::restore() {
  return teamRestore(core_);
}

awaitable<std::string> AgentTeamController::startRun(int maxConcurrent, std::string repositoryPath, std::vector<TeamTaskSpec> tasks, bool withKnowledge) {
  return teamStartRun(core_, maxConcurrent, std::move(repositoryPath), std::move(tasks), withKnowledge);
}

awaitable<void> AgentTeamController::cancelTask(std::string runId, std::string taskId) {
  return teamCancelTask(core_, std::move(runId), std::move(taskId));
}

awaitable<void> AgentTeamController::cancelRun(std::string runId) {
  return teamCancelRun(core_, std::move(runId));
}

awaitable<std::optional<std::string>> AgentTeamController::removeTask(std::string runId, std::string taskId, bool force, bool preserveChanges) {
  return teamRemoveTask(core_, std::move(runId), std::move(taskId), force, preserveChanges);
}

awaitable<void> AgentTeamController::setReviewed(std::string runId, std::string taskId, bool reviewed) {
  return teamSetReviewed(core_, std::move(runId), std::move(taskId), reviewed);
}

awaitable<void> AgentTeamController::renameTask(std::string runId, std::string taskId, std::string title) {
  return teamRenameTask(core_, std::move(runId), std::move(taskId), std::move(title));
}

awaitable<void> AgentTeamController::checkpoint(std::string runId, std::string taskId) {
  return teamCheckpoint(core_, std::move(runId), std::move(taskId));
}

awaitable<void> AgentTeamController::close() {
  return teamClose(core_);
}

void AgentTeamController::clearBlockedHosts() {
  if (core_->blocked.empty()) return;
  core_->blocked.clear();
  core_->notify();
}

awaitable<void> teamClose(std::shared_ptr<AgentTeamController::Core> core) {
  core->closing = true;
  std::exception_ptr failure;
  try {
    std::vector<platform::SharedResult<void>> cancels;
    std::vector<std::string> runIds;
    for (const auto& run : core->runs) runIds.push_back(run.id);
    for (const auto& runId : runIds) {
      cancels.push_back(platform::SharedResult<void>::start(core->loop, teamCancelRun(core, runId)));
    }
    for (const auto& cancel : cancels) {
      try {
        co_await cancel.get();
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    if (failure) std::rethrow_exception(failure);
    while (!core->executions.empty()) {
      const auto execution = core->executions.begin()->second;
      try {
        co_await execution.get();
      } catch (const std::exception&) {
        // Its failure is already the task's state.
      }
      // A finished execution forgets itself; one that failed to may linger.
      if (!core->executions.empty() && core->executions.begin()->second.isReady()) {
        core->executions.erase(core->executions.begin());
      }
    }
    while (!core->checkpoints.empty()) {
      const auto checkpoint = core->checkpoints.begin()->second;
      co_await checkpoint.get();
    }
    co_await core->waitForLastWrite();
    co_await core->options.historyStore->settled();
    std::vector<std::shared_ptr<TarvikXtermSession>> sessions;
    for (auto& [key, session] : core->terminals) sessions.push_back(session);
    core->terminals.clear();
    for (auto& session : sessions) co_await session->dispose();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    core->closing = false;
    std::rethrow_exception(failure);
  }
}

void AgentTeamController::dispose() {
  if (core_->disposed) return;
  core_->disposed = true;
  core_->blockedSubscription = {};
  auto closing = [](std::shared_ptr<Core> core, awaitable<void> work) -> awaitable<void> {
    try {
      co_await std::move(work);
    } catch (...) {
      core->persistError = platform::errorText(std::current_exception());
    }
  };
  core_->startShutdown(closing(core_, teamClose(core_)));
  ChangeNotifier::dispose();
}

}  // namespace tarvik
