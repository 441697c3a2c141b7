#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/process/child_process.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::platform {

/// What to start in a pseudo-terminal. As for `SpawnOptions`: exactly `environment`,
/// the program looked up on that environment's PATH, no descriptor of ours beyond the
/// terminal, default signal dispositions.
struct PtySpawnOptions {
  std::string program;
  std::vector<std::string> arguments;
  std::optional<std::string> workingDirectory;
  EnvironmentEntries environment;
  int rows = 24;
  int columns = 80;
};

/// A child in a new session on a pseudo-terminal of ours (forkpty): it leads its own
/// session and process group, so a signal to the group reaches everything it started in
/// the foreground. Destroying the object while the child runs kills that group.
class PtyProcess {
 public:
  /// Starts the child at once; throws `std::system_error` when it cannot start (also
  /// when the program cannot be executed or the working directory entered).
  static std::unique_ptr<PtyProcess> spawn(const boost::asio::any_io_executor& executor,
                                           const PtySpawnOptions& options);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  int pid() const;
  /// The next chunk the child wrote to the terminal; nothing once the terminal closed.
  awaitable<std::optional<std::string>> read();
  /// Queues `bytes` for the terminal, in call order.
  void write(std::string bytes);
  /// Sets the terminal's size (the child gets SIGWINCH); false when it could not.
  bool resize(int rows, int columns);
  /// The exit status, or minus the signal that ended the child.
  awaitable<int> wait();
  std::optional<int> exitCode() const;
  /// Sends `signal` to the child's process group; false once the child exited.
  bool signalGroup(int signal);

  struct State;

 private:
  explicit PtyProcess(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace tarvik::platform
