#pragma once

#include "app/terminal/flutter_reload_event.hpp"
#include "app/terminal/run_output_lines.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// Reads the progress of hot reloads and restarts from a run's console output. A start is
/// reported as soon as its line is printed, even before its line break; a success line
/// finishes an attempt even when no start was seen.
class FlutterReloadOutputParser {
 public:
  FlutterReloadOutputParser();
  /// The events `chunk` completed, in order.
  std::vector<FlutterReloadEvent> add(std::string_view chunk);

 private:
  void handleLine(const std::string& raw, std::vector<FlutterReloadEvent>& events);
  void start(FlutterReloadKind kind, std::vector<FlutterReloadEvent>& events);
  void finish(FlutterReloadEvent event, std::vector<FlutterReloadEvent>& events);

  RunOutputLines lines_;
  bool startedOnPartial_ = false;
  std::optional<FlutterReloadKind> current_;
  std::optional<std::string> failureLocation_;
  RunOutputPattern startPattern_;
  RunOutputPattern applicationDone_;
  RunOutputPattern librariesDone_;
  RunOutputPattern compileError_;
  RunOutputPattern statusLine_;
};

/// `line` replayed as a terminal would show it after its backspaces (U+0008).
std::string applyBackspaces(std::string_view line);

}  // namespace tarvik
