#pragma once

#include "app/toolchain/launched_process.hpp"
#include "app/toolchain/process_launch_request.hpp"
#include "app/toolchain/pty_handle.hpp"
#include "platform/async/awaitable.hpp"

#include <memory>

namespace tarvik {

/// The one way the application starts a child process.
class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  /// Starts, waits for the exit and returns both output streams decoded as strict UTF-8.
  /// No time limit of its own: cancelling the awaiting operation kills the child.
  virtual awaitable<ProcessRunResult> run(ProcessLaunchRequest request) = 0;
  virtual awaitable<std::unique_ptr<LaunchedProcess>> start(ProcessLaunchRequest request) = 0;
  virtual awaitable<std::unique_ptr<PtyHandle>> startPty(PtyLaunchRequest request) = 0;
};

}  // namespace tarvik
