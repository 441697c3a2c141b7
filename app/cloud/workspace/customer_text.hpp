#pragma once

#include "engine/painting/color.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <string>

namespace tarvik {

/// The standard light text of the customer screens.
inline constexpr engine::Color kCustomerTextColor{0xFFF4F5F6};

struct CustomerTextOptions {
  engine::Color color = kCustomerTextColor;
  /// Line height as a multiple of `size`.
  double height = 1.5;
  double size = 14;
  engine::FontWeight weight = engine::FontWeight::w400;
};

/// The customer screens' text style: Pretendard with the given size, weight, colour and
/// line height, tracked in by 1 % of the size. It inherits every other field.
engine::TextStyle customerTextStyle(const CustomerTextOptions& options = {});

/// `text` in `customerTextStyle(options)` over the surrounding style.
engine::WidgetRef customerText(std::string text, const CustomerTextOptions& options = {});

}  // namespace tarvik
