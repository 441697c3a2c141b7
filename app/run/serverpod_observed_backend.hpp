#pragma once

#include "app/run/observed_terminal_backend.hpp"
#include "platform/async/shared_result.hpp"

#include <memory>

namespace tarvik {

/// The terminal backend of a Serverpod stack run: `ready` completes when the server
/// prints its ready line ("Server running." alone on a line), and fails when the process
/// ends first, its exit cannot be awaited, or the run is terminated or disposed. The
/// terminal gets the output unchanged. Owns the inner backend.
class ServerpodObservedBackend final : public ObservedTerminalBackend {
 public:
  ServerpodObservedBackend(boost::asio::any_io_executor executor, std::unique_ptr<TarvikTerminalBackend> inner);

  /// Settled at most once. A failure nobody awaits is not reported anywhere.
  platform::SharedResult<void> ready() const;

  /// Fails `ready` with "서버 시작이 취소되었습니다" (when still open), then terminates.
  awaitable<void> terminate(platform::Duration grace) override;
  /// Fails `ready` as `terminate` does, then disposes the inner backend.
  awaitable<void> dispose() override;

  struct Readiness;

 private:
  ServerpodObservedBackend(boost::asio::any_io_executor executor, std::unique_ptr<TarvikTerminalBackend> inner,
                           std::shared_ptr<Readiness> readiness);
  std::shared_ptr<Readiness> readiness_;
};

}  // namespace tarvik
