#pragma once

#include "app/design/core/styles/core_clickable_style.hpp"
#include "app/design/core/styles/core_icon_style.hpp"
#include "app/design/core/styles/core_text_field_style.hpp"
#include "app/design/core/styles/core_tree_style.hpp"

#include "engine/painting/color.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <optional>

namespace tarvik::kit {

/// A tree's look, resolved once per build.
struct ResolvedTree {
  double indent = 18;
  engine::EdgeInsets rowPadding{};
  double rowHeight = 28;  ///< minimum
  double rowGap = 0;
  engine::BorderRadius radius{};
  CoreIconStyle branchIconStyle{};
  CoreIconStyle leafIconStyle{};
  platform::Duration duration{};
  engine::Color selectedColor{};
  engine::Color dropHighlightColor{};
  engine::Color dropLineColor{};
  std::optional<engine::Color> hoverColor{};  ///< none: rows do not track the mouse
  engine::TextStyle labelStyle{};
  engine::TextStyle selectedLabelStyle{};
  CoreIconStyle chevronIconStyle{};
  double chevronSlotWidth = 12;
  double gap = 6;
  CoreClickableStyle clickableStyle{};
  CoreTextFieldStyle renameFieldStyle{};
  engine::Color surfaceColor{};
  engine::Color shadowColor{};
};

/// Resolves a tree at `context`: `style` over the kit's values (18 of indent, rows at least
/// 28 high with 6 on each side, "surface-container-high" selection, no hover fill, "code-sm"
/// labels).
ResolvedTree resolveTree(engine::BuildContext& context, const std::optional<CoreTreeStyle>& style);

}  // namespace tarvik::kit
