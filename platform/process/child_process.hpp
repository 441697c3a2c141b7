#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace tarvik::platform {

/// Environment variables in the order the child sees them; names are unique.
using EnvironmentEntries = std::vector<std::pair<std::string, std::string>>;

/// What to start. The child gets exactly `environment` (nothing of ours is added), the
/// three standard streams as pipes and no other descriptor of ours than
/// `inheritedDescriptors`, default signal dispositions, and a process group of its own.
struct SpawnOptions {
  /// A path (it contains "/"), or a name looked up on the PATH of `environment`, never
  /// on ours; without a PATH there a bare name is not found.
  std::string program;
  std::vector<std::string> arguments;
  /// Our own working directory when absent.
  std::optional<std::string> workingDirectory;
  EnvironmentEntries environment;
  /// Descriptors of ours that the child gets as 3, 4, ... in this order (such as the two
  /// ends of a pipe a browser is driven through). They stay open here too.
  std::vector<int> inheritedDescriptors = {};
  /// Starts the child in a session of its own (it leads it and its process group), so it
  /// has no controlling terminal: a program that would prompt on the terminal fails at once.
  bool newSession = false;
};

/// The full path that `program` names for a child with `environment`: the program as
/// given when it contains "/", else the first executable regular file in the entries of
/// that PATH (empty entries are skipped).
std::optional<std::string> findExecutable(std::string_view program, const EnvironmentEntries& environment);

/// What an exec call needs for a child: the resolved program path, and the argument and
/// environment texts with NUL-terminated pointer arrays over them. Holds pointers into
/// itself, so it is neither copied nor moved.
class ExecImage {
 public:
  /// Throws `std::system_error` (ENOENT) when `program` is not found on the child's PATH.
  ExecImage(const std::string& program, const std::vector<std::string>& arguments,
            const EnvironmentEntries& environment);
  ExecImage(const ExecImage&) = delete;
  ExecImage& operator=(const ExecImage&) = delete;

  const char* path() const { return path_.c_str(); }
  char* const* argv() const { return argvPointers_.data(); }
  char* const* envp() const { return envpPointers_.data(); }

 private:
  std::string path_;
  std::vector<std::string> argv_;
  std::vector<std::string> envp_;
  std::vector<char*> argvPointers_;
  std::vector<char*> envpPointers_;
};

/// The program to start was not found on the child's PATH (or its path names no
/// executable file). A `std::system_error` with `ENOENT`, as every other start failure.
class ProgramNotFound : public std::system_error {
 public:
  explicit ProgramNotFound(std::string program);
  const std::string& program() const { return program_; }

 private:
  std::string program_;
};

/// The time limit of a run passed; the child's process group was killed.
class ProcessTimeout : public std::runtime_error {
 public:
  explicit ProcessTimeout(const std::string& program)
      : std::runtime_error("ProcessTimeout: " + program + " did not finish in time") {}
};

/// Both output streams read to their end and the exit code.
struct ProcessOutput {
  int exitCode = 0;
  std::string standardOutput;
  std::string standardError;
  bool operator==(const ProcessOutput&) const = default;
};

/// A started child process on the event loop. Its exit is watched through a pidfd, so
/// the child is always reaped. Destroying the object while the child runs kills the
/// child's process group. Each stream is read by one coroutine at a time.
class ChildProcess {
 public:
  /// Starts the child at once; throws `std::system_error` with the operating system's
  /// error when it cannot be started (ENOENT for a program that is not found).
  static std::unique_ptr<ChildProcess> spawn(const boost::asio::any_io_executor& executor,
                                             const SpawnOptions& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int pid() const;
  /// The program as it was asked for.
  const std::string& program() const;

  /// The next chunk of standard output or standard error; nothing at the end.
  awaitable<std::optional<std::string>> readStdout();
  awaitable<std::optional<std::string>> readStderr();

  /// Writes all of `bytes` to standard input. Throws `StateError` "stdio is not
  /// connected" after `closeStdin`.
  awaitable<void> writeStdin(std::string bytes);
  void closeStdin();

  /// The exit code: the status the child exited with, or minus the number of the signal
  /// that ended it.
  awaitable<int> wait();
  std::optional<int> exitCode() const;

  /// Sends `signal` to the child's process group (so its descendants get it too); false
  /// when the child has already exited or the signal could not be sent.
  bool signalGroup(int signal);

  struct State;

 private:
  explicit ChildProcess(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

/// Reads both output streams to their end and waits for the exit. When `timeout` passes
/// first, or the awaiting operation is cancelled, the child's process group is killed;
/// a time-out then throws `ProcessTimeout`.
awaitable<ProcessOutput> collectOutput(ChildProcess& child, std::optional<Duration> timeout = std::nullopt);

/// Ignores SIGPIPE in this process (once), so that writing to a child that has gone
/// fails with EPIPE instead of ending us. Spawning calls it.
void ignoreBrokenPipeSignal();

}  // namespace tarvik::platform
