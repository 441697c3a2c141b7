#pragma once

#include "engine/widgets/framework.hpp"

namespace tarvik::kit {

/// The box of `TouchTarget`: lays out and paints exactly as its child, but is hit within
/// a square of at least `minimum` centred on it. A hit in the grown area reaches the child
/// at the nearest point inside the box, so the child behaves as if pressed at its edge.
class RenderTouchTarget final : public engine::RenderProxyBox {
 public:
  explicit RenderTouchTarget(double minimum) : minimum_(minimum) {}
  double minimum() const { return minimum_; }
  /// Only what assistive technology reads of the box could change: no layout or paint.
  void setMinimum(double minimum) { minimum_ = minimum; }
  bool hitTest(engine::BoxHitTestResult& result, engine::Offset position) override;

 private:
  double minimum_;
};

/// Keeps a small control (a 16 px checkbox, a radio dot) easy to hit: grows its hit area
/// to a `minimum` square without changing layout or painting.
class TouchTarget final : public engine::SingleChildRenderObjectWidget {
 public:
  struct Props {
    engine::Key key{};
    double minimum = 24;
    engine::WidgetRef child{};
  };
  explicit TouchTarget(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext& context) const override;
  void updateRenderObject(engine::BuildContext& context, engine::RenderObject& renderObject) const override;
  Props props;
};

}  // namespace tarvik::kit
