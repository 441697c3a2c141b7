#include "app/design/components/layout/tree_style.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"
#include "app/design/core/tree/core_tree_rules.hpp"

#include <chrono>

namespace tarvik::kit {

ResolvedTree resolveTree(engine::BuildContext& context, const std::optional<CoreTreeStyle>& style) {
  const ThemeData& theme = Theme::of(context);
  const double k = theme.scaling();
  const auto& scheme = theme.colorScheme();
  const CoreTreeStyle s = resolveStyleChain(CoreTreeStyle{}, {style});
  const auto color = [&](const CoreColor& c) { return CoreColorToToolkit::toValue(scheme.resolve(c)); };
  const auto token = [](CoreColorToken t) { return CoreColor(t); };

  ResolvedTree out;
  out.indent = s.indentWidth.value_or(18) * k;
  out.rowPadding =
      CoreEdgeInsetsToToolkit::toGeometry(s.rowPadding.value_or(CoreEdgeInsets{6, 0, 6, 0}), theme.geometry()) * k;
  out.rowHeight = s.rowHeight.value_or(28) * k;
  out.rowGap = s.rowSpacing.value_or(0) * k;
  out.radius = CoreBorderRadiusToToolkit::toValue(CoreBorderRadius::circular(6), theme.geometry()) * k;
  out.branchIconStyle = {.size = 14 * k, .color = token(CoreColorToken::onSurfaceVariant)};
  out.leafIconStyle = {.size = 14 * k, .color = token(CoreColorToken::onSurfaceSubtle)};
  out.duration = resolveMotionDuration(context, std::chrono::milliseconds(150));
  out.selectedColor = color(s.selectedRowColor.value_or(token(CoreColorToken::surfaceContainerHigh)));
  out.dropHighlightColor = color(token(CoreColorToken::primary)).withOpacity(0.1);
  out.dropLineColor = color(token(CoreColorToken::primary));
  if (s.hoverRowColor) out.hoverColor = color(*s.hoverRowColor);

  const auto text = [&](CoreColorToken fallback, const std::optional<CoreTextStyle>& over) {
    CoreTextStyle base{.token = CoreTextStyleToken::codeSm, .color = token(fallback)};
    base = base.merge(over);
    return base;
  };
  const CoreTextStyle label = text(CoreColorToken::onSurfaceVariant, s.labelTextStyle);
  const CoreTextStyle selected = text(CoreColorToken::onSurface, s.selectedLabelTextStyle);
  out.labelStyle = CoreTextStyleToToolkit::toValue(label, theme, color(*label.color));
  out.selectedLabelStyle = CoreTextStyleToToolkit::toValue(selected, theme, color(*selected.color));
  out.chevronIconStyle = {.size = 12 * k, .color = token(CoreColorToken::onSurfaceSubtle)};
  out.chevronSlotWidth = 12 * k;
  out.gap = 6 * k;
  out.clickableStyle = CoreClickableStyle{.pressedScale = 1.0};
  out.renameFieldStyle = CoreTreeRenameRules::fieldStyle(label);
  out.surfaceColor = color(token(CoreColorToken::surface));
  out.shadowColor = color(token(CoreColorToken::shadow)).withOpacity(0.2);
  return out;
}

}  // namespace tarvik::kit
