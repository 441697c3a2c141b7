#pragma once

#include "app/design/components/components/infra/surface_resolvers.hpp"
#include "app/design/core/layout/core_navigation_geometry.hpp"
#include "app/design/core/surface/core_surface_refraction.hpp"

#include "engine/painting/color.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <chrono>
#include <optional>
#include <string>

namespace tarvik::kit {

/// A tooltip bubble's look.
struct ResolvedTooltip {
  engine::Color fill{};
  double radius = 8;
  engine::EdgeInsets padding{};
  engine::EdgeInsets margin{};
  double tailWidth = 0;
  double tailHeight = 0;
  engine::TextStyle textStyle{};
  std::optional<double> blurRadius{};
  std::optional<double> saturation{};
  std::optional<double> backdropBrightness{};
  std::optional<double> opacity{};
  std::optional<ResolvedSurfaceSheen> sheen{};
};

ResolvedTooltip resolveTooltip(engine::BuildContext& context);

/// A small bubble with `message` (or `content`) next to `child` while the pointer rests on
/// it: shown once the pointer has stayed for the show delay, closed once it has been gone
/// for the hide delay. The bubble sits on the `position` side and moves to the opposite
/// side when there is no room. It is not modal: a tap outside it (the target included)
/// closes it, and it comes back only after the pointer leaves and returns. `message` is
/// announced as the target's tooltip unless `content` replaces it or it is empty. With an
/// empty `message` and no `content` there is no bubble; one shown closes.
class Tooltip final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string message{};
    engine::WidgetRef content{};
    engine::WidgetRef child{};
    CoreTooltipPosition position = CoreTooltipPosition::top;
    platform::Duration showDelay = std::chrono::milliseconds(150);
    platform::Duration hideDelay = std::chrono::milliseconds(150);
  };
  explicit Tooltip(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
