#pragma once

#include "app/design/core/color/core_color.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvik {

class CoreTypography;
struct CoreTextStyle;

/// Refers to one of the 22 text roles of `CoreTypography` by its kebab-case name
/// ("display-large" … "code-md"). Tokens compare by name.
class CoreTextStyleToken {
 public:
  static constexpr std::size_t count = 22;

  static constexpr CoreTextStyleToken fromIndex(std::size_t index) {
    if (index >= count) throw std::out_of_range("CoreTextStyleToken index");
    return CoreTextStyleToken(static_cast<std::uint8_t>(index));
  }
  /// All 22 tokens in role order.
  static std::span<const CoreTextStyleToken, count> all();

  constexpr std::size_t index() const { return index_; }
  std::string_view name() const;
  /// The typography's style for this role.
  const CoreTextStyle& select(const CoreTypography& typography) const;
  /// "CoreTextStyleToken(" name ")".
  std::string toString() const;

  friend constexpr bool operator==(CoreTextStyleToken, CoreTextStyleToken) = default;

  static const CoreTextStyleToken displayLarge;
  static const CoreTextStyleToken displayMedium;
  static const CoreTextStyleToken displaySmall;
  static const CoreTextStyleToken headlineLarge;
  static const CoreTextStyleToken headlineMedium;
  static const CoreTextStyleToken headlineSmall;
  static const CoreTextStyleToken titleLarge;
  static const CoreTextStyleToken titleMedium;
  static const CoreTextStyleToken titleSmall;
  static const CoreTextStyleToken bodyLarge;
  static const CoreTextStyleToken bodyMedium;
  static const CoreTextStyleToken bodySmall;
  static const CoreTextStyleToken bodyXs;
  static const CoreTextStyleToken labelXl2;
  static const CoreTextStyleToken labelXl;
  static const CoreTextStyleToken labelLarge;
  static const CoreTextStyleToken labelMedium;
  static const CoreTextStyleToken labelSmall;
  static const CoreTextStyleToken labelXs;
  static const CoreTextStyleToken codeXs;
  static const CoreTextStyleToken codeSm;
  static const CoreTextStyleToken codeMd;

 private:
  explicit constexpr CoreTextStyleToken(std::uint8_t index) : index_(index) {}

  std::uint8_t index_;
};

inline constexpr CoreTextStyleToken CoreTextStyleToken::displayLarge{0};
inline constexpr CoreTextStyleToken CoreTextStyleToken::displayMedium{1};
inline constexpr CoreTextStyleToken CoreTextStyleToken::displaySmall{2};
inline constexpr CoreTextStyleToken CoreTextStyleToken::headlineLarge{3};
inline constexpr CoreTextStyleToken CoreTextStyleToken::headlineMedium{4};
inline constexpr CoreTextStyleToken CoreTextStyleToken::headlineSmall{5};
inline constexpr CoreTextStyleToken CoreTextStyleToken::titleLarge{6};
inline constexpr CoreTextStyleToken CoreTextStyleToken::titleMedium{7};
inline constexpr CoreTextStyleToken CoreTextStyleToken::titleSmall{8};
inline constexpr CoreTextStyleToken CoreTextStyleToken::bodyLarge{9};
inline constexpr CoreTextStyleToken CoreTextStyleToken::bodyMedium{10};
inline constexpr CoreTextStyleToken CoreTextStyleToken::bodySmall{11};
inline constexpr CoreTextStyleToken CoreTextStyleToken::bodyXs{12};
inline constexpr CoreTextStyleToken CoreTextStyleToken::labelXl2{13};
inline constexpr CoreTextStyleToken CoreTextStyleToken::labelXl{14};
inline constexpr CoreTextStyleToken CoreTextStyleToken::labelLarge{15};
inline constexpr CoreTextStyleToken CoreTextStyleToken::labelMedium{16};
inline constexpr CoreTextStyleToken CoreTextStyleToken::labelSmall{17};
inline constexpr CoreTextStyleToken CoreTextStyleToken::labelXs{18};
inline constexpr CoreTextStyleToken CoreTextStyleToken::codeXs{19};
inline constexpr CoreTextStyleToken CoreTextStyleToken::codeSm{20};
inline constexpr CoreTextStyleToken CoreTextStyleToken::codeMd{21};

/// A text style of the design records; every field optional (absent = not stated by this
/// layer). `lineHeight` is a factor of the font size, `lineHeightPx` logical pixels and wins
/// over the factor; `letterSpacing` is in em; an absent family means the kit's default sans
/// family. A style with a `token` refers to that role and is resolved against a typography.
struct CoreTextStyle {
  std::optional<CoreTextStyleToken> token{};
  std::optional<double> fontSize{};
  std::optional<double> lineHeight{};
  std::optional<double> lineHeightPx{};
  std::optional<int> fontWeight{};
  std::optional<double> letterSpacing{};
  std::optional<std::string> fontFamily{};
  std::optional<CoreColor> color{};

  /// `copyWith` arguments; `token` and `lineHeight` always carry over.
  struct Changes {
    std::optional<CoreColor> color{};
    std::optional<std::string> fontFamily{};
    std::optional<double> fontSize{};
    std::optional<int> fontWeight{};
    std::optional<double> letterSpacing{};
    std::optional<double> lineHeightPx{};
  };

  CoreTextStyle copyWith(const Changes& changes) const;

  /// The later layer `other` wins field by field. When both name different roles this
  /// style first drops its role measures (size and both line heights); a line-height
  /// factor in `other` drops an inherited pixel line height.
  CoreTextStyle merge(const CoreTextStyle& other) const;
  CoreTextStyle merge(const std::optional<CoreTextStyle>& other) const;

  /// Font size and pixel line height multiplied by `factor`; everything else unchanged.
  CoreTextStyle scale(double factor) const;

  /// "CoreTextStyle(fontSize: …, fontWeight: …, lineHeight: …, lineHeightPx: …, color: …)".
  std::string toString() const;

  bool operator==(const CoreTextStyle&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, CoreTextStyleToken token) {
  return out << token.toString();
}
inline std::ostream& operator<<(std::ostream& out, const CoreTextStyle& style) {
  return out << style.toString();
}

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreTextStyleToken> {
  std::size_t operator()(tarvik::CoreTextStyleToken token) const {
    return std::hash<std::size_t>{}(token.index());
  }
};

template <>
struct std::hash<tarvik::CoreTextStyle> {
  std::size_t operator()(const tarvik::CoreTextStyle& style) const;
};
