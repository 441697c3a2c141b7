#pragma once

#include "app/views/tarvik_theme.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/theme/theme_data.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/foundation/change_notifier.hpp"
#include "engine/widgets/basic.hpp"

#include <functional>

namespace tarvik::preview_test {

/// `child` in an app frame (with the overlay that tooltips and popovers need), in the
/// product's dark theme or the kit's light one.
inline engine::WidgetRef app(engine::WidgetRef child, bool dark = true) {
  auto page = engine::Builder({.builder = [child = std::move(child)](engine::BuildContext& context) {
    return engine::WidgetRef(engine::ColoredBox(
        {.color = kit::CoreColorToToolkit::toValue(kit::Theme::of(context).colorScheme().surface()), .child = child}));
  }});
  return kit::KuvoApp({.home = std::move(page),
                       .theme = dark ? views::TarvikTheme::dark() : kit::ThemeData::fromCore(CoreThemePresets::light()),
                       .themeMode = dark ? CoreThemeMode::dark : CoreThemeMode::light});
}

}  // namespace tarvik::preview_test

namespace tarvik::preview_test {

/// Shows whatever `build` gives inside one app frame, rebuilt on `changed()`: the frame's
/// first route is built once, so a test that changes its view goes through this.
class Host : public engine::ChangeNotifier {
 public:
  void changed() { notifyListeners(); }
  engine::WidgetRef root(std::function<engine::WidgetRef()> build, bool dark = true) {
    build_ = std::move(build);
    return app(engine::ListenableBuilder(
                   {.listenable = this, .builder = [this](engine::BuildContext&, const engine::WidgetRef&) { return build_(); }}),
               dark);
  }
  void setBuild(std::function<engine::WidgetRef()> build) {
    build_ = std::move(build);
    changed();
  }

 private:
  std::function<engine::WidgetRef()> build_;
};

}  // namespace tarvik::preview_test
