#pragma once

#include "app/terminal/tarvik_terminal_backend.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <memory>
#include <optional>

namespace tarvik {

/// Looks at each output chunk of a run before the terminal gets it. Shared with the
/// coroutine that maps the output, which may outlive the backend.
class RunOutputInspector {
 public:
  virtual ~RunOutputInspector() = default;
  virtual void inspect(const std::string& chunk) = 0;
};

/// A terminal backend that passes everything to an inner one and shows each output chunk
/// to an inspector on the way: the terminal gets the text byte for byte as the inner
/// backend gave it.
class ObservedTerminalBackend : public TarvikTerminalBackend {
 public:
  ObservedTerminalBackend(boost::asio::any_io_executor executor, std::unique_ptr<TarvikTerminalBackend> inner,
                          std::shared_ptr<RunOutputInspector> inspector);

  /// The inner output, each chunk inspected before it is handed on. One listener.
  platform::Stream<std::string> output() override;
  void write(const std::string& text) override { inner_->write(text); }
  bool resize(int columns, int rows) override { return inner_->resize(columns, rows); }
  awaitable<int> exitCode() override { return inner_->exitCode(); }
  int pid() const override { return inner_->pid(); }
  awaitable<void> terminate(platform::Duration grace) override { return inner_->terminate(grace); }
  awaitable<void> dispose() override { return inner_->dispose(); }

 protected:
  TarvikTerminalBackend& inner() { return *inner_; }
  const boost::asio::any_io_executor& executor() const { return executor_; }

 private:
  boost::asio::any_io_executor executor_;
  std::unique_ptr<TarvikTerminalBackend> inner_;
  std::shared_ptr<RunOutputInspector> inspector_;
  struct Observed;
  std::shared_ptr<Observed> observed_;
};

}  // namespace tarvik
