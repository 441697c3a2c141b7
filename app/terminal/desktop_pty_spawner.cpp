#include "app/terminal/desktop_pty_spawner.hpp"

#include "app/terminal/managed_pty_handle.hpp"
#include "app/terminal/pty_graceful_termination.hpp"
#include "app/terminal/terminal_echo_priority.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/task_set.hpp"
#include "platform/pty/pty_process.hpp"

#include <memory>
#include <optional>
#include <string>

namespace tarvik {
namespace {

using platform::PtyProcess;

constexpr std::string_view kLogger = "tarvik.terminal";

/// What follows the process for whoever reads its exit or output: its exit code, its output
/// stream and the followers that feed them. The followers hold this, so they run to the
/// process's end after the handle has gone (the handle's end kills the process).
struct Followed {
  explicit Followed(const boost::asio::any_io_executor& executor) : followers(executor, std::string(kLogger)) {}
  platform::SharedResult<int> exit;
  std::optional<platform::Stream<std::string>> output;
  platform::TaskSet followers;
};

awaitable<void> pumpOutput(std::shared_ptr<PtyProcess> process, platform::Stream<std::string> out,
                           TerminalEchoPriority& priority, std::shared_ptr<Followed> /*holder*/) {
  const int pid = process->pid();
  try {
    for (;;) {
      if (priority.holdsBack(pid)) co_await priority.awaitTurn(pid);
      auto chunk = co_await process->read();
      if (!chunk) break;
      out.add(std::move(*chunk));
    }
  } catch (...) {
    out.addError(std::current_exception());
  }
  out.close();
}

awaitable<int> exitOf(std::shared_ptr<PtyProcess> process) { co_return co_await process->wait(); }

awaitable<void> followExit(std::shared_ptr<PtyProcess> process, std::shared_ptr<Followed> followed) {
  followed->exit.set(co_await process->wait());
}

/// The handle over one library process.
class ProcessPtyHandle final : public PtyHandle {
 public:
  ProcessPtyHandle(std::unique_ptr<PtyProcess> process, boost::asio::any_io_executor executor, platform::Clock& clock)
      : process_(std::move(process)),
        executor_(std::move(executor)),
        clock_(clock),
        followed_(std::make_shared<Followed>(executor_)) {
    followed_->followers.spawn(followExit(process_, followed_));
  }
  ~ProcessPtyHandle() override {
    // A handle dropped while its child runs must not leave the child behind.
    process_->signalGroup(SIGKILL);
  }

  platform::Stream<std::string> output() override {
    auto& output = followed_->output;
    if (!output) {
      output.emplace();
      followed_->followers.spawn(pumpOutput(process_, *output, TerminalEchoPriority::of(executor_), followed_));
    }
    return *output;
  }
  void write(std::string bytes) override { process_->write(std::move(bytes)); }
  void resize(int rows, int columns) override { process_->resize(rows, columns); }
  int pid() const override { return process_->pid(); }
  awaitable<int> exitCode() override { return exitOf(process_); }
  awaitable<void> terminate(platform::Duration grace) override {
    auto process = process_;
    auto kill = [process](int signal) { process->signalGroup(signal); };
    return terminatePtyGracefully(followed_->exit, grace, std::move(kill), clock_);
  }
  using PtyHandle::terminate;

 private:
  std::shared_ptr<PtyProcess> process_;
  boost::asio::any_io_executor executor_;
  platform::Clock& clock_;
  std::shared_ptr<Followed> followed_;
};

}  // namespace

std::unique_ptr<PtyHandle> DesktopPtySpawner::spawnPty(const ResolvedPtyLaunch& launch) {
  platform::PtySpawnOptions options{launch.executable, launch.arguments, launch.workingDirectory,
                                    launch.environment, launch.rows,      launch.columns};
  auto process = PtyProcess::spawn(executor_, options);
  auto inner = std::make_unique<ProcessPtyHandle>(std::move(process), executor_, clock_);
  return std::make_unique<ManagedPtyHandle>(std::move(inner), executor_);
}

}  // namespace tarvik
