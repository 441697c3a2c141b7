#include "app/design/components/layout/stacks.hpp"

#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/styles/core_stacks_style.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"
#include "engine/widgets/basic.hpp"

namespace tarvik::kit {

namespace stacks_detail {

engine::StackFit toToolkit(CoreStackFit fit) {
  switch (fit) {
    case CoreStackFit::loose: return engine::StackFit::loose;
    case CoreStackFit::expand: return engine::StackFit::expand;
    case CoreStackFit::passthrough: return engine::StackFit::passthrough;
  }
  return engine::StackFit::loose;
}

engine::Clip toToolkit(CoreClipBehavior clip) {
  switch (clip) {
    case CoreClipBehavior::none: return engine::Clip::none;
    case CoreClipBehavior::hardEdge: return engine::Clip::hardEdge;
    case CoreClipBehavior::antiAlias: return engine::Clip::antiAlias;
    case CoreClipBehavior::antiAliasWithSaveLayer: return engine::Clip::antiAliasWithSaveLayer;
  }
  return engine::Clip::hardEdge;
}

}  // namespace stacks_detail

ResolvedStacks resolveStacks(engine::BuildContext&, std::optional<CoreAlignment> alignment,
                             std::optional<CoreClipBehavior> clip, std::optional<CoreStackFit> fit,
                             std::optional<CoreTextDirection> textDirection) {
  const CoreStacksStyle style =
      resolveStyleChain(CoreStacksStyle{}, {std::optional<CoreStacksStyle>(
                                               CoreStacksStyle{.alignment = alignment, .fit = fit, .clipBehavior = clip})});
  return {.alignment = style.alignment.value_or(CoreAlignment{-1, -1}),
          .fit = style.fit.value_or(CoreStackFit::loose),
          .clip = style.clipBehavior.value_or(CoreClipBehavior::hardEdge),
          .textDirection = textDirection};
}

engine::WidgetRef Stacks::build(engine::BuildContext& context) const {
  const ResolvedStacks resolved = resolveStacks(context, props.alignment, props.clip, props.fit, props.textDirection);
  std::optional<engine::TextDirection> direction;
  if (resolved.textDirection) {
    direction = *resolved.textDirection == CoreTextDirection::rtl ? engine::TextDirection::rtl : engine::TextDirection::ltr;
  }
  return engine::Stack({.alignment = coreAlignmentToToolkit(resolved.alignment),
                        .textDirection = direction,
                        .fit = stacks_detail::toToolkit(resolved.fit),
                        .clipBehavior = stacks_detail::toToolkit(resolved.clip),
                        .children = props.children});
}

engine::WidgetRef Position::build(engine::BuildContext&) const {
  return engine::Positioned({.left = props.left,
                             .top = props.top,
                             .right = props.right,
                             .bottom = props.bottom,
                             .width = props.width,
                             .height = props.height,
                             .child = props.child});
}

}  // namespace tarvik::kit
