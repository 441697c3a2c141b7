#include "app/customer/preview/base_preview_parts.hpp"

#include "app/customer/preview/customer_preview_theme.hpp"
#include "app/views/tarvik_fonts.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/display/badge.hpp"

#include "engine/widgets/text.hpp"

#include <string>

namespace tarvik::base_preview {

engine::TextStyle textStyle(double size, const TextLook& look) {
  engine::TextStyle style = views::tarvikFontStyle(views::kTarvikPretendard);
  style.color = look.color.value_or(BasePreviewPalette().ink());
  style.fontSize = size;
  style.height = look.height.value_or(1.5);
  style.letterSpacing = look.tracking.value_or(-0.01 * size);
  style.fontWeight = engine::fontWeightFromInt(look.weight.value_or(400));
  return style;
}

CoreTextStyle coreTextStyle(double size, const TextLook& look) {
  return CoreTextStyle{.fontSize = size,
                       .lineHeight = look.height.value_or(1.5),
                       .fontWeight = look.weight.value_or(400),
                       // Design-token spacing is a fraction of the size; `tracking` is in pixels.
                       .letterSpacing = size > 0 ? look.tracking.value_or(-0.01 * size) / size : 0.0,
                       .fontFamily = std::string(views::kTarvikPretendard),
                       .color = core(look.color.value_or(BasePreviewPalette().ink()))};
}

engine::WidgetRef text(std::string value, double size, const TextLook& look) {
  return engine::Text({.text = std::move(value), .style = textStyle(size, look)});
}

engine::WidgetRef button(std::string label, std::function<void()> action, const ButtonLook& look) {
  const BasePreviewPalette palette;
  // The brand colours would hide that a button is disabled: without an action it takes the
  // preview theme's disabled text on the container grey.
  const bool enabled = static_cast<bool>(action);
  const engine::Color fill = !enabled ? palette.container() : look.primary ? palette.primary() : palette.surface();
  const engine::Color ink = !enabled ? engine::Color(0xFFB1B5BAu) : look.primary ? palette.onPrimary() : palette.ink();
  CoreButtonStyle style{.backgroundColor = core(fill),
                        .foregroundColor = core(ink),
                        .borderRadius = CoreBorderRadius::circular(look.radius),
                        .height = look.height};
  if (look.outlineBorder) {
    style.borderColor = core(palette.outline());
    style.borderWidth = look.primary ? 0.0 : 1.0;
  }
  return kit::Button({.key = look.key,
                      .child = text(std::move(label), look.labelSize, {.color = ink, .height = 1.4, .weight = 500}),
                      .onPressed = std::move(action),
                      .variant = look.primary ? CoreButtonVariant::primary : CoreButtonVariant::outline,
                      .size = CoreComponentSize::md,
                      .shape = CoreButtonShape::rectangle,
                      .style = style});
}

engine::WidgetRef badge(std::string label, engine::Color background, engine::Color foreground, bool success) {
  return kit::Badge({.tone = success ? CoreBadgeTone::success : CoreBadgeTone::info,
                     .form = CoreBadgeForm::label,
                     .size = CoreComponentSize::md,
                     .label = text(std::move(label), 11, {.color = foreground, .height = 1.4, .weight = 500}),
                     .style = CoreBadgeStyle{.backgroundColor = core(background),
                                             .foregroundColor = core(foreground),
                                             .borderRadius = CoreBorderRadius::circular(4),
                                             .height = 20}});
}

}  // namespace tarvik::base_preview
