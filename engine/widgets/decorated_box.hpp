#pragma once

#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/framework.hpp"

namespace tarvik::engine {

class DecoratedBox final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    BoxDecoration decoration{};
    DecorationPosition position = DecorationPosition::background;
    WidgetRef child{};
  };
  explicit DecoratedBox(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

/// A box filled with one colour (hit by pointers over it).
class ColoredBox final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    Color color{};
    WidgetRef child{};
  };
  explicit ColoredBox(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext&) const override {
    return DecoratedBox({.decoration = BoxDecoration{.color = props.color}, .child = props.child});
  }
  Props props;
};

}  // namespace tarvik::engine
