#pragma once

#include "app/design/components/components/infra/surface_resolvers.hpp"

#include "app/design/core/geometry/core_layout_enums.hpp"
#include "app/design/core/styles/core_app_bar_style.hpp"
#include "app/design/core/styles/core_popup_style.hpp"
#include "app/design/core/surface/core_surface_refraction.hpp"
#include "app/design/core/surface/core_surface_token.hpp"

#include "engine/painting/color.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::kit {

/// An app bar's look, resolved once per build; lengths already scaled by the theme.
struct ResolvedAppBar {
  double height = 0;
  std::optional<CoreSurfaceToken> functionalSurface{};
  std::optional<ResolvedSurfaceSheen> sheen{};
  std::optional<CoreSurfaceRefraction> refraction{};
  /// The capsule each side's actions sit in; only on a glass theme surface.
  std::optional<CorePopupStyle> glassGroupStyle{};
  engine::Color background{};
  engine::EdgeInsets barPadding{};
  double gap = 0;
  double actionGap = 0;
  engine::TextStyle titleStyle{};
  engine::EdgeInsets titlePadding{};
};

/// Resolves an app bar of `variant` at `context`. On a glass theme surface the bar itself
/// is clear unless `style` gives it a background.
ResolvedAppBar resolveAppBar(engine::BuildContext& context, const std::optional<CoreAppBarStyle>& style,
                             CoreAppBarVariant variant = CoreAppBarVariant::standard);

/// The kit's top bar: a title between optional leading and trailing actions. On a flat
/// surface it paints its own (possibly blurred) background; on glass it stays clear and
/// each side's actions float in a capsule. The title fades in and sharpens from a blur as
/// its page enters, and the other way while another page covers it.
class AppBar final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef title{};
    engine::WidgetList leadingActions{};
    engine::WidgetList trailingActions{};
    CoreAppBarVariant variant = CoreAppBarVariant::standard;
    std::optional<CoreAppBarStyle> style{};
  };
  explicit AppBar(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// A row of toolbar actions in one capsule: on glass a clear capsule with soft shadows
/// whose buttons take the 44-high glass look, each at least 44 × 44; on a flat surface the
/// kit's popup panel. Takes no space without children.
class ToolbarGroupSurface final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetList children{};
    CoreAxis axis = CoreAxis::horizontal;
    std::optional<CorePopupStyle> style{};
  };
  explicit ToolbarGroupSurface(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
