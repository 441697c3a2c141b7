// The application module's entry point, which the engine calls once the window exists.

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/core_theme_presets.hpp"
#include "app/settings/notification_bus_handler.hpp"
#include "engine/embedding/engine.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"
#include "runner/app_link_stream.hpp"

namespace {

/// The module's state that lives as long as the engine: it goes with the engine's
/// plug-ins, before the messenger it uses.
class ModuleState final : public tarvik::engine::Plugin {
 public:
  explicit ModuleState(tarvik::engine::Engine& engine)
      : clock(engine.loop().context()),
        links(engine.appMessenger()),
        notifications(engine.loop().executor(), clock, engine.messenger()) {}
  tarvik::platform::SystemClock clock;
  tarvik::runner::AppLinkStream links;
  // The native side of the desktop notifications channel.
  tarvik::NotificationBusHandler notifications;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void TarvikAppMain(tarvik::engine::Engine* engine) {
  using namespace tarvik;
  engine->registrarForPlugin("TarvikAppModule").addPlugin(std::make_unique<ModuleState>(*engine));
  if (engine::AppView* view = engine->view()) {
    // The desktop's colour scheme picks the theme; the page shows its surface.
    auto page = engine::Builder({.builder = [](engine::BuildContext& context) -> engine::WidgetRef {
      const auto& scheme = kit::Theme::of(context).colorScheme();
      return engine::ColoredBox({.color = kit::CoreColorToToolkit::toValue(scheme.surface())});
    }});
    view->setRoot(kit::KuvoApp({.home = std::move(page),
                                .theme = kit::ThemeData::fromCore(CoreThemePresets::light()),
                                .darkTheme = kit::ThemeData::fromCore(CoreThemePresets::dark())}));
  }
}
