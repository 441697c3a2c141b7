#pragma once

#include "app/design/components/theme/theme_data.hpp"

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/layout/core_breakpoint.hpp"
#include "app/design/core/styles/core_density.hpp"
#include "app/design/core/surface/core_surface_style.hpp"
#include "app/design/core/surface/core_surface_tuning.hpp"
#include "app/design/core/theme/core_theme_data.hpp"
#include "engine/widgets/framework.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace tarvik::kit {

/// Wraps the content of every route inside the app-wide layer stack.
using AppBuilder = std::function<engine::WidgetRef(engine::BuildContext&, const engine::WidgetRef& child)>;

/// Sits between the application frame and the content of every route. It chooses the
/// active kit theme (light or dark, from the theme mode and the platform brightness),
/// derives it for high contrast, the breakpoint tier of the window width and the pixel
/// ratio, animates theme changes over 150 ms, publishes the app-wide scopes (both
/// brightness themes, the typography of each tier, pixel ratio, density, surface style,
/// reduced motion, quality tier, fold features) and stacks the app-wide layers around the
/// content.
///
/// Resizing the window within one breakpoint tier does not rebuild the app below: the
/// stack keeps the body it built for the tier and hands the very same widget back. A
/// new tier, a new configuration, or a change of brightness, high contrast or pixel ratio
/// builds it again.
class KuvoLayer final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    ThemeData theme;
    std::optional<ThemeData> darkTheme{};
    CoreThemeMode themeMode = CoreThemeMode::system;
    CoreSurfaceStyleId surfaceStyle = CoreSurfaceStyleId::defaultStyle;
    CoreSurfaceTuning surfaceTuning{};
    CoreDensity density = CoreDensity::standard;
    /// Wraps the content; none leaves it unwrapped.
    AppBuilder builder{};
    std::vector<CoreColor> recentColors{};
    std::size_t maxRecentColors = 10;
    /// The route content; none shows an empty box.
    engine::WidgetRef child{};
  };
  explicit KuvoLayer(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// What the status bar should look like over the app (read by hosts that have one).
struct SystemOverlayStyle {
  engine::Brightness statusBarBrightness = engine::Brightness::light;
  engine::Brightness statusBarIconBrightness = engine::Brightness::dark;
  bool operator==(const SystemOverlayStyle&) const = default;
};

/// Annotates the region it covers with the system overlay style.
class SystemOverlayAnnotation final : public engine::InheritedWidget {
 public:
  struct Props {
    engine::Key key{};
    SystemOverlayStyle value{};
    /// The annotation covers the region's whole size.
    bool sized = true;
    engine::WidgetRef child{};
  };
  explicit SystemOverlayAnnotation(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget& old) const override {
    return !(static_cast<const SystemOverlayAnnotation&>(old).props.value == props.value);
  }
  static const SystemOverlayStyle* maybeOf(engine::BuildContext& context);
  Props props;
};

namespace kuvo_layer_detail {

/// The layer stack's body for one breakpoint tier: the derived themes, the scopes and the
/// inner layers. Counted so that tests can see when the app below was rebuilt.
class KuvoLayerBody final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::WidgetRef layer{};  // the KuvoLayer
    CoreBreakpointTier tier = CoreBreakpointTier::desktop;
  };
  explicit KuvoLayerBody(Props p) : StatelessWidget(), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
  static inline int debugBuildCount = 0;
};

}  // namespace kuvo_layer_detail

}  // namespace tarvik::kit
