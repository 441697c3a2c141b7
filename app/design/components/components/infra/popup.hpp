#pragma once

#include "app/design/components/components/infra/surface_resolvers.hpp"
#include "app/design/core/geometry/core_layout_enums.hpp"
#include "app/design/core/styles/core_popup_style.hpp"
#include "app/design/core/surface/core_surface_refraction.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <optional>
#include <vector>

namespace tarvik::kit {

/// The look of a popup panel, every value resolved against the theme.
struct ResolvedPopup {
  engine::EdgeInsets padding{};
  engine::BorderRadius borderRadius{};  ///< never scaled
  double borderWidth = 0;
  engine::Color color{};
  engine::Color borderColor{};
  std::vector<engine::BoxShadow> shadows{};
  std::vector<engine::BoxShadow> insetShadows{};
  double minWidth = 0;
  double maxWidth = 0;
  double gap = 0;
  engine::Color textColor{};
  platform::Duration showDuration{};
  platform::Duration dismissDuration{};
  std::optional<double> blur{};
  std::optional<double> saturation{};
  std::optional<double> backdropBrightness{};
  std::optional<ResolvedSurfaceSheen> sheen{};
  std::optional<CoreSurfaceRefraction> refraction{};
  bool isGlass = false;
  bool operator==(const ResolvedPopup&) const = default;
};

/// The popup panel of `style` in the functional surface material of the nearest theme at
/// the current surface depth. Only a fill that shows takes the glass material.
ResolvedPopup resolvePopup(engine::BuildContext& context, const std::optional<CorePopupStyle>& style = std::nullopt);

/// Whether popups below scroll their content; a scope rebuilds its dependants when that
/// changes.
class PopupScrollScope final : public engine::InheritedWidget {
 public:
  struct Props {
    engine::Key key{};
    bool scrollable = false;
    engine::WidgetRef child{};
  };
  explicit PopupScrollScope(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget& old) const override;
  /// The nearest flag, false without a scope.
  static bool of(engine::BuildContext& context);
  Props props;
};

/// The panel floating content sits in (menus, popovers, toolbar groups): its children in a
/// column or a row on a filled, bordered, shadowed panel that is as wide as its widest
/// child between the style's minimum and maximum widths. A glass panel casts its shadow
/// only outside itself. Under a true `PopupScrollScope` a vertical panel scrolls.
class Popup final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetList children{};
    CoreAxis direction = CoreAxis::vertical;
    std::optional<CorePopupStyle> style{};
  };
  explicit Popup(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
