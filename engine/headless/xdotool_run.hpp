#pragma once

#include "engine/foundation/geometry.hpp"

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::engine {

class Element;

/// One run of xdotool (at `program`) with `arguments`, on the display DISPLAY names; window
/// tests poll it from their event loop so that the window keeps answering the X events
/// xdotool sends. A run still going when the object dies is killed.
class XdotoolRun {
 public:
  XdotoolRun(const std::string& program, std::vector<std::string> arguments);
  ~XdotoolRun();
  XdotoolRun(const XdotoolRun&) = delete;
  XdotoolRun& operator=(const XdotoolRun&) = delete;

  /// Its exit status once it ended (127 when it could not start), none while it runs.
  std::optional<int> status();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

/// Runs xdotool with `arguments`, then `runUntil` (the test's frame loop, false when it
/// gave up) until the run ended and then until `done` holds. None when all went so; else
/// why not, for the test to report.
std::optional<std::string> driveXdotool(const std::string& program, std::vector<std::string> arguments,
                                        const std::function<bool(const std::function<bool()>&)>& runUntil,
                                        const std::function<bool()>& done);

/// Where a window test points to reach the view keyed `key` (a value key) under `root`:
/// the centre of its box in window coordinates, none while it is not laid out.
std::optional<Offset> centreOfKeyed(Element* root, std::string_view key);

}  // namespace tarvik::engine
