#pragma once

#include "app/toolchain/pty_handle.hpp"
#include "platform/async/shared_result.hpp"

#include <memory>
#include <optional>

namespace tarvik {

/// The handle the launcher hands out: it knows when the child has exited and makes
/// termination single-flight, so concurrent terminate and dispose calls share one
/// hang-up/kill sequence.
class ManagedPtyHandle final : public PtyHandle {
 public:
  ManagedPtyHandle(std::unique_ptr<PtyHandle> inner, boost::asio::any_io_executor executor);

  platform::Stream<std::string> output() override { return inner_->output(); }
  void write(std::string bytes) override { inner_->write(std::move(bytes)); }
  void resize(int rows, int columns) override { inner_->resize(rows, columns); }
  int pid() const override { return inner_->pid(); }
  awaitable<int> exitCode() override;
  /// The first call starts the termination (nothing when the child already exited);
  /// later calls wait for that one and their grace is ignored.
  awaitable<void> terminate(platform::Duration grace) override;
  using PtyHandle::terminate;

  bool exited() const;

 private:
  std::unique_ptr<PtyHandle> inner_;
  boost::asio::any_io_executor executor_;
  struct Exit;
  std::shared_ptr<Exit> exit_;
  std::optional<platform::SharedResult<void>> termination_;
};

}  // namespace tarvik
