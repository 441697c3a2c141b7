#include "app/run/observed_terminal_backend.hpp"

#include "platform/async/task_set.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

namespace tarvik {

/// The observed stream and its forwarder. The forwarder holds this: it forwards until the
/// inner stream ends, then closes the observed one, also after the backend has gone.
struct ObservedTerminalBackend::Observed {
  explicit Observed(const boost::asio::any_io_executor& executor) : forwarder(executor, "tarvik.run") {}
  platform::Stream<std::string> stream;
  platform::TaskSet forwarder;
};

namespace {

awaitable<void> observeOutput(platform::Stream<std::string> in, platform::Stream<std::string> out,
                              std::shared_ptr<RunOutputInspector> inspector, std::shared_ptr<void> /*holder*/) {
  for (;;) {
    std::optional<std::string> chunk;
    try {
      chunk = co_await in.next();
    } catch (...) {
      out.addError(std::current_exception());
      continue;
    }
    if (!chunk) break;
    try {
      inspector->inspect(*chunk);
    } catch (const std::exception& e) {
      // What a listener of the run does with a finding must not cost the terminal its text.
      platform::logError("tarvik.run", "reading run output failed: " + platform::errorText(e));
    }
    out.add(std::move(*chunk));
  }
  out.close();
}

}  // namespace

ObservedTerminalBackend::ObservedTerminalBackend(boost::asio::any_io_executor executor,
                                                 std::unique_ptr<TarvikTerminalBackend> inner,
                                                 std::shared_ptr<RunOutputInspector> inspector)
    : executor_(std::move(executor)), inner_(std::move(inner)), inspector_(std::move(inspector)) {}

platform::Stream<std::string> ObservedTerminalBackend::output() {
  if (!observed_) {
    observed_ = std::make_shared<Observed>(executor_);
    observed_->forwarder.spawn(observeOutput(inner_->output(), observed_->stream, inspector_, observed_));
  }
  return observed_->stream;
}

}  // namespace tarvik
