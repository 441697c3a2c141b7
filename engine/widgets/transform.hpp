#pragma once

#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::engine {

// Widgets that paint their child transformed: by a matrix, or scaled to fit.

class Transform final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    Matrix4 transform{};
    std::optional<Offset> origin{};
    std::optional<Alignment> alignment{};
    bool transformHitTests = true;
    WidgetRef child{};
  };
  explicit Transform(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  static Transform rotate(double radians, WidgetRef child, Alignment alignment = Alignment::center());
  static Transform scale(double factor, WidgetRef child, Alignment alignment = Alignment::center());
  static Transform translate(Offset offset, WidgetRef child);
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class FittedBox final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    BoxFit fit = BoxFit::contain;
    Alignment alignment = Alignment::center();
    Clip clipBehavior = Clip::none;
    WidgetRef child{};
  };
  explicit FittedBox(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

}  // namespace tarvik::engine
