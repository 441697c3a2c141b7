#include "app/design/components/theme/brightness_scope.hpp"

#include "app/design/components/app_scopes.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/widgets/icon_theme.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::kit {

engine::WidgetRef BrightnessScope::build(engine::BuildContext& context) const {
  const CoreBrightness brightness = props.brightness;
  const ThemeData& theme = Theme::of(context);
  const ThemeData* published = AppBrightnessThemes::maybeOf(context, brightness);

  ThemeData::Changes changes;
  if (published) {
    changes.colorScheme = published->colorScheme();
    changes.surfaceBackdropBrightness = published->surfaceBackdropBrightness();
    changes.surfaceBodyShade = published->surfaceBodyShade();
    if (published->surfaceOpacity()) changes.surfaceOpacity = published->surfaceOpacity();
  } else if (theme.coreBrightness() == CoreBrightness::dark) {
    changes.colorScheme = ThemeData::fromCore(brightness == CoreBrightness::dark ? CoreThemePresets::dark()
                                                                                 : CoreThemePresets::light())
                              .colorScheme();
  }
  changes.geometry = theme.geometry().atBrightness(brightness);
  ThemeData forced = theme.copyWith(changes);

  const engine::Color onSurface = CoreColorToToolkit::toValue(forced.colorScheme().onSurface());
  engine::WidgetRef child = engine::IconTheme::merge(context, {.color = onSurface}, props.child);
  child = engine::DefaultTextStyle::merge(context, {.color = onSurface}, child);
  return Theme({.data = std::move(forced), .child = child});
}

}  // namespace tarvik::kit
