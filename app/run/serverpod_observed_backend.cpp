#include "app/run/serverpod_observed_backend.hpp"

#include "app/terminal/run_output_lines.hpp"
#include "platform/async/task_set.hpp"
#include "platform/base/errors.hpp"

namespace tarvik {
namespace {

constexpr std::size_t kServerPendingLimit = 4096;

/// The server's ready line: the words alone on the line, white space and a check mark
/// allowed around them.
constexpr std::string_view kServerReadyLine = "^\\s*(?:\u2713\\s*)?Server running\\.\\s*$";

}  // namespace

struct ServerpodObservedBackend::Readiness final : RunOutputInspector {
  platform::SharedResult<void> ready;
  RunOutputLines lines;
  RunOutputPattern readyLine{kServerReadyLine};
  /// The wait for the process's exit. It holds this readiness and settles it once the
  /// process exits, whoever still waits; made with the backend.
  std::optional<platform::TaskSet> exitWatch;

  bool open() const { return !ready.isReady(); }
  void complete() {
    if (open()) ready.set();
  }
  void fail(std::exception_ptr error) {
    if (open()) ready.fail(std::move(error));
  }

  void inspect(const std::string& chunk) override {
    if (!open()) return;
    for (const auto& line : lines.add(chunk)) {
      if (readyLine.match(withoutAnsi(line))) {
        complete();
        lines = {};
        return;
      }
    }
    lines.trimPending(kServerPendingLimit);
  }
};

namespace {

awaitable<void> failWhenExitedFirst(awaitable<int> exitCode, std::shared_ptr<ServerpodObservedBackend::Readiness> readiness) {
  try {
    const int code = co_await std::move(exitCode);
    readiness->fail(std::make_exception_ptr(
        platform::StateError("서버가 준비되기 전에 종료되었습니다 (코드 " + std::to_string(code) + ")")));
  } catch (...) {
    readiness->fail(std::current_exception());
  }
}

void cancelStart(ServerpodObservedBackend::Readiness& readiness) {
  readiness.fail(std::make_exception_ptr(platform::StateError("서버 시작이 취소되었습니다")));
}

}  // namespace

ServerpodObservedBackend::ServerpodObservedBackend(boost::asio::any_io_executor executor,
                                                   std::unique_ptr<TarvikTerminalBackend> inner)
    : ServerpodObservedBackend(std::move(executor), std::move(inner), std::make_shared<Readiness>()) {}

ServerpodObservedBackend::ServerpodObservedBackend(boost::asio::any_io_executor executor,
                                                   std::unique_ptr<TarvikTerminalBackend> inner,
                                                   std::shared_ptr<Readiness> readiness)
    : ObservedTerminalBackend(executor, std::move(inner), readiness), readiness_(std::move(readiness)) {
  readiness_->exitWatch.emplace(executor, "tarvik.run");
  readiness_->exitWatch->spawn(failWhenExitedFirst(this->inner().exitCode(), readiness_));
}

platform::SharedResult<void> ServerpodObservedBackend::ready() const { return readiness_->ready; }

awaitable<void> ServerpodObservedBackend::terminate(platform::Duration grace) {
  cancelStart(*readiness_);
  return ObservedTerminalBackend::terminate(grace);
}

awaitable<void> ServerpodObservedBackend::dispose() {
  cancelStart(*readiness_);
  return ObservedTerminalBackend::dispose();
}

}  // namespace tarvik
