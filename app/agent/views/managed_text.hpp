#pragma once

#include "engine/painting/color.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <string>

namespace tarvik {

/// The colours the managed agent views give meaning to.
inline constexpr engine::Color kManagedTextColor = engine::Color(0xFFF4F5F6);
inline constexpr engine::Color kManagedFailureColor = engine::Color(0xFFF04452);
inline constexpr engine::Color kManagedSuccessColor = engine::Color(0xFF14C37E);
inline constexpr engine::Color kManagedSecondaryColor = engine::Color(0xFFB1B5BA);
inline constexpr engine::Color kManagedDialogFailureColor = engine::Color(0xFFE06C75);

struct ManagedTextLook {
  engine::Color color = kManagedTextColor;
  double size = 14;
  engine::FontWeight weight = engine::FontWeight::w400;
};

/// Pretendard with −1 % tracking and a 1.4 line height.
engine::TextStyle managedTextStyle(ManagedTextLook look = {});
engine::WidgetRef managedText(std::string text, ManagedTextLook look = {});

}  // namespace tarvik
