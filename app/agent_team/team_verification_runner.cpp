#include "app/agent_team/team_verification_runner.hpp"

#include "app/agent_team/team_verification.hpp"
#include "app/agent_team/team_verification_project.hpp"
#include "app/agent_team/team_verification_report.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include <signal.h>

#include <optional>
#include <tuple>

namespace tarvik {

struct TeamVerificationRunner::State {
  std::shared_ptr<ProcessLauncher> launcher;
  platform::Clock* clock = nullptr;
  platform::Duration timeLimit{};
  DesktopPlatform platform = DesktopPlatform::linuxDesktop;
  std::shared_ptr<LaunchedProcess> live;
  /// The command of the check under way, also after its own exit was seen: what it
  /// started may still hold its output open.
  std::shared_ptr<LaunchedProcess> checkProcess;
  std::optional<platform::SharedResult<int>> exitWatch;
  bool cancelled = false;
  bool running = false;
};

namespace {

using RunnerState = TeamVerificationRunner::State;

/// Ends the command's process group. Once the command itself has exited the launcher no
/// longer signals, yet children it left may run on: the group outlives its leader, and
/// its number cannot be taken by another process while any member lives.
void killVerificationCommand(LaunchedProcess& process) {
  if (process.kill()) return;
  if (process.pid() > 0) ::kill(-process.pid(), SIGTERM);
}

bool isVerificationAbort(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const boost::system::system_error& e) {
    return e.code() == boost::asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

/// Waits for the command's exit and then forgets it as the live process.
awaitable<int> watchVerificationExit(std::shared_ptr<RunnerState> state, std::shared_ptr<LaunchedProcess> process) {
  std::exception_ptr failure;
  int code = 0;
  try {
    code = co_await process->exitCode();
  } catch (...) {
    failure = std::current_exception();
  }
  if (state->live == process) state->live.reset();
  if (failure) std::rethrow_exception(failure);
  co_return code;
}

/// Reads one output stream to its end, line by line into `report` (none: the lines are
/// dropped). False when a line passed the line limit.
awaitable<bool> readVerificationStream(std::shared_ptr<LaunchedProcess> process, bool standardError,
                                       TeamTestReport* report) {
  TeamVerificationLineReader reader;
  for (;;) {
    std::optional<std::string> chunk;
    if (standardError) {
      chunk = co_await process->readStderr();
    } else {
      chunk = co_await process->readStdout();
    }
    if (!chunk) break;
    auto lines = reader.feed(*chunk);
    if (report) {
      for (const auto& line : lines) report->line(line);
    }
  }
  auto last = reader.finish();
  if (report && last) report->line(*last);
  co_return !reader.overLimit();
}

struct VerificationStreams {
  bool outputWhole = false;
  bool errorWhole = false;
  int exitCode = 0;
  std::exception_ptr failure;
};

/// Both reads and the exit together; a failure is returned, not thrown, so that racing
/// this against the time limit ends at the failure rather than at the limit.
awaitable<VerificationStreams> awaitVerificationStreams(awaitable<bool> output, awaitable<bool> error,
                                                        awaitable<int> exit) {
  using boost::asio::experimental::awaitable_operators::operator&&;
  VerificationStreams streams;
  try {
    auto all = std::move(output) && std::move(error) && std::move(exit);
    const auto [outputWhole, errorWhole, exitCode] = co_await std::move(all);
    streams.outputWhole = outputWhole;
    streams.errorWhole = errorWhole;
    streams.exitCode = exitCode;
  } catch (...) {
    streams.failure = std::current_exception();
  }
  co_return streams;
}

TeamCheckResult classifyVerificationCheck(TeamCheck check, const RunnerState& state, const VerificationStreams& streams,
                                          const TeamTestReport& report, std::int64_t durationMs) {
  TeamCheckResult result{.check = check};
  const auto set = [&](TeamCheckState s, std::optional<TeamCheckReason> reason) {
    result.state = s;
    result.reason = reason;
  };
  if (state.cancelled) {
    set(TeamCheckState::cancelled, std::nullopt);
  } else if (!streams.outputWhole || !streams.errorWhole || report.overflow()) {
    set(TeamCheckState::unavailable, TeamCheckReason::outputLimit);
  } else if (streams.exitCode != 0 || report.failed() > 0 || report.error()) {
    set(TeamCheckState::failed, TeamCheckReason::processFailed);
  } else if (check == TeamCheck::analyze) {
    set(TeamCheckState::passed, std::nullopt);
  } else if (!report.done() || report.malformed()) {
    set(TeamCheckState::unavailable, TeamCheckReason::incompleteReport);
  } else if (report.passed() > 0) {
    set(TeamCheckState::passed, std::nullopt);
  } else {
    set(TeamCheckState::noTarget, TeamCheckReason::noTests);
  }
  result.exitCode = streams.exitCode;
  result.durationMs = durationMs;
  if (isTestCheck(check)) {
    result.passedTests = report.passed();
    result.failedTests = report.failed();
    result.skippedTests = report.skipped();
  }
  return result;
}

awaitable<TeamCheckResult> runVerificationCheck(std::shared_ptr<RunnerState> state,
                                                const TeamVerificationProject& project, TeamCheck check,
                                                std::string worktree) {
  using boost::asio::experimental::awaitable_operators::operator||;
  if (auto early = project.resultWithoutCommand(check)) co_return *early;

  auto* clock = state->clock;
  const auto started = clock->now();
  const auto elapsedMs = [clock, started] {
    return static_cast<std::int64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock->now() - started).count());
  };
  TeamTestReport report;
  std::shared_ptr<LaunchedProcess> process;
  std::optional<VerificationStreams> streams;
  std::exception_ptr failure;
  try {
    ProcessLaunchRequest request{.executable = project.executable,
                                 .profile = SandboxProfile::agent,
                                 .arguments = project.argumentsFor(check),
                                 .workingDirectory = worktree};
    auto launcher = state->launcher;
    auto startedProcess = co_await launcher->start(std::move(request));
    process = std::shared_ptr<LaunchedProcess>(std::move(startedProcess));
    state->live = process;
    state->checkProcess = process;
    auto executor = co_await boost::asio::this_coro::executor;
    auto watch = platform::SharedResult<int>::start(executor, watchVerificationExit(state, process));
    state->exitWatch = watch;

    auto output = readVerificationStream(process, false, &report);
    auto error = readVerificationStream(process, true, nullptr);
    // A cancel that came while the command was starting found no process to kill.
    if (state->cancelled) killVerificationCommand(*process);
    try {
      process->closeStdin();
    } catch (const std::exception&) {
      platform::ignoreFailure("tarvik.agent_team.verification", "a command without standard input is fine");
    }
    auto together = awaitVerificationStreams(std::move(output), std::move(error), watch.get());
    auto limit = clock->sleepFor(state->timeLimit);
    auto race = std::move(together) || std::move(limit);
    auto outcome = co_await std::move(race);
    if (outcome.index() == 0) {
      streams = std::move(std::get<0>(outcome));
      if (streams->failure) failure = streams->failure;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  const auto durationMs = elapsedMs();
  state->checkProcess.reset();
  if (failure) {
    if (process) killVerificationCommand(*process);
    if (isVerificationAbort(failure) && !state->cancelled) std::rethrow_exception(failure);
    co_return TeamCheckResult{.check = check,
                              .state = state->cancelled ? TeamCheckState::cancelled : TeamCheckState::unavailable,
                              .reason = TeamCheckReason::processUnavailable,
                              .durationMs = durationMs};
  }
  if (!streams) {
    killVerificationCommand(*process);
    co_return TeamCheckResult{.check = check, .state = TeamCheckState::timedOut, .durationMs = durationMs};
  }
  co_return classifyVerificationCheck(check, *state, *streams, report, durationMs);
}

}  // namespace

TeamVerificationRunner::TeamVerificationRunner(std::shared_ptr<ProcessLauncher> launcher, platform::Clock& clock,
                                               platform::Duration timeLimit, DesktopPlatform platform)
    : state_(std::make_shared<State>()) {
  if (!launcher) throw platform::ArgumentError("launcher", "must be given");
  if (timeLimit <= platform::Duration::zero()) throw platform::ArgumentError("timeLimit", "must be positive");
  state_->launcher = std::move(launcher);
  state_->clock = &clock;
  state_->timeLimit = timeLimit;
  state_->platform = platform;
}

TeamVerificationRunner::~TeamVerificationRunner() { cancel(); }

void TeamVerificationRunner::cancel() {
  state_->cancelled = true;
  if (state_->checkProcess) {
    killVerificationCommand(*state_->checkProcess);
  } else if (state_->live) {
    state_->live->kill();
  }
}

bool TeamVerificationRunner::hasLiveProcess() const { return state_->live != nullptr; }

bool TeamVerificationRunner::isRunning() const { return state_->running; }

awaitable<void> TeamVerificationRunner::waitForExit() {
  auto state = state_;
  if (!state->exitWatch) co_return;
  const auto watch = *state->exitWatch;
  try {
    co_await watch.get();
  } catch (const std::exception&) {
    platform::ignoreFailure("tarvik.agent_team.verification", "a failed exit wait is an observed end too");
  }
}

awaitable<std::vector<TeamCheckResult>> TeamVerificationRunner::run(Update onUpdate, std::string repositoryRoot,
                                                                    std::string worktree) {
  auto state = state_;
  if (state->running || state->live) throw platform::StateError("Verifier busy");
  state->running = true;
  state->cancelled = false;
  struct RunningFlag {
    std::shared_ptr<State> state;
    ~RunningFlag() { state->running = false; }
  } runningFlag{state};

  auto results = TeamVerification::freshResults();
  const auto report = [&] {
    if (onUpdate) onUpdate(results);
  };
  const auto desktop = state->platform;
  auto readProject = [worktree, repositoryRoot, desktop] {
    return TeamVerificationProject::read(worktree, repositoryRoot, desktop);
  };
  const auto project = co_await platform::runOffLoop(std::move(readProject));
  for (auto& result : results) {
    if (state->cancelled) {
      result = TeamCheckResult{.check = result.check, .state = TeamCheckState::cancelled};
      report();
      break;
    }
    result.state = TeamCheckState::running;
    report();
    result = co_await runVerificationCheck(state, project, result.check, worktree);
    report();
    if (result.state != TeamCheckState::passed && result.state != TeamCheckState::noTarget) break;
  }
  co_return results;
}

}  // namespace tarvik
