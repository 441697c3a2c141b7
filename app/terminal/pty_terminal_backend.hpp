#pragma once

#include "app/terminal/tarvik_terminal_backend.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "app/toolchain/pty_handle.hpp"
#include "platform/async/task_set.hpp"

#include <memory>
#include <optional>

namespace tarvik {

/// A terminal backend over a child in a pseudo-terminal started by the launcher.
class PtyTerminalBackend final : public TarvikTerminalBackend {
 public:
  PtyTerminalBackend(std::unique_ptr<PtyHandle> handle, boost::asio::any_io_executor executor, platform::Clock& clock);
  ~PtyTerminalBackend() override;

  /// Starts `request` through the launcher; its errors pass unchanged.
  static awaitable<std::unique_ptr<PtyTerminalBackend>> start(ProcessLauncher& launcher, PtyLaunchRequest request,
                                                              platform::Clock& clock);

  /// The output decoded as UTF-8 across chunk boundaries, malformed bytes replaced.
  platform::Stream<std::string> output() override;
  /// Nothing after `dispose`.
  void write(const std::string& text) override;
  /// False when disposed or when either value is below 1.
  bool resize(int columns, int rows) override;
  awaitable<int> exitCode() override { return handle_->exitCode(); }
  int pid() const override { return handle_->pid(); }
  /// Terminates the handle with `grace`, then waits for the exit at most 2 s more.
  awaitable<void> terminate(platform::Duration grace) override;
  /// Once: marks the backend disposed and terminates the child with the default grace.
  awaitable<void> dispose() override;

  bool disposed() const { return disposed_; }

 private:
  std::unique_ptr<PtyHandle> handle_;
  boost::asio::any_io_executor executor_;
  platform::Clock& clock_;
  bool disposed_ = false;
  std::optional<platform::Stream<std::string>> decoded_;
  // The decoding task ends with the backend: left waiting on a stream that nobody closes,
  // it would outlive the loop.
  platform::TaskSet tasks_;
};

}  // namespace tarvik
