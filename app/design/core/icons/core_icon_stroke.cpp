#include "app/design/core/icons/core_icon_stroke.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace tarvik {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

double CoreIconStroke::svgStrokeWidth(double size, int viewBoxWidth) {
  return std::max(size / 16, 1.25) * viewBoxWidth / size;
}

std::string CoreIconStroke::formatNumber(double value) {
  if (!std::isfinite(value)) return "0";
  const double scaled = std::round(std::abs(value) * 10000);  // halves away from zero
  if (scaled == 0) return "0";
  const double whole = std::floor(scaled / 10000);
  const auto fraction = static_cast<long long>(scaled - whole * 10000);
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.0f", whole);
  std::string out = value < 0 ? "-" : "";
  out += digits;
  if (fraction != 0) {
    char part[8];
    std::snprintf(part, sizeof part, "%04lld", fraction);
    std::string decimals(part);
    decimals.erase(decimals.find_last_not_of('0') + 1);
    out += "." + decimals;
  }
  return out;
}

std::string CoreIconStroke::apply(const std::string& body, int viewBoxWidth, double size) {
  if (!std::isfinite(size) || size <= 0 || viewBoxWidth <= 0 ||
      body.find("stroke-width") == std::string::npos) {
    return body;
  }
  const std::string width = formatNumber(svgStrokeWidth(size, viewBoxWidth));
  constexpr std::string_view kAttribute = "stroke-width=";
  std::string out;
  out.reserve(body.size());
  std::size_t i = 0;
  while (i < body.size()) {
    // White space, stroke-width=, a quote, the digit 2 and the same quote.
    const std::size_t attribute = i + 1;
    const std::size_t quote = attribute + kAttribute.size();
    if (isSpace(body[i]) && body.compare(attribute, kAttribute.size(), kAttribute) == 0 &&
        quote + 2 < body.size() && (body[quote] == '"' || body[quote] == '\'') &&
        body[quote + 1] == '2' && body[quote + 2] == body[quote]) {
      out += body[i];
      out += kAttribute;
      out += body[quote];
      out += width;
      out += body[quote];
      i = quote + 3;
    } else {
      out += body[i++];
    }
  }
  return out;
}

}  // namespace tarvik
