#pragma once

#include "app/design/core/color/core_color_token.hpp"

#include "platform/base/errors.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace tarvik {

/// The tokens a token colour falls back to, in order, when the scheme's slot for its own
/// token is empty. Held inline (up to `capacity` tokens) so that colours stay plain values.
class CoreColorFallbacks {
 public:
  static constexpr std::size_t capacity = 7;

  constexpr CoreColorFallbacks() = default;
  constexpr CoreColorFallbacks(std::initializer_list<CoreColorToken> tokens) {
    if (tokens.size() > capacity) {
      throw platform::ArgumentError("fallbacks", "holds at most 7 tokens");
    }
    for (const auto token : tokens) indices_[size_++] = static_cast<std::uint8_t>(token.index());
  }

  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  CoreColorToken operator[](std::size_t i) const { return CoreColorToken::fromIndex(indices_[i]); }

  class Iterator {
   public:
    Iterator(const CoreColorFallbacks* owner, std::size_t i) : owner_(owner), i_(i) {}
    CoreColorToken operator*() const { return (*owner_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const Iterator&) const = default;

   private:
    const CoreColorFallbacks* owner_;
    std::size_t i_;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size_}; }

  friend constexpr bool operator==(const CoreColorFallbacks&, const CoreColorFallbacks&) = default;

 private:
  std::array<std::uint8_t, capacity> indices_{};
  std::uint8_t size_ = 0;
};

/// The one colour value of the design system: a literal (32-bit ARGB) or a reference to a
/// colour token that a scheme turns into ARGB later (`CoreColorScheme::resolve`).
///
/// A token colour carries an opacity (applied when the colour is drawn) and fallback
/// tokens; its `value` is 0 until resolved. A colour is resolved when it has no token or a
/// value other than 0, so a token colour whose slot holds transparent black stays
/// unresolved. Reading channels of an unresolved colour throws `StateError`.
///
/// Equality compares value, token and opacity; the fallbacks take no part.
class CoreColor {
 public:
  /// A literal colour.
  explicit constexpr CoreColor(std::uint32_t argb) : value_(argb) {}
  /// A colour that names `token`, not yet resolved.
  explicit constexpr CoreColor(CoreColorToken token, double opacity = 1.0,
                               CoreColorFallbacks fallbacks = {})
      : opacity_(opacity),
        token_(static_cast<std::uint8_t>(token.index())),
        fallbacks_(fallbacks) {}

  std::optional<CoreColorToken> token() const {
    if (token_ == kNoToken) return std::nullopt;
    return CoreColorToken::fromIndex(token_);
  }
  /// The stored ARGB value, without any check.
  constexpr std::uint32_t value() const { return value_; }
  constexpr double opacity() const { return opacity_; }
  constexpr const CoreColorFallbacks& fallbacks() const { return fallbacks_; }

  constexpr bool hasToken() const { return token_ != kNoToken; }
  constexpr bool isResolved() const { return token_ == kNoToken || value_ != 0; }

  int alpha() const;
  int red() const;
  int green() const;
  int blue() const;

  /// A literal gets alpha × factor (rounded, clamped to 0–255). A token colour gets
  /// opacity × factor (clamped to 0–1) and loses its value, so it must be resolved again.
  CoreColor scaleAlpha(double factor) const;

  /// The opacity clamped to 0–1 first. A literal gets alpha = opacity × 255 (rounded); a
  /// token colour gets that opacity (replaced, not multiplied) and loses its value.
  CoreColor withOpacity(double opacity) const;

  /// The same colour carrying `argb` as its value: what resolving a token colour, or
  /// tagging a literal with a slot's token, produces.
  CoreColor withValue(std::uint32_t argb) const;

  /// Channel-wise interpolation of two resolved colours into a literal; a channel that
  /// lands within 1e-9 of a half rounds up. Opacities take no part.
  static CoreColor lerp(const CoreColor& a, const CoreColor& b, double t);

  /// "#abc", "#123456" or "#80FF0000" (any number of "#", either letter case) as a literal.
  /// Throws `FormatError` for another length or a character that is not a hex digit.
  static CoreColor fromHex(std::string_view text);

  /// "#" and six upper-case hex digits when opaque, else eight with alpha first. Only the
  /// ARGB value counts. Throws the unresolved-token `StateError` for a bare token colour.
  std::string toHex() const;

  /// A literal as `toHex`; a token colour as its token name, with "/" and the opacity in
  /// whole percent when the opacity is below 1 ("outline/16").
  std::string toString() const;

  friend bool operator==(const CoreColor& a, const CoreColor& b) {
    return a.value_ == b.value_ && a.token_ == b.token_ && a.opacity_ == b.opacity_;
  }

  std::size_t hash() const;

 private:
  static constexpr std::uint8_t kNoToken = 0xFF;

  void requireResolved(std::string_view operation) const;

  std::uint32_t value_ = 0;
  double opacity_ = 1.0;
  std::uint8_t token_ = kNoToken;
  CoreColorFallbacks fallbacks_;
};

inline std::ostream& operator<<(std::ostream& out, const CoreColor& color) {
  return out << color.toString();
}

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreColor> {
  std::size_t operator()(const tarvik::CoreColor& color) const { return color.hash(); }
};
