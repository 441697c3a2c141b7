#pragma once

#include "app/toolchain/process_launch_request.hpp"
#include "app/toolchain/sandbox_profile.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

class ProcessLauncher;

/// A child that did not end within its time limit; it was killed.
class CliTimeoutException : public std::runtime_error {
 public:
  CliTimeoutException(const std::string& executable, platform::Duration limit);
  platform::Duration duration() const { return duration_; }

 private:
  platform::Duration duration_;
};

/// A child whose output `CliRunner::bytes` refused: a non-zero exit or too much output.
/// `what()` is the message alone.
class CliProcessException : public std::runtime_error {
 public:
  CliProcessException(std::string executable, std::vector<std::string> arguments, const std::string& message);
  const std::string& executable() const { return executable_; }
  const std::vector<std::string>& arguments() const { return arguments_; }

 private:
  std::string executable_;
  std::vector<std::string> arguments_;
};

/// How `CliRunner::run` starts and waits for one child.
struct CliRunOptions {
  std::optional<std::string> workingDirectory{};
  platform::Duration timeout = std::chrono::seconds(20);
  /// Every decoded chunk of either stream as it arrives, also past the cap.
  std::function<void(std::string_view)> onOutput{};
};

/// Runs short, non-interactive command-line tools as plain user processes (no proxy, no
/// terminal), each with a time limit and a cap on the output kept. Holds no state between
/// calls, so one runner may serve overlapping calls.
class CliRunner {
 public:
  static constexpr std::size_t kTextLimit = 1'048'576;  // UTF-16 code units per stream
  static constexpr std::size_t kByteLimit = 67'108'864;
  static constexpr platform::Duration kRunTimeout = std::chrono::seconds(20);
  static constexpr platform::Duration kBytesTimeout = std::chrono::seconds(30);
  static constexpr platform::Duration kWhichTimeout = std::chrono::seconds(10);

  /// The PATH that children get, for finding executables by name on Linux.
  using SearchPath = std::function<std::string()>;

  using RunOptions = CliRunOptions;

  /// `searchPath` defaults to the launcher's child PATH when the launcher is the
  /// application's, else to our own PATH.
  CliRunner(ProcessLauncher& launcher, platform::Clock& clock,
            DesktopPlatform platform = DesktopPlatform::linuxDesktop, SearchPath searchPath = {});

  /// Runs to the end and returns the exit code with both texts (UTF-8, malformed bytes as
  /// U+FFFD, each cut to `kTextLimit` code units). A non-zero exit is returned, not thrown;
  /// a time-out kills the child's process group and throws `CliTimeoutException`.
  awaitable<ProcessRunResult> run(std::string executable, std::vector<std::string> arguments,
                                  RunOptions options = {});
  /// The whole standard output as bytes; throws `CliProcessException` on a non-zero exit
  /// or more than `kByteLimit` bytes.
  awaitable<std::string> bytes(std::string executable, std::vector<std::string> arguments);
  /// The full path of the executable `name` denotes, or nothing. Never throws.
  awaitable<std::optional<std::string>> which(std::string name);

  /// Linux lookup: the first absolute entry of `path` holding an executable regular file
  /// called `name`.
  static std::optional<std::string> findOnPath(std::string_view name, std::string_view path);
  /// The first trimmed, non-empty line of `where`'s output.
  static std::optional<std::string> firstWhereLine(std::string_view output);

 private:
  ProcessLauncher& launcher_;
  platform::Clock& clock_;
  DesktopPlatform platform_;
  SearchPath searchPath_;
};

}  // namespace tarvik
