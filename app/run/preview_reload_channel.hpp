#pragma once

#include "app/terminal/flutter_reload_event.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// Asks a running Flutter tool for a hot reload (SIGUSR1) or restart (SIGUSR2) through
/// the process id it wrote into a pid file.
class PreviewReloadChannel {
 public:
  /// Sends `signal` to `pid`; whether it was delivered.
  using Signaller = std::function<bool(int pid, int signal)>;
  /// The file's text, or nothing when it cannot be read.
  using FileReader = std::function<std::optional<std::string>(const std::filesystem::path&)>;

  PreviewReloadChannel(std::filesystem::path pidFile, Signaller signal, FileReader read);

  /// A channel for the run `runId` whose process group is `processGroup`. Its pid file is
  /// created empty, exclusively and readable only by us, in a folder of ours under the
  /// private runtime folder (XDG_RUNTIME_DIR); it is only ever read without following a
  /// link, and only processes of `processGroup` are signalled. Throws `StateError` when
  /// there is no private runtime folder, and the system's error when the file cannot be
  /// created.
  static PreviewReloadChannel forRun(std::string_view runId, int processGroup);

  /// Signals the process named by the pid file; false when the file holds no process id
  /// above 1 or the signal was not delivered.
  bool send(FlutterReloadKind kind) const;

  const std::filesystem::path& pidFile() const { return pidFile_; }

 private:
  std::filesystem::path pidFile_;
  Signaller signal_;
  FileReader read_;
};

}  // namespace tarvik
