#include "app/cloud/workspace/customer_text.hpp"

#include "app/views/tarvik_fonts.hpp"

#include "engine/widgets/text.hpp"

namespace tarvik {

engine::TextStyle customerTextStyle(const CustomerTextOptions& options) {
  engine::TextStyle style = views::tarvikFontStyle(views::kTarvikPretendard);
  style.inherit = true;
  style.color = options.color;
  style.fontSize = options.size;
  style.fontWeight = options.weight;
  style.height = options.height;
  style.letterSpacing = -0.01 * options.size;
  return style;
}

engine::WidgetRef customerText(std::string text, const CustomerTextOptions& options) {
  return engine::Text({.text = std::move(text), .style = customerTextStyle(options)});
}

}  // namespace tarvik
