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
  // Aligned but shrink-wrapped in height: the field is as tall as its content or its
  // minimum, never as tall as the space around it.
  engine::WidgetRef body = engine::Container({.padding = r.contentPadding,
                                              .decoration = r.decoration(states),
                                              .foregroundDecoration = r.activeDecoration(states),
                                              .child = engine::Align({.alignment = alignment, .heightFactor = 1.0, .child = std::move(content)})});
  if (constraints) body = engine::ConstrainedBox({.constraints = *constraints, .child = body});
  return SurfaceBlur({.blur = r.blurRadius,
                      .saturation = r.saturation,
                      .backdropBrightness = r.backdropBrightness,
                      .sheen = r.sheen,
                      .refraction = Theme::of(context).surfaceRefraction(),
                      .borderRadius = r.borderRadius,
                      .child = body});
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
