#pragma once

#include "app/toolchain/process_launcher.hpp"
#include "platform/async/shared_result.hpp"

#include <signal.h>

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tarvik::testing {

/// A child in a pseudo-terminal whose output and exit the test feeds.
class FakePty final : public PtyHandle {
 public:
  explicit FakePty(std::vector<platform::Duration>& graces) : graces(graces) {}
  platform::Stream<std::string> output() override { return out; }
  void write(std::string bytes) override { written += bytes; }
  void resize(int, int) override {}
  int pid() const override { return 4242; }
  awaitable<int> exitCode() override { return waitFor(exit); }
  awaitable<void> terminate(platform::Duration grace) override {
    graces.push_back(grace);
    if (!exit.isReady()) exit.set(-SIGHUP);
    out.close();  // the terminal closes with its child
    co_return;
  }
  using PtyHandle::terminate;
  static awaitable<int> waitFor(platform::SharedResult<int> r) { co_return co_await r.get(); }

  platform::Stream<std::string> out;
  platform::SharedResult<int> exit;
  std::string written;
  /// Outlives the child, which its session frees once disposed.
  std::vector<platform::Duration>& graces;
};

/// Starts a `FakePty` for every terminal and records the requests.
class FakeLauncher final : public ProcessLauncher {
 public:
  awaitable<ProcessRunResult> run(ProcessLaunchRequest) override { throw std::logic_error("not used"); }
  awaitable<std::unique_ptr<LaunchedProcess>> start(ProcessLaunchRequest) override {
    throw std::logic_error("not used");
  }
  awaitable<std::unique_ptr<PtyHandle>> startPty(PtyLaunchRequest request) override {
    requests.push_back(request);
    if (error) std::rethrow_exception(error);
    if (gate) co_await std::exchange(gate, std::nullopt)->get();
    graces.emplace_back();
    auto pty = std::make_unique<FakePty>(graces.back());
    children.push_back(pty.get());
    co_return pty;
  }
  std::vector<PtyLaunchRequest> requests;
  std::vector<FakePty*> children;
  std::deque<std::vector<platform::Duration>> graces;
  std::exception_ptr error;
  /// When set, the next child starts only once it is.
  std::optional<platform::SharedResult<void>> gate;
};

}  // namespace tarvik::testing
