#include "app/views/tarvik_fonts.hpp"

#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/painting/font_families.hpp"
#include "platform/base/errors.hpp"

#include <mutex>
#include <string>
#include <vector>

namespace tarvik::views {

namespace {

constexpr std::array<std::string_view, 0> kNoFallbacks{};
constexpr std::array<std::string_view, 2> kDiffFallbacks{"Geist Mono", "Pretendard"};

constexpr std::array<TarvikFontFamily, 3> kFamilies{{
    {kTarvikPretendard, kit::kPretendardFamily, kNoFallbacks},
    {kTarvikGeistMono, kit::kGeistMonoFamily, kNoFallbacks},
    {kTarvikD2Coding, "D2Coding", kDiffFallbacks},
}};

}  // namespace

std::span<const TarvikFontFamily> tarvikFontFamilies() { return kFamilies; }

void ensureTarvikFontsRegistered() {
  static std::once_flag once;
  std::call_once(once, [] {
    kit::ensureKitFontsRegistered();
    for (const auto& row : kFamilies) engine::registerFontFamilyAlias(row.asset, row.family);
  });
}

engine::TextStyle tarvikFontStyle(std::string_view asset) {
  for (const auto& row : kFamilies) {
    if (row.asset != asset) continue;
    engine::TextStyle style{.fontFamily = std::string(row.asset)};
    if (!row.fallbacks.empty()) style.fontFamilyFallback = std::vector<std::string>(row.fallbacks.begin(), row.fallbacks.end());
    return style;
  }
  throw platform::ArgumentError("asset", "names no font family of the views: " + std::string(asset));
}

engine::TextStyle tarvikInterfaceText(double size, engine::FontWeight weight, std::uint32_t argb) {
  engine::TextStyle style = tarvikFontStyle(kTarvikPretendard);
  style.fontSize = size;
  style.fontWeight = weight;
  style.color = engine::Color(argb);
  return style;
}

}  // namespace tarvik::views
