#pragma once

#include "app/settings/agent_launch_profile.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace tarvik {

class ProcessLauncher;

/// The agent's command line did not exit within the probe's time limit; it was killed.
class AgentCliProbeTimeout : public std::runtime_error {
 public:
  AgentCliProbeTimeout();
};

/// Checks that an agent's command line starts: runs it with "--version" and reports what
/// it printed. Changes no stored data.
class AgentCliProbe {
 public:
  static constexpr std::size_t kOutputLimit = 2048;
  static constexpr std::chrono::seconds kTimeLimit{10};

  /// `launcher` must outlive the probe.
  explicit AgentCliProbe(ProcessLauncher& launcher, platform::Duration timeLimit = kTimeLimit)
      : launcher_(&launcher), timeLimit_(timeLimit) {}

  /// The tool's combined output, at most `kOutputLimit` UTF-16 code units in the order it
  /// arrived, trimmed; "CLI 실행 확인됨" when it printed nothing. A start failure passes
  /// through; a child without both output streams fails with the state error "stdio is
  /// not connected"; a non-zero exit fails with `StateError` naming the code; no exit
  /// within the time limit kills the child and fails with `AgentCliProbeTimeout`.
  awaitable<std::string> check(AgentLaunchProfile profile) const;

 private:
  ProcessLauncher* launcher_;
  platform::Duration timeLimit_;
};

}  // namespace tarvik
