#pragma once

#include "app/design/components/kuvo_layer.hpp"
#include "app/design/components/theme/theme_data.hpp"

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/styles/core_density.hpp"
#include "app/design/core/surface/core_surface_style.hpp"
#include "app/design/core/surface/core_surface_tuning.hpp"
#include "app/design/core/theme/core_theme_data.hpp"
#include "engine/widgets/framework.hpp"
#include "engine/widgets/localizations.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::kit {

/// The root view of every window tree that uses the kit. It gives the toolkit's own
/// views their colours (from the light kit theme, whatever the mode), installs the kit
/// scroll behaviour and the arc flight of shared elements, and runs the application
/// frame: localizations, the navigator whose pages are kit page routes, and the layer
/// stack (`KuvoLayer`) around every route's content, which chooses the active kit theme.
///
/// The frame keeps its navigator and routes when the root is rebuilt with new settings.
class KuvoApp final : public engine::StatefulWidget {
 public:
  using RouteBuilder = std::function<engine::WidgetRef(engine::BuildContext&)>;
  struct Props {
    engine::Key key{};
    /// The content of the first route.
    engine::WidgetRef home{};
    /// Named routes of the frame.
    std::map<std::string, RouteBuilder> routes{};
    /// Wraps every route's content inside the layer stack; none leaves it unwrapped.
    AppBuilder builder{};
    std::string title{};
    /// The light kit theme.
    ThemeData theme;
    std::optional<ThemeData> darkTheme{};
    CoreThemeMode themeMode = CoreThemeMode::system;
    CoreSurfaceStyleId surfaceStyle = CoreSurfaceStyleId::defaultStyle;
    CoreSurfaceTuning surfaceTuning{};
    CoreDensity density = CoreDensity::standard;
    /// Delegates asked before the standard ones.
    std::optional<engine::LocalizationsDelegateList> localizationsDelegates{};
    std::vector<engine::Locale> supportedLocales{engine::Locale("en", "US")};
    std::vector<CoreColor> recentColors{};
    std::size_t maxRecentColors = 10;
  };
  explicit KuvoApp(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The frame's delegates in the order it asks them: `extra` (if any), the six standard
  /// toolkit delegates, and the kit's own delegate last.
  static engine::LocalizationsDelegateList localizationsDelegatesFor(
      const std::optional<engine::LocalizationsDelegateList>& extra);
  /// Whether the app's surface style needs the refraction program warmed up.
  static bool needsRefractionWarmUp(CoreSurfaceStyleId surfaceStyle);

  Props props;
};

}  // namespace tarvik::kit
