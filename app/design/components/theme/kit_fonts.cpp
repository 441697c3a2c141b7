#include "app/design/components/theme/kit_fonts.hpp"

#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/painting/font_families.hpp"
#include "engine/painting/text_layout.hpp"

#include <mutex>

namespace tarvik::kit {

void ensureKitFontsRegistered() {
  static std::once_flag once;
  std::call_once(once, [] {
    engine::ensureFontsRegistered();
    engine::registerFontFamilyAlias(kGeistMonoAsset, kGeistMonoFamily);
    engine::registerFontFamilyAlias(kGeistSansAsset, kPretendardFamily);
  });
}

}  // namespace tarvik::kit
