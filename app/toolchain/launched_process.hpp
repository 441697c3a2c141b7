#pragma once

#include "platform/async/awaitable.hpp"

#include <optional>
#include <string>

namespace tarvik {

/// A started child with its standard streams, owned by whoever started it: it must read
/// the output, await the exit and kill the child when it no longer wants it.
class LaunchedProcess {
 public:
  virtual ~LaunchedProcess() = default;

  /// Writes bytes to standard input; a closed input fails with the state error "stdio is
  /// not connected".
  virtual awaitable<void> writeStdin(std::string bytes) = 0;
  virtual void closeStdin() = 0;
  /// The next chunk of standard output or standard error; nothing at the end.
  virtual awaitable<std::optional<std::string>> readStdout() = 0;
  virtual awaitable<std::optional<std::string>> readStderr() = 0;
  /// Completes when the child ends: its exit status, or minus the signal that ended it.
  virtual awaitable<int> exitCode() = 0;
  virtual int pid() const = 0;
  /// Sends the default termination signal to the child's process group; whether it was
  /// sent.
  virtual bool kill() = 0;
};

}  // namespace tarvik
