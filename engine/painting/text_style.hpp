#pragma once

#include "engine/painting/color.hpp"
#include "engine/painting/types.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tarvik::engine {

enum class FontWeight {
  w100 = 100, w200 = 200, w300 = 300, w400 = 400, w500 = 500, w600 = 600, w700 = 700, w800 = 800, w900 = 900,
  normal = 400, bold = 700
};
/// The weight with that number; numbers that are not 100, 200, ... 900 give 400.
FontWeight fontWeightFromInt(int value);

enum class FontStyle { normal, italic };
enum class TextAlign { left, right, center, justify, start, end };
enum class TextOverflow { clip, fade, ellipsis, visible };
enum class TextBaseline { alphabetic, ideographic };
enum class TextDecorationStyle { solid, double_, dotted, dashed, wavy };

/// Lines drawn with the text; combine with `|`.
struct TextDecoration {
  int mask = 0;
  static constexpr TextDecoration none() { return {0}; }
  static constexpr TextDecoration underline() { return {1}; }
  static constexpr TextDecoration overline() { return {2}; }
  static constexpr TextDecoration lineThrough() { return {4}; }
  constexpr TextDecoration operator|(TextDecoration o) const { return {mask | o.mask}; }
  constexpr bool contains(TextDecoration o) const { return (mask & o.mask) == o.mask; }
  bool operator==(const TextDecoration&) const = default;
};

/// How a run of text looks. Unset fields inherit from the enclosing style.
struct TextStyle {
  bool inherit = true;
  std::optional<Color> color{};
  std::optional<Color> backgroundColor{};
  std::optional<std::string> fontFamily{};
  /// Families tried in order for characters the main family lacks.
  std::optional<std::vector<std::string>> fontFamilyFallback{};
  std::optional<double> fontSize{};
  std::optional<FontWeight> fontWeight{};
  std::optional<FontStyle> fontStyle{};
  /// Extra space after each character, in logical pixels.
  std::optional<double> letterSpacing{};
  /// Line height as a multiple of the font size.
  std::optional<double> height{};
  std::optional<TextDecoration> decoration{};
  std::optional<Color> decorationColor{};
  std::optional<TextDecorationStyle> decorationStyle{};
  std::optional<double> decorationThickness{};

  /// This style with `other`'s set fields replacing its own. A style whose `inherit` is
  /// false replaces this one entirely.
  TextStyle merge(const TextStyle& other) const;
  bool operator==(const TextStyle&) const = default;

  static TextStyle lerp(const TextStyle& a, const TextStyle& b, double t);
};

/// A tree of styled text. Children inherit the span's style.
struct TextSpan {
  std::string text{};
  TextStyle style{};
  std::vector<TextSpan> children{};

  /// All text in order, as one string.
  std::string toPlainText() const;
  bool operator==(const TextSpan&) const = default;
};

std::size_t hashTextStyle(const TextStyle& style);
std::size_t hashTextSpan(const TextSpan& span);

/// Whether two texts differ at most in the values of their colours (of the glyphs, the
/// backgrounds and the decorations). Such texts lay out alike, so one's shaped lines can
/// be painted in the other's colours. A background turning on or off, or becoming fully
/// transparent, is more than a colour: it changes what is drawn.
bool differOnlyInColours(const TextSpan& a, const TextSpan& b);
/// A hash of everything but the colour values: equal for texts that differ only in colours.
std::size_t hashTextSpanShape(const TextSpan& span);

}  // namespace tarvik::engine
