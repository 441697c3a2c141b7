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
                       .letterSpacing = look.tracking.value_or(-0.01 * size),
                       .fontFamily = std::string(views::kTarvikPretendard),
                       .color = core(look.color.value_or(BasePreviewPalette().ink()))};
}

engine::WidgetRef text(std::string value, double size, const TextLook& look) {
  return engine::Text({.text = std::move(value), .style = textStyle(size, look)});
}

engine::WidgetRef button(std::string label, std::function<void()> action, const ButtonLook& look) {
  const BasePreviewPalette palette;
  const engine::Color fill = look.primary ? palette.primary() : palette.surface();
  const engine::Color ink = look.primary ? palette.onPrimary() : palette.ink();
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
