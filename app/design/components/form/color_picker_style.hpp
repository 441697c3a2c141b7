#pragma once

#include "app/design/core/styles/core_color_picker_style.hpp"
#include "app/design/core/styles/core_text_field_style.hpp"

#include "engine/painting/color.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::kit {

/// The colour picker's trigger, panel and panes, resolved once per build. Lengths are
/// already multiplied by the theme's scaling (except `areaRadius`).
struct ResolvedColorPicker {
  double triggerSwatchSize = 0;
  double triggerInputWidth = 0;
  double panelWidth = 0;
  double panelGap = 0;
  double hueTrackHeight = 0;
  double inputsGap = 0;
  double recentSwatchSize = 0;
  double recentGap = 0;
  engine::BorderRadius triggerSwatchRadius{};
  engine::BorderRadius hueTrackRadius{};
  engine::BorderRadius recentSwatchRadius{};
  engine::BorderRadius areaRadius{};
  double handleSize = 0;
  engine::Color areaHandleBorderColor{};
  engine::Color hueHandleBorderColor{};
  double areaHandleBorderWidth = 0;
  double hueHandleBorderWidth = 0;
  std::vector<engine::BoxShadow> handleShadows{};
  double dashLength = 0;
  double dashGap = 0;
  engine::Color swatchBorderColor{};
  double swatchBorderWidth = 0;
  engine::Color recentSelectedBorderColor{};
  double recentBorderWidth = 0;
  double recentSelectedBorderWidth = 0;
  CoreTextFieldStyle inputStyle{};
  engine::TextStyle channelLabelStyle{};
  engine::Color triggerFill{};
  engine::Color triggerBorderColor{};
  double triggerBorderWidth = 0;
  engine::BorderRadius triggerRadius{};
  engine::EdgeInsets triggerPadding{};  ///< directional: start and end
  double triggerGap = 0;
  double triggerMinWidth = 0;
  engine::TextStyle hexTextStyle{};
  engine::TextStyle placeholderStyle{};
  engine::TextStyle recentTitleStyle{};
};

/// Resolves the picker at `context` from the kit theme and the picker's own `style` (only
/// its hex field width and trigger minimum width take effect).
ResolvedColorPicker resolveColorPicker(engine::BuildContext& context, const std::optional<CoreColorPickerStyle>& style);

namespace color_picker_detail {

/// "#RRGGBB" of a colour's red, green and blue; the alpha is dropped.
std::string toolkitColorToHex(engine::Color color);
/// The opaque colour of a hex text; text that is not a hex colour reads as black.
engine::Color hexToToolkitColor(std::string_view hex);
/// What the picker's hex inputs make of typed text: "#" prefixed when missing, then the
/// upper-case "#RRGGBB" when that is a hex colour, else none.
std::optional<std::string> parseTypedHex(std::string_view text);

}  // namespace color_picker_detail

}  // namespace tarvik::kit
