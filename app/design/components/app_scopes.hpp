#pragma once

// The app-wide scopes the layer stack publishes for every kit view below it.

#include "app/design/components/theme/theme_data.hpp"

#include "app/design/core/color/core_brightness.hpp"
#include "app/design/core/layout/core_breakpoint.hpp"
#include "app/design/core/styles/core_density.hpp"
#include "app/design/core/surface/core_surface_style.hpp"
#include "app/design/core/typography/core_typography.hpp"
#include "engine/overlays/inherited_theme.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::kit {

/// The device pixel ratio, for views that snap edges to physical pixels. Dependants
/// rebuild when the ratio differs (a ratio that is not a number always counts as new).
class PixelSnap final : public engine::InheritedWidget {
 public:
  struct Props {
    engine::Key key{};
    double devicePixelRatio = 1;
    engine::WidgetRef child{};
  };
  explicit PixelSnap(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget& old) const override {
    return !(static_cast<const PixelSnap&>(old).props.devicePixelRatio == props.devicePixelRatio);
  }
  /// The nearest ratio, or none outside a kit app.
  static std::optional<double> maybeOf(engine::BuildContext& context);
  Props props;
};

/// The app's layout density. It is fixed for the life of the app: dependants never
/// rebuild for it.
class DensityScope final : public engine::InheritedWidget {
 public:
  struct Props {
    engine::Key key{};
    CoreDensity density = CoreDensity::standard;
    engine::WidgetRef child{};
  };
  explicit DensityScope(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget&) const override { return false; }
  /// The nearest density, `standard` without a scope.
  static CoreDensity of(engine::BuildContext& context);
  Props props;
};

/// The app's surface style. Fixed for the life of the app: dependants never rebuild for it.
class SurfaceStyleScope final : public engine::InheritedWidget {
 public:
  struct Props {
    engine::Key key{};
    CoreSurfaceStyleId surfaceStyle = CoreSurfaceStyleId::defaultStyle;
    engine::WidgetRef child{};
  };
  explicit SurfaceStyleScope(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget&) const override { return false; }
  /// The nearest style, `defaultStyle` without a scope.
  static CoreSurfaceStyleId of(engine::BuildContext& context);
  Props props;
};

/// The app's kit theme for each brightness, as derived for this window, so that a subtree
/// can be forced to one brightness (`BrightnessScope`). Dependants rebuild when either
/// theme is not equal to the old one.
class AppBrightnessThemes final : public engine::InheritedWidget {
 public:
  struct Props {
    engine::Key key{};
    ThemeData light;
    ThemeData dark;
    engine::WidgetRef child{};
  };
  explicit AppBrightnessThemes(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget& old) const override;
  /// The published theme of `brightness` (registering the caller), or none outside a kit app.
  static const ThemeData* maybeOf(engine::BuildContext& context, CoreBrightness brightness);
  Props props;
};

/// The typography of each breakpoint tier, as the app's theme gives it, so that a subtree
/// can show another tier's type (`TypographyTierScope`). It follows content that is shown
/// elsewhere (overlays, other routes) through theme capture.
class AppTypographyTiers final : public engine::InheritedTheme {
 public:
  struct Props {
    engine::Key key{};
    CoreTypography mobile{};
    CoreTypography tablet{};
    CoreTypography desktop{};
    engine::WidgetRef child{};
  };
  explicit AppTypographyTiers(Props p) : InheritedTheme(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget& old) const override;
  engine::WidgetRef wrap(engine::BuildContext& context, engine::WidgetRef child) const override;

  /// The nearest scope (registering the caller), or none.
  static const AppTypographyTiers* maybeOf(engine::BuildContext& context);

  const CoreTypography& typographyOf(CoreBreakpointTier tier) const;
  /// The first tier, in the order mobile, tablet, desktop, whose 22 role font sizes all
  /// equal those of `typography` (two absent sizes are equal); none when no tier matches.
  std::optional<CoreBreakpointTier> tierOf(const CoreTypography& typography) const;
  Props props;
};

}  // namespace tarvik::kit
