#pragma once

#include "engine/services/drop_event.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarvik::platform {
class Clock;
class EventLoop;
}  // namespace tarvik::platform

namespace tarvik::engine {

struct XdndTargetLimits {
  /// The longest pause in the transfer of dropped data before the drop is given up.
  std::chrono::milliseconds transferTimeout{5000};
  /// The most bytes of dropped data taken; a larger transfer is given up.
  std::size_t maxTransferBytes = std::size_t(16) << 20;
};

/// Takes drags of files ("text/uri-list" of "file:" URIs) and UTF-8 text from other
/// programs over one X11 window, on a display connection of its own watched by the event
/// loop.
///
/// The window's XdndProxy names a hidden window of this connection, so sources send every
/// drag message there and the window system library that owns the window (SDL) never sees
/// them: each source gets one answer. Positions reach `sink` in logical pixels of the
/// window's client area; the drag enters at its first position, moves, and either leaves
/// or is dropped with the items read at the drop. Drags that carry neither files nor text
/// are refused and never reported. A drop whose data cannot be read, is larger than the
/// limit, stalls or yields no item ends the drag as a leave.
class XdndTarget {
 public:
  using Sink = std::function<void(const DropEvent&)>;

  /// Null (with the reason logged) when the display cannot be opened or has no such
  /// window. `logicalPerPixel` gives the current scale from window pixels to logical
  /// pixels.
  static std::unique_ptr<XdndTarget> open(platform::EventLoop& loop, platform::Clock& clock,
                                          const std::string& displayName, std::uint64_t window,
                                          std::function<double()> logicalPerPixel, Sink sink,
                                          XdndTargetLimits limits = {});
  ~XdndTarget();
  XdndTarget(const XdndTarget&) = delete;
  XdndTarget& operator=(const XdndTarget&) = delete;

 private:
  class Impl;
  explicit XdndTarget(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvik::engine
