#pragma once

#include "app/toolchain/pty_handle.hpp"
#include "platform/async/clock.hpp"

#include <memory>

namespace tarvik {

/// Starts pseudo-terminal children for the launcher on this machine (forkpty) and hands
/// them out as `ManagedPtyHandle`s. Termination hangs up the child's process group and
/// kills it after the grace, timed by `clock`.
class DesktopPtySpawner final : public PtySpawner {
 public:
  DesktopPtySpawner(boost::asio::any_io_executor executor, platform::Clock& clock)
      : executor_(std::move(executor)), clock_(clock) {}

  std::unique_ptr<PtyHandle> spawnPty(const ResolvedPtyLaunch& launch) override;

 private:
  boost::asio::any_io_executor executor_;
  platform::Clock& clock_;
};

}  // namespace tarvik
