#include "app/projects/views/add_project_method_header.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik {

engine::WidgetRef AddProjectMethodHeader::build(engine::BuildContext& context) const {
  const auto& theme = kit::Theme::of(context);
  const auto& scheme = theme.colorScheme();
  auto titleStyle = kit::CoreTextStyleToToolkit::toValue(
      theme.typography().titleSmall, theme, kit::CoreColorToToolkit::toValue(scheme.resolve(scheme.onSurface())));
  titleStyle.fontWeight = engine::FontWeight::w700;
  const auto lineStyle =
      kit::CoreTextStyleToToolkit::toValue(theme.typography().bodySmall, theme,
                                           kit::CoreColorToToolkit::toValue(scheme.resolve(scheme.onSurfaceSubtle())));
  return engine::Row(
      {.crossAxisAlignment = engine::CrossAxisAlignment::start,
       .spacing = 12,
       .children = {kit::Icon({.name = IconName{"lucide", props.icon},
                               .style = CoreIconStyle{.size = 22, .color = CoreColor(0xFF3FB97A)}}),
                    engine::Expanded({.child = engine::Column(
                                          {.mainAxisSize = engine::MainAxisSize::min,
                                           .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                           .spacing = 4,
                                           .children = {engine::Text({.text = props.title, .style = titleStyle}),
                                                        engine::Text({.text = props.line, .style = lineStyle})}})})}});
}

}  // namespace tarvik
