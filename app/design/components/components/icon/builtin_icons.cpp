#include "app/design/components/components/icon/builtin_icons.hpp"

namespace tarvik::kit {

const std::map<std::string, IconSvgData, std::less<>>& builtinIcons() {
  static const std::map<std::string, IconSvgData, std::less<>> icons = [] {
    std::map<std::string, IconSvgData, std::less<>> map;
    for (const auto& glyph : kBuiltinGlyphs) {
      map.emplace(std::string(glyph.id),
                  IconSvgData{.body = std::string(glyph.body), .width = glyph.width, .height = glyph.height});
    }
    return map;
  }();
  return icons;
}

}  // namespace tarvik::kit
