#include "app/design/components/form/field_parts.hpp"

#include "app/design/components/components/infra/surface_blur.hpp"
#include "app/design/components/theme/theme.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::kit {

engine::WidgetRef buildFieldBody(engine::BuildContext& context, const ResolvedTextField& r, const FieldStates& states,
                                 engine::Alignment alignment, std::optional<engine::BoxConstraints> constraints,
                                 engine::WidgetRef content) {
  // The surface sits in its own repaint boundary behind the content: typing relays out
  // the content, and its ancestors repaint, but the blurred backdrop, fill and sheen are
  // reused as they were.
  engine::WidgetRef surface = engine::RepaintBoundary(
      {.child = SurfaceBlur({.blur = r.blurRadius,
                             .saturation = r.saturation,
                             .backdropBrightness = r.backdropBrightness,
                             .sheen = r.sheen,
                             .refraction = Theme::of(context).surfaceRefraction(),
                             .borderRadius = r.borderRadius,
                             .child = engine::DecoratedBox({.decoration = r.decoration(states),
                                                            .child = engine::SizedBox::expand()})})});
  // Aligned but shrink-wrapped in height: the field is as tall as its content or its
  // minimum, never as tall as the space around it. The border's width pads the content
  // as a decorated container would.
  const engine::EdgeInsets border = r.decoration(states).padding();
  engine::WidgetList layers{
      engine::Positioned::fill(std::move(surface)),
      engine::Padding({.padding = r.contentPadding + border,
                       .child = engine::Align({.alignment = alignment, .heightFactor = 1.0, .child = std::move(content)})}),
  };
  if (auto active = r.activeDecoration(states)) {
    layers.push_back(engine::Positioned::fill(
        engine::IgnorePointer({.child = engine::DecoratedBox({.decoration = *active, .child = engine::SizedBox::expand()})})));
  }
  // Passthrough: the content gets the minimum height and is centred within it.
  engine::WidgetRef body =
      engine::Stack({.fit = engine::StackFit::passthrough, .clipBehavior = engine::Clip::none, .children = std::move(layers)});
  if (constraints) body = engine::ConstrainedBox({.constraints = *constraints, .child = body});
  return body;
}

engine::WidgetRef buildFieldHint(const ResolvedTextField& r, const FieldStates& states, bool visible, int maxLines,
                                 engine::WidgetRef hint) {
  const engine::TextStyle style = r.valueTextStyle(states).merge(r.placeholderStyle);
  return engine::Opacity({.opacity = visible ? 1.0 : 0.0,
                          .child = engine::SizedBox({.width = engine::kInfinity,
                                                     .child = engine::DefaultTextStyle({.style = style,
                                                                                        .textAlign = r.textAlign,
                                                                                        .softWrap = true,
                                                                                        .overflow = engine::TextOverflow::clip,
                                                                                        .maxLines = maxLines,
                                                                                        .child = std::move(hint)})})});
}

}  // namespace tarvik::kit
