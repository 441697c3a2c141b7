#include "engine/painting/text_style.hpp"

#include "platform/base/hash.hpp"

namespace tarvik::engine {

FontWeight fontWeightFromInt(int value) {
  if (value >= 100 && value <= 900 && value % 100 == 0) return static_cast<FontWeight>(value);
  return FontWeight::w400;
}

TextStyle TextStyle::merge(const TextStyle& o) const {
  if (!o.inherit) return o;
  TextStyle r = *this;
  auto take = [](auto& dst, const auto& src) {
    if (src) dst = src;
  };
  take(r.color, o.color);
  take(r.backgroundColor, o.backgroundColor);
  take(r.fontFamily, o.fontFamily);
  take(r.fontFamilyFallback, o.fontFamilyFallback);
  take(r.fontSize, o.fontSize);
  take(r.fontWeight, o.fontWeight);
  take(r.fontStyle, o.fontStyle);
  take(r.letterSpacing, o.letterSpacing);
  take(r.height, o.height);
  take(r.decoration, o.decoration);
  take(r.decorationColor, o.decorationColor);
  take(r.decorationStyle, o.decorationStyle);
  take(r.decorationThickness, o.decorationThickness);
  return r;
}

TextStyle TextStyle::lerp(const TextStyle& a, const TextStyle& b, double t) {
  TextStyle r = t < 0.5 ? a : b;
  if (a.color && b.color) r.color = Color::lerp(*a.color, *b.color, t);
  if (a.fontSize && b.fontSize) r.fontSize = lerpDouble(*a.fontSize, *b.fontSize, t);
  if (a.letterSpacing && b.letterSpacing) r.letterSpacing = lerpDouble(*a.letterSpacing, *b.letterSpacing, t);
  if (a.height && b.height) r.height = lerpDouble(*a.height, *b.height, t);
  return r;
}

std::string TextSpan::toPlainText() const {
  std::string out = text;
  for (const auto& c : children) out += c.toPlainText();
  return out;
}

std::size_t hashTextStyle(const TextStyle& s) {
  auto color = [](const std::optional<Color>& c) { return c ? std::optional<std::uint32_t>(c->value) : std::nullopt; };
  auto weight = s.fontWeight ? std::optional<int>(static_cast<int>(*s.fontWeight)) : std::nullopt;
  auto style = s.fontStyle ? std::optional<int>(static_cast<int>(*s.fontStyle)) : std::nullopt;
  auto deco = s.decoration ? std::optional<int>(s.decoration->mask) : std::nullopt;
  auto decoStyle = s.decorationStyle ? std::optional<int>(static_cast<int>(*s.decorationStyle)) : std::nullopt;
  return platform::hashOf(s.inherit, color(s.color), color(s.backgroundColor), s.fontFamily, s.fontFamilyFallback,
                          s.fontSize, weight, style, s.letterSpacing, s.height, deco, color(s.decorationColor),
                          decoStyle, s.decorationThickness);
}

std::size_t hashTextSpan(const TextSpan& span) {
  std::size_t h = platform::hashOf(span.text, hashTextStyle(span.style), span.children.size());
  for (const auto& c : span.children) h = platform::hashOf(h, hashTextSpan(c));
  return h;
}

namespace {

// The style without its colours, but for whether it sets a background and whether that
// is visible: a background is drawn only when set and visible.
TextStyle withoutColourValues(const TextStyle& s) {
  TextStyle r = s;
  r.color.reset();
  r.decorationColor.reset();
  if (r.backgroundColor) r.backgroundColor = Color(r.backgroundColor->isTransparent() ? 0 : 0xFF000000);
  return r;
}

}  // namespace

bool differOnlyInColours(const TextSpan& a, const TextSpan& b) {
  if (a.text != b.text || a.children.size() != b.children.size()) return false;
  if (!(withoutColourValues(a.style) == withoutColourValues(b.style))) return false;
  for (std::size_t i = 0; i < a.children.size(); ++i) {
    if (!differOnlyInColours(a.children[i], b.children[i])) return false;
  }
  return true;
}

std::size_t hashTextSpanShape(const TextSpan& span) {
  std::size_t h = platform::hashOf(span.text, hashTextStyle(withoutColourValues(span.style)), span.children.size());
  for (const auto& c : span.children) h = platform::hashOf(h, hashTextSpanShape(c));
  return h;
}

}  // namespace tarvik::engine
