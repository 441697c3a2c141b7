#include "app/design/core/typography/core_text_style.hpp"

#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/typography/core_number_text.hpp"

#include "platform/base/hash.hpp"

#include <utility>

namespace tarvik {

namespace {

constexpr std::array<std::string_view, CoreTextStyleToken::count> kTextStyleNames{
    "display-large",  "display-medium", "display-small", "headline-large", "headline-medium",
    "headline-small", "title-large",    "title-medium",  "title-small",    "body-large",
    "body-medium",    "body-small",     "body-xs",       "label-xl2",      "label-xl",
    "label-large",    "label-medium",   "label-small",   "label-xs",       "code-xs",
    "code-sm",        "code-md",
};

template <std::size_t... I>
constexpr std::array<CoreTextStyleToken, sizeof...(I)> makeAll(std::index_sequence<I...>) {
  return {CoreTextStyleToken::fromIndex(I)...};
}

constexpr auto kAllTextStyles = makeAll(std::make_index_sequence<CoreTextStyleToken::count>());

std::string optionalDoubleText(const std::optional<double>& v) { return v ? coreDoubleText(*v) : "null"; }

}  // namespace

std::span<const CoreTextStyleToken, CoreTextStyleToken::count> CoreTextStyleToken::all() {
  return kAllTextStyles;
}

std::string_view CoreTextStyleToken::name() const { return kTextStyleNames[index_]; }

std::string CoreTextStyleToken::toString() const {
  return "CoreTextStyleToken(" + std::string(name()) + ")";
}

CoreTextStyle CoreTextStyle::copyWith(const Changes& changes) const {
  CoreTextStyle out = *this;
  out.color = laterWins(color, changes.color);
  out.fontFamily = laterWins(fontFamily, changes.fontFamily);
  out.fontSize = laterWins(fontSize, changes.fontSize);
  out.fontWeight = laterWins(fontWeight, changes.fontWeight);
  out.letterSpacing = laterWins(letterSpacing, changes.letterSpacing);
  out.lineHeightPx = laterWins(lineHeightPx, changes.lineHeightPx);
  return out;
}

CoreTextStyle CoreTextStyle::merge(const std::optional<CoreTextStyle>& other) const {
  return other ? merge(*other) : *this;
}

CoreTextStyle CoreTextStyle::merge(const CoreTextStyle& other) const {
  CoreTextStyle base = *this;
  if (token && other.token && *token != *other.token) {
    // A later layer that names another role never inherits the earlier role's sizes.
    base.fontSize.reset();
    base.lineHeight.reset();
    base.lineHeightPx.reset();
  }
  CoreTextStyle out;
  out.token = laterWins(base.token, other.token);
  out.fontSize = laterWins(base.fontSize, other.fontSize);
  out.lineHeight = laterWins(base.lineHeight, other.lineHeight);
  if (other.lineHeightPx) {
    out.lineHeightPx = other.lineHeightPx;
  } else if (!other.lineHeight) {
    out.lineHeightPx = base.lineHeightPx;
  }
  out.fontWeight = laterWins(base.fontWeight, other.fontWeight);
  out.letterSpacing = laterWins(base.letterSpacing, other.letterSpacing);
  out.fontFamily = laterWins(base.fontFamily, other.fontFamily);
  out.color = laterWins(base.color, other.color);
  return out;
}

CoreTextStyle CoreTextStyle::scale(double factor) const {
  CoreTextStyle out = *this;
  if (out.fontSize) *out.fontSize *= factor;
  if (out.lineHeightPx) *out.lineHeightPx *= factor;
  return out;
}

std::string CoreTextStyle::toString() const {
  return "CoreTextStyle(fontSize: " + optionalDoubleText(fontSize) +
         ", fontWeight: " + (fontWeight ? std::to_string(*fontWeight) : "null") +
         ", lineHeight: " + optionalDoubleText(lineHeight) +
         ", lineHeightPx: " + optionalDoubleText(lineHeightPx) +
         ", color: " + (color ? color->toString() : "null") + ")";
}

}  // namespace tarvik

std::size_t std::hash<tarvik::CoreTextStyle>::operator()(const tarvik::CoreTextStyle& s) const {
  return tarvik::platform::hashOf(s.fontSize, s.lineHeight, s.lineHeightPx, s.fontWeight,
                                  s.letterSpacing, s.fontFamily, s.color, s.token);
}
