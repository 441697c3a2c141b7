#pragma once

#include "engine/painting/decoration.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/framework.hpp"

#include <vector>

namespace tarvik::kit {

/// Paints inner shadows over its child: each shadow is cast inwards from the edge of the
/// rounded box, offset by the shadow's offset and widened by its spread. Without shadows
/// it is just its child.
class InsetShadow final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<engine::BoxShadow> shadows{};
    engine::BorderRadius borderRadius{};
    engine::WidgetRef child{};
  };
  explicit InsetShadow(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The painter behind `InsetShadow`.
class InsetShadowPainter final : public engine::CustomPainter {
 public:
  InsetShadowPainter(std::vector<engine::BoxShadow> shadows, engine::BorderRadius borderRadius)
      : shadows_(std::move(shadows)), borderRadius_(borderRadius) {}
  void paint(engine::Canvas& canvas, engine::Size size) const override;
  bool shouldRepaint(const engine::CustomPainter& oldDelegate) const override;

 private:
  std::vector<engine::BoxShadow> shadows_;
  engine::BorderRadius borderRadius_;
};

}  // namespace tarvik::kit
