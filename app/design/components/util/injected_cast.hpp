#pragma once

#include "engine/painting/decoration.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <vector>

namespace tarvik::kit {

class ThemeData;

/// The cast shadows the theme's surface style adds around every surface: the outer
/// layers of its geometry constraint, strengthened for its brightness, in the scheme's
/// "shadow" colour. Empty when the style casts none.
std::vector<engine::BoxShadow> resolveInjectedCast(const ThemeData& theme);

/// Paints `shadows` around its child, only outside the child's rounded rectangle, so a
/// translucent or glass surface shows no dark patch through its body. With a `duration`
/// the shadows fade in and out when `visible` changes (never on creation); with none
/// they appear and go at once.
class InjectedCast final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<engine::BoxShadow> shadows{};
    engine::BorderRadius borderRadius{};
    bool visible = true;
    platform::Duration duration{};
    engine::WidgetRef child{};
  };
  explicit InjectedCast(Props p) : engine::StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
