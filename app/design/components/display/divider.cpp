#include "app/design/components/display/divider.hpp"

#include "app/design/components/display/display_support.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/kuvo_localizations.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"

#include <string>

namespace tarvik::kit {

ResolvedDivider resolveDivider(engine::BuildContext& context, const std::optional<CoreDividerStyle>& style) {
  const ThemeData& theme = Theme::of(context);
  const CoreDividerStyle s = resolveStyleChain(CoreDividerStyle{}, {style});
  const CoreColor color =
      s.color.value_or(CoreColor(CoreColorToken::outlineVariant, 1.0, {CoreColorToken::outline}));
  return {.color = resolveThemeColor(theme, color),
          .thickness = resolveSurfaceStrokeWidth(theme, s.thickness.value_or(1)),
          .indent = 0 * theme.scaling(),
          .endIndent = 0 * theme.scaling()};
}

engine::WidgetRef Divider::build(engine::BuildContext& context) const {
  const ResolvedDivider r = resolveDivider(context, props.style);
  const bool horizontal = props.orientation == CoreDividerOrientation::horizontal;
  // The limit gives the line no extent where the parent leaves that axis unbounded.
  engine::WidgetRef line = engine::LimitedBox(
      {.maxWidth = horizontal ? 0 : engine::kInfinity,
       .maxHeight = horizontal ? engine::kInfinity : 0,
       .child = engine::SizedBox({.width = horizontal ? engine::kInfinity : r.thickness,
                                  .height = horizontal ? r.thickness : engine::kInfinity,
                                  .child = engine::ColoredBox({.color = r.color})})});
  engine::WidgetRef content = engine::Padding(
      {.padding = horizontal ? engine::EdgeInsets::directional(r.indent, 0, r.endIndent, 0)
                             : engine::EdgeInsets::only(0, r.indent, 0, r.endIndent),
       .child = std::move(line)});
  if (!props.semantic) return content;
  return engine::Semantics(
      {.properties = {.label = std::string(KuvoLocalizations::of(context).dividerSeparatorLabel())},
       .container = true,
       .child = std::move(content)});
}

}  // namespace tarvik::kit
