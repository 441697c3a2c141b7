#include "app/language/process_lsp_transport.hpp"

#include "app/toolchain/launched_process.hpp"
#include "platform/async/task_set.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"

#include <exception>

namespace tarvik {

namespace {
constexpr std::string_view kTransportLogger = "tarvik.language.lsp";
}  // namespace

struct ProcessLspTransport::State {
  State(boost::asio::any_io_executor executor, std::shared_ptr<LaunchedProcess> process)
      : executor(std::move(executor)), process(std::move(process)), pumps(this->executor, std::string(kTransportLogger)) {}

  boost::asio::any_io_executor executor;
  std::shared_ptr<LaunchedProcess> process;
  std::string queued;
  bool writing = false;
  /// Writes failed or the transport closed: later frames are dropped.
  bool broken = false;
  /// The queued writes and the drain of the server's standard error. Each holds this state,
  /// so the server's output is read to its end after the transport has gone.
  platform::TaskSet pumps;
};

namespace {

awaitable<void> writeQueued(std::shared_ptr<ProcessLspTransport::State> state) {
  while (!state->queued.empty() && !state->broken) {
    std::string batch = std::move(state->queued);
    state->queued.clear();
    try {
      co_await state->process->writeStdin(std::move(batch));
    } catch (...) {
      state->broken = true;
      state->queued.clear();
    }
  }
  state->writing = false;
}

awaitable<void> drainStandardError(std::shared_ptr<ProcessLspTransport::State> state) {
  const auto& process = state->process;
  try {
    while (true) {
      const auto chunk = co_await process->readStderr();
      if (!chunk) break;
    }
  } catch (...) {
    platform::ignoreFailure(kTransportLogger, "the pipe went away with the process; nothing to drain any more");
  }
}

}  // namespace

ProcessLspTransport::ProcessLspTransport(boost::asio::any_io_executor executor, std::shared_ptr<LaunchedProcess> process)
    : state_(std::make_shared<State>(std::move(executor), std::move(process))) {
  state_->pumps.spawn(drainStandardError(state_));
}

ProcessLspTransport::~ProcessLspTransport() { state_->broken = true; }

void ProcessLspTransport::send(std::string frame) {
  if (state_->broken) return;
  state_->queued += frame;
  if (state_->writing) return;
  state_->writing = true;
  state_->pumps.spawn(writeQueued(state_));
}

awaitable<std::optional<std::string>> ProcessLspTransport::receive() {
  auto state = state_;
  co_return co_await state->process->readStdout();
}

awaitable<void> ProcessLspTransport::close() {
  auto state = state_;
  state->broken = true;
  state->queued.clear();
  try {
    state->process->closeStdin();
  } catch (const platform::StateError& error) {
    // An input that was never connected, or is closed already, has nothing to close.
    if (error.code() != "stdio is not connected") throw;
  } catch (...) {
    platform::ignoreFailure(kTransportLogger, "an input that fails to close goes with the process it belongs to");
  }
  state->process->kill();
  co_return;
}

}  // namespace tarvik
