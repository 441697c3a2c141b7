#include "app/run/observed_terminal_backend.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

namespace tarvik {
namespace {

awaitable<void> observeOutput(platform::Stream<std::string> in, platform::Stream<std::string> out,
                              std::shared_ptr<RunOutputInspector> inspector) {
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
    observed_.emplace();
    // Unowned: it forwards until the inner stream ends, then closes the observed one.
    platform::spawn(executor_, observeOutput(inner_->output(), *observed_, inspector_), "tarvik.run");
  }
  return *observed_;
}

}  // namespace tarvik
