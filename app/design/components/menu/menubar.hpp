#pragma once

#include "app/design/components/components/infra/surface_resolvers.hpp"
#include "app/design/core/styles/core_button_style.hpp"
#include "app/design/core/styles/core_item_records.hpp"
#include "app/design/core/styles/core_menubar_style.hpp"
#include "app/design/core/styles/core_popup_style.hpp"
#include "app/design/core/surface/core_surface_refraction.hpp"

#include "engine/painting/decoration.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>
#include <vector>

namespace tarvik::kit {

/// A menubar's look, resolved once per build.
struct ResolvedMenubar {
  engine::EdgeInsets padding{};
  engine::BorderRadius radius{};
  double borderWidth = 0;
  engine::Color fill{};
  engine::Color stroke{};
  CoreButtonStyle triggerStyle{};
  CoreButtonStyle openTriggerStyle{};
  CorePopupStyle panelStyle{};
  double panelOffset = 4;
  engine::TextStyle labelStyle{};
  engine::TextStyle openLabelStyle{};
  std::vector<engine::BoxShadow> shadows{};
  std::optional<double> blurRadius{};
  std::optional<double> saturation{};
  std::optional<double> backdropBrightness{};
  std::optional<ResolvedSurfaceSheen> sheen{};
  std::optional<CoreSurfaceRefraction> refraction{};
};

ResolvedMenubar resolveMenubar(engine::BuildContext& context);

/// A horizontal bar of menu titles with at most one menu open, shown under its title in a
/// non-modal panel. A click on a title opens its menu and a click on the open title
/// closes it; once a menu is open, hovering another title switches to that menu. Titles
/// and panels count as one region, so switching is never taken for an outside tap, and a
/// tap outside both closes the menu. Choosing an entry closes the menu before its callback
/// runs. The titles take focus and activate with Enter or Space but draw no focus ring.
class Menubar final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<CoreMenubarMenu> menus{};
    CoreMenubarVariant variant = CoreMenubarVariant::standard;
  };
  explicit Menubar(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
