#include "app/design/components/layout/basic.hpp"

#include "app/design/components/layout/gap.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::kit {

namespace basic_detail {

engine::WidgetRef slot(engine::BuildContext& context, const std::optional<engine::TextStyle>& style,
                       engine::WidgetRef child) {
  if (!child) child = engine::SizedBox::shrink();
  return style ? engine::DefaultTextStyle::merge(context, *style, child) : child;
}

}  // namespace basic_detail

ResolvedBasic resolveBasic(engine::BuildContext& context, const std::optional<CoreBasicStyle>& style) {
  const ThemeData& theme = Theme::of(context);
  const CoreBasicStyle s = resolveStyleChain(CoreBasicStyle{}, {style});
  return {.leadingGap = CoreGapStyle{.gap = 12.0}.merge(s.contentGap),
          .subtitleGap = CoreGapStyle{.gap = 2.0}.merge(s.titleGap),
          .padding = CoreEdgeInsetsToToolkit::toGeometry(s.padding.value_or(CoreEdgeInsets::all(0)), theme.geometry()) *
                     theme.scaling(),
          .trailingGap = CoreGapStyle{.gap = 4.0}.merge(s.trailingGap)};
}

engine::WidgetRef Basic::build(engine::BuildContext& context) const {
  using basic_detail::slot;
  const ResolvedBasic r = resolveBasic(context, props.style);
  const auto topLeft = [](engine::WidgetRef child) {
    return engine::Align({.alignment = engine::Alignment::topLeft(), .child = child ? child : engine::SizedBox::shrink()});
  };
  engine::WidgetRef column = engine::Column({.mainAxisAlignment = engine::MainAxisAlignment::center,
                                             .mainAxisSize = engine::MainAxisSize::min,
                                             .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                             .children = {topLeft(props.title), Gap({.style = r.subtitleGap}),
                                                          topLeft(slot(context, r.subtitleTextStyle, props.subtitle))}});
  engine::WidgetRef trailing = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                            .crossAxisAlignment = engine::CrossAxisAlignment::center,
                                            .children = {slot(context, r.trailingLabelTextStyle, props.trailingLabel),
                                                         Gap({.style = r.trailingGap}),
                                                         props.trailing ? props.trailing : engine::SizedBox::shrink()}});
  return engine::Padding(
      {.padding = r.padding,
       .child = engine::IntrinsicHeight(
           {.child = engine::Row({.mainAxisAlignment = engine::MainAxisAlignment::center,
                                  .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                  .children = {engine::Center({.child = props.leading ? props.leading : engine::SizedBox::shrink()}),
                                               Gap({.style = r.leadingGap}), engine::Expanded({.child = column}),
                                               Gap({.style = r.leadingGap}), engine::Center({.child = trailing})}})})});
}

}  // namespace tarvik::kit
