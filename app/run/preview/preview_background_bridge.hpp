#pragma once

#include "app/run/preview/preview_script_runner.hpp"

#include "engine/painting/color.hpp"
#include "platform/async/awaitable_fwd.hpp"

#include <optional>
#include <string_view>

namespace tarvik {

/// Reads the previewed page's opaque background colour, so the device frame around it
/// can match.
class PreviewBackgroundBridge {
 public:
  explicit PreviewBackgroundBridge(PreviewScriptRunner runScript) : runScript_(std::move(runScript)) {}

  /// The page's background, or none when it has no opaque one to tell.
  awaitable<std::optional<engine::Color>> read();

  /// A background script's JSON result as an opaque colour: a string holding "#RRGGBB",
  /// "rgb(r, g, b)" or "rgba(r, g, b, 1)" (a string whose text is itself a JSON string is
  /// decoded again). Anything else, including any transparency, gives none.
  static std::optional<engine::Color> parse(std::string_view scriptResult);

 private:
  PreviewScriptRunner runScript_;
};

}  // namespace tarvik
