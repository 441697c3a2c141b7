#include "app/design/core/layout/core_breakpoint.hpp"

namespace tarvik {

namespace {

constexpr std::array<double, 6> kMinWidths{0, 640, 768, 1024, 1280, 1536};

}  // namespace

double minWidth(CoreBreakpoint breakpoint) {
  return kMinWidths[static_cast<std::size_t>(breakpoint)];
}

CoreBreakpoint breakpointForWidth(double width) {
  auto found = CoreBreakpoint::xs;
  for (const auto breakpoint : platform::enumValues<CoreBreakpoint>()) {
    // A NaN width compares false everywhere and so stays at xs.
    if (minWidth(breakpoint) <= width) found = breakpoint;
  }
  return found;
}

CoreBreakpointTier toTier(CoreBreakpoint breakpoint) {
  if (minWidth(breakpoint) >= minWidth(CoreBreakpoint::lg)) return CoreBreakpointTier::desktop;
  if (minWidth(breakpoint) >= minWidth(CoreBreakpoint::md)) return CoreBreakpointTier::tablet;
  return CoreBreakpointTier::mobile;
}

}  // namespace tarvik
