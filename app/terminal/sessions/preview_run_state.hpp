#pragma once

#include "app/terminal/flutter_reload_event.hpp"

#include <optional>
#include <string>
#include <variant>

namespace tarvik {

struct PreviewIdle {
  bool operator==(const PreviewIdle&) const = default;
};
struct PreviewWaiting {
  bool operator==(const PreviewWaiting&) const = default;
};
struct PreviewShowing {
  std::string url;
  /// The debug service's address. It carries the service's secret: never log it as is.
  std::optional<std::string> vmService{};
  int refreshCount = 0;
  std::optional<FlutterReloadEvent> lastReload{};
  bool operator==(const PreviewShowing&) const = default;
};
struct PreviewFailed {
  std::string reason;
  bool operator==(const PreviewFailed&) const = default;
};
struct PreviewEnded {
  std::optional<int> exitCode{};
  bool operator==(const PreviewEnded&) const = default;
};

/// Where the preview of one run id stands.
using PreviewRunState = std::variant<PreviewIdle, PreviewWaiting, PreviewShowing, PreviewFailed, PreviewEnded>;

/// The short word shown beside the address ("표시 중").
std::string previewLabelOf(const PreviewRunState& state);
/// The sentence shown to the user; the address itself while showing.
std::string previewMessageOf(const PreviewRunState& state);
/// For logs: the debug-service address only ever appears masked.
std::string toString(const PreviewRunState& state);

}  // namespace tarvik
