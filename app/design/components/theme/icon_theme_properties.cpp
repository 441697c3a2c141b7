#include "app/design/components/theme/icon_theme_properties.hpp"

#include "app/design/core/typography/core_number_text.hpp"

#include "platform/base/hash.hpp"

#include <array>
#include <utility>

namespace tarvik::kit {

namespace icon_theme_properties_detail {

using Entry = engine::IconThemeData IconThemeProperties::*;

constexpr std::array<std::pair<Entry, const char*>, 11> kEntries{{
    {&IconThemeProperties::x4Small, "x4Small"},
    {&IconThemeProperties::x3Small, "x3Small"},
    {&IconThemeProperties::x2Small, "x2Small"},
    {&IconThemeProperties::xSmall, "xSmall"},
    {&IconThemeProperties::small, "small"},
    {&IconThemeProperties::medium, "medium"},
    {&IconThemeProperties::large, "large"},
    {&IconThemeProperties::xLarge, "xLarge"},
    {&IconThemeProperties::x2Large, "x2Large"},
    {&IconThemeProperties::x3Large, "x3Large"},
    {&IconThemeProperties::x4Large, "x4Large"},
}};

std::string entryText(const engine::IconThemeData& d) {
  std::string out = "IconThemeData(size: ";
  out += d.size ? coreDoubleText(*d.size) : "null";
  out += ", color: ";
  if (d.color) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) hex += kHex[(d.color->value >> shift) & 0xF];
    out += "Color(" + hex + ")";
  } else {
    out += "null";
  }
  out += ", opacity: ";
  out += d.opacity ? coreDoubleText(*d.opacity) : "null";
  out += ")";
  return out;
}

}  // namespace icon_theme_properties_detail

IconThemeProperties IconThemeProperties::scale(double factor) const {
  IconThemeProperties out = *this;
  for (const auto& [entry, name] : icon_theme_properties_detail::kEntries) {
    auto& d = out.*entry;
    if (d.size) d.size = *d.size * factor;
  }
  return out;
}

IconThemeProperties IconThemeProperties::lerp(const IconThemeProperties& a, const IconThemeProperties& b, double t) {
  IconThemeProperties out;
  for (const auto& [entry, name] : icon_theme_properties_detail::kEntries) {
    out.*entry = engine::IconThemeData::lerp(a.*entry, b.*entry, t);
  }
  return out;
}

std::string IconThemeProperties::toString() const {
  std::string out = "IconThemeProperties(";
  bool first = true;
  for (const auto& [entry, name] : icon_theme_properties_detail::kEntries) {
    if (!first) out += ", ";
    first = false;
    out += name;
    out += ": ";
    out += icon_theme_properties_detail::entryText(this->*entry);
  }
  out += ")";
  return out;
}

}  // namespace tarvik::kit

std::size_t std::hash<tarvik::kit::IconThemeProperties>::operator()(const tarvik::kit::IconThemeProperties& v) const {
  return tarvik::platform::hashOf(v.x4Small, v.x3Small, v.x2Small, v.xSmall, v.small, v.medium, v.large, v.xLarge,
                                  v.x2Large, v.x3Large, v.x4Large);
}
