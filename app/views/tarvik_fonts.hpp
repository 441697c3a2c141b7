#pragma once

#include "engine/painting/text_style.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tarvik::views {

/// Interface text.
inline constexpr std::string_view kTarvikPretendard = "packages/ui/Pretendard";
/// Code-like text: file tree rows, editor tabs, pending-change lines.
inline constexpr std::string_view kTarvikGeistMono = "packages/ui/GeistMono";
/// Diff text.
inline constexpr std::string_view kTarvikD2Coding = "packages/ui/D2Coding";

/// One font family the views name, the installed family it stands for and the families
/// tried after it. Hangul a family lacks always falls back to Nanum through the text
/// layer's own list, so no row names it.
struct TarvikFontFamily {
  std::string_view asset;
  std::string_view family;
  std::span<const std::string_view> fallbacks;
};

/// Every family the views name, in one table.
std::span<const TarvikFontFamily> tarvikFontFamilies();

/// Registers the installed fonts and makes every asset name of the table stand for its
/// family. Safe to call any number of times.
void ensureTarvikFontsRegistered();

/// A text style in the family of `asset` with its fallbacks; throws `ArgumentError` for a
/// name the table does not hold.
engine::TextStyle tarvikFontStyle(std::string_view asset);
/// Interface text: Pretendard at `size` and `weight` in the colour `argb`.
engine::TextStyle tarvikInterfaceText(double size, engine::FontWeight weight, std::uint32_t argb);

}  // namespace tarvik::views
