#include "app/views/tarvik_icons.hpp"

#include "app/design/components/components/icon/icon_resolver.hpp"

#include <string>

namespace tarvik::views {

void registerTarvikIcons(kit::IconResolver& resolver) {
  for (const auto& glyph : kTarvikBuiltinGlyphs) {
    resolver.registerIcon(std::string(glyph.id),
                          IconSvgData{.body = std::string(glyph.body), .width = glyph.width, .height = glyph.height});
  }
}

void registerTarvikIcons() { registerTarvikIcons(kit::IconResolver::instance()); }

}  // namespace tarvik::views
