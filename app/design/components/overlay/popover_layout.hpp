#pragma once

#include "app/design/core/styles/core_popover_style.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/weak_ptr.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tarvik::kit {

/// Where a floating panel was laid out, in the coordinates of the overlay that holds it.
struct PanelGeometry {
  engine::Offset offset{};
  engine::Size size{};
  bool operator==(const PanelGeometry&) const = default;
};

using FlipCallback = std::function<void(bool invertedHorizontally, bool invertedVertically)>;
using PanelGeometryCallback = std::function<void(const PanelGeometry&)>;

/// The placement of a floating panel against its anchor point.
struct PopoverLayoutConfig {
  /// The point of the panel put on the anchor point.
  engine::Alignment alignment{};
  /// The point of the anchor that is the anchor point.
  engine::Alignment anchorAlignment{};
  /// When set, the window less these insets is the room that caps the panel's height; a
  /// panel as tall as the room is pinned to its top.
  std::optional<engine::EdgeInsets> fitInsets{};
  CorePopoverConstraint heightConstraint = CorePopoverConstraint::flexible;
  /// Distances from the layout's edges the panel keeps.
  engine::EdgeInsets margin{};
  /// The anchor point, in the layout's coordinates.
  engine::Offset position{};
  /// Of the painted panel, about the corner that faces the anchor.
  double scale = 1;
  engine::Alignment transformAlignment{};
  CorePopoverConstraint widthConstraint = CorePopoverConstraint::flexible;
  bool allowInvertHorizontal = true;
  bool allowInvertVertical = true;
  std::optional<engine::Size> anchorSize{};
  std::optional<engine::Offset> offset{};
  bool operator==(const PopoverLayoutConfig&) const = default;
};

/// Fills the overlay and places its one child, the panel: sized by the width rule, its
/// alignment point on the anchor point, mirrored to the other side of the anchor on an
/// axis where it does not fit (when allowed), then shifted back inside the margin box.
/// The flip pair and (when asked) the panel's rectangle are reported after the frame, and
/// only when they changed. Only the panel takes pointers; the rest passes through.
class RenderPopoverLayout final : public engine::RenderBoxWithChild {
 public:
  using PostFrame = std::function<void(std::function<void()>)>;
  RenderPopoverLayout(PopoverLayoutConfig config, PostFrame postFrame);

  void setConfig(const PopoverLayoutConfig& config);
  void setOnFlipResolved(FlipCallback callback) { onFlipResolved_ = std::move(callback); }
  void setOnGeometry(PanelGeometryCallback callback) { onGeometry_ = std::move(callback); }
  const PopoverLayoutConfig& config() const { return config_; }
  bool invertedHorizontally() const { return invertedHorizontally_; }
  bool invertedVertically() const { return invertedVertically_; }
  /// The panel's top-left after the last layout.
  engine::Offset panelOffset() const;
  /// The scale about the anchor-facing corner, in layout coordinates.
  engine::Matrix4 effectiveTransform() const;

  void paint(engine::PaintingContext& context, engine::Offset offset) override;
  void applyPaintTransform(const engine::RenderObject& child, engine::Matrix4& transform) const override;
  bool hitTest(engine::BoxHitTestResult& result, engine::Offset position) override;

  /// The child's constraints for the incoming ones.
  engine::BoxConstraints constraintsForChild(const engine::BoxConstraints& constraints);

 protected:
  bool sizedByParent() const override { return true; }
  engine::Size computeDryLayout(const engine::BoxConstraints& constraints) override { return constraints.biggest(); }
  void performLayout() override;
  bool hitTestChildren(engine::BoxHitTestResult& result, engine::Offset position) override;

 private:
  void reportFlip();
  void reportGeometry(engine::Offset offset, engine::Size size);

  PopoverLayoutConfig config_;
  PostFrame postFrame_;
  FlipCallback onFlipResolved_;
  PanelGeometryCallback onGeometry_;
  bool invertedHorizontally_ = false;
  bool invertedVertically_ = false;
  std::optional<std::pair<bool, bool>> reportedFlip_;
  std::optional<PanelGeometry> reportedGeometry_;
  std::shared_ptr<engine::TransformLayer> transformLayer_;
  platform::WeakPtrFactory<RenderPopoverLayout> weak_{this};
};

/// Configures a `RenderPopoverLayout`. The callbacks are replaced without a new layout.
class PopoverLayout final : public engine::SingleChildRenderObjectWidget {
 public:
  struct Props {
    engine::Key key{};
    PopoverLayoutConfig config{};
    FlipCallback onFlipResolved{};
    PanelGeometryCallback onGeometry{};
    engine::WidgetRef child{};
  };
  explicit PopoverLayout(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext& context) const override;
  void updateRenderObject(engine::BuildContext& context, engine::RenderObject& renderObject) const override;
  Props props;
};

/// Passes its constraints to its child, except that an unbounded width becomes the
/// child's maximum intrinsic width: the child fills a bounded width and hugs its content
/// in an unbounded one.
class RenderHugWhenUnbounded final : public engine::RenderProxyBox {
 protected:
  engine::Size computeDryLayout(const engine::BoxConstraints& constraints) override;
  std::optional<double> computeDryBaseline(const engine::BoxConstraints& constraints,
                                           engine::TextBaseline baseline) override;
  void performLayout() override;

 private:
  engine::BoxConstraints childConstraints(const engine::BoxConstraints& constraints);
};

class HugWhenUnbounded final : public engine::SingleChildRenderObjectWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef child{};
  };
  explicit HugWhenUnbounded(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext&) const override {
    return std::make_unique<RenderHugWhenUnbounded>();
  }
  Props props;
};

}  // namespace tarvik::kit
