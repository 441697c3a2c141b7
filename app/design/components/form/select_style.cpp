#include "app/design/components/form/select_style.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

namespace tarvik::kit {

CoreComponentSize selectTriggerSize(CoreSelectSize size) {
  switch (size) {
    case CoreSelectSize::sm: return CoreComponentSize::sm;
    case CoreSelectSize::md: return CoreComponentSize::md;
    case CoreSelectSize::lg: return CoreComponentSize::lg;
  }
  return CoreComponentSize::md;
}

CoreMenuItemSize selectOptionSize(CoreSelectSize size) {
  switch (size) {
    case CoreSelectSize::sm: return CoreMenuItemSize::sm;
    case CoreSelectSize::md: return CoreMenuItemSize::md;
    case CoreSelectSize::lg: return CoreMenuItemSize::lg;
  }
  return CoreMenuItemSize::md;
}

ResolvedSelect resolveSelect(engine::BuildContext& context, bool enabled, const std::optional<CoreSelectStyle>& style,
                             CoreSelectSize size) {
  const ThemeData& theme = Theme::of(context);
  const double k = theme.scaling();
  // No kit theme carries a select layer.
  const CoreSelectStyle s = resolveStyleChain(CoreSelectStyle{}, {style});

  ResolvedSelect out;
  out.triggerStyle = enabled ? s.effectiveTriggerStyle() : s.effectiveDisabledTriggerStyle();
  out.optionStyle = s.effectiveOptionStyle();
  out.iconStyle = CoreIconStyle{.size = CoreSelectStyle::iconSizeFor(size)}.merge(s.iconStyle);
  if (enabled) out.iconStyle.color = CoreColor(CoreColorToken::placeholder);
  out.emptyPadding = CoreEdgeInsetsToToolkit::toGeometry(CoreEdgeInsets{12, 8, 12, 8, false}, theme.geometry()) * k;
  const CoreTextStyle empty{.color = CoreColor(CoreColorToken::onSurfaceVariant)};
  out.emptyTextStyle = CoreTextStyleToToolkit::toValue(
      empty, theme, CoreColorToToolkit::toValue(theme.colorScheme().resolve(*empty.color)));
  out.maxPanelHeight = 300 * k;
  out.optionGap = 2 * k;
  out.popoverStyle = CorePopoverStyle{.popupStyle = CorePopupStyle{.padding = CoreEdgeInsets::all(6),
                                                                   .borderRadius = CoreBorderRadius::circular(12),
                                                                   .itemSpacing = 2},
                                      .offset = 4,
                                      .triggerSizing = CorePopoverTriggerSizing::expand};
  return out;
}

}  // namespace tarvik::kit
