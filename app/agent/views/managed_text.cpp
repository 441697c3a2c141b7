#include "app/agent/views/managed_text.hpp"

#include "app/views/tarvik_fonts.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik {

engine::TextStyle managedTextStyle(ManagedTextLook look) {
  engine::TextStyle style = views::tarvikFontStyle(views::kTarvikPretendard);
  style.color = look.color;
  style.fontSize = look.size;
  style.fontWeight = look.weight;
  style.letterSpacing = -0.01 * look.size;
  style.height = 1.4;
  return style;
}

engine::WidgetRef managedText(std::string text, ManagedTextLook look) {
  return engine::Text({.text = std::move(text), .style = managedTextStyle(look)});
}

}  // namespace tarvik
