#pragma once

// Builders the phone and the wide layout of the base app mock share.

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include "engine/painting/color.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik::base_preview {

struct TextLook {
  std::optional<engine::Color> color{};
  std::optional<double> height{};
  std::optional<double> tracking{};  ///< letter spacing in logical pixels
  std::optional<int> weight{};
};

/// Pretendard at `size`: ink, line height 1.5, letter spacing −1 % of the size and weight
/// 400 unless `look` says otherwise.
engine::TextStyle textStyle(double size, const TextLook& look = {});
/// The same as a design-token text style, for the kit's style records.
CoreTextStyle coreTextStyle(double size, const TextLook& look = {});
engine::WidgetRef text(std::string text, double size, const TextLook& look = {});

inline CoreColor core(engine::Color color) { return CoreColor(color.value); }

struct ButtonLook {
  double height = 48;
  bool primary = true;
  double radius = 14;
  double labelSize = 16;
  /// A 1-wide outline border on the outline look; the phone buttons keep the kit's.
  bool outlineBorder = false;
  engine::Key key{};
};

/// The kit's medium rectangular button, primary (brand blue, white label) or outline
/// (white, ink label); disabled without `action`.
engine::WidgetRef button(std::string label, std::function<void()> action, const ButtonLook& look = {});

/// A tonal label badge 20 high with corners 4 and a size-11 label.
engine::WidgetRef badge(std::string label, engine::Color background, engine::Color foreground, bool success);

}  // namespace tarvik::base_preview
