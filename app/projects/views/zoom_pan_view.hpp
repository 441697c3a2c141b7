#pragma once

#include "engine/foundation/geometry.hpp"
#include "engine/foundation/matrix4.hpp"
#include "engine/widgets/framework.hpp"

#include <memory>

namespace tarvik {

/// Where content laid out at the size of its viewport is drawn once zoomed and panned:
/// `offset` is the content's top-left corner in the viewport, `scale` its zoom.
///
/// Every change is clamped: the scale stays within its bounds; along an axis where the
/// zoomed content is at least as large as the viewport it always covers the viewport (no
/// empty border can be dragged in), and where it is smaller it is centred.
class ZoomPanGeometry {
 public:
  ZoomPanGeometry(double minScale, double maxScale);

  double scale() const { return scale_; }
  engine::Offset offset() const { return offset_; }
  engine::Size viewport() const { return viewport_; }
  double minScale() const { return minScale_; }
  double maxScale() const { return maxScale_; }

  /// A new viewport size keeps the scale and clamps the offset again.
  void setViewport(engine::Size viewport);
  /// Multiplies the scale by `factor` (clamped) keeping the content point under `focal`
  /// (viewport coordinates) where it is, as far as the bounds allow. Whether anything moved.
  bool zoomAt(engine::Offset focal, double factor);
  /// Moves the content by `delta`, as far as the bounds allow. Whether anything moved.
  bool panBy(engine::Offset delta);
  /// The content's transform within the viewport.
  engine::Matrix4 matrix() const;
  /// The content point shown at `viewportPoint`.
  engine::Offset toContent(engine::Offset viewportPoint) const;

 private:
  void clamp();

  double minScale_;
  double maxScale_;
  double scale_ = 1;
  engine::Offset offset_{};
  engine::Size viewport_{};
};

/// Shows `child` at the size the view is given, zoomed with the mouse wheel (or trackpad
/// scrolling, or a pinch) about the pointer between `minScale` and `maxScale`, and panned
/// by dragging; the content is clipped to the view and kept within the bounds of
/// `ZoomPanGeometry`.
class ZoomPanView final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    double minScale = 0.25;
    double maxScale = 8;
    engine::WidgetRef child{};
  };
  explicit ZoomPanView(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The scale change of one wheel step of `scrollDeltaY` logical pixels (a plain notch
  /// zooms by about 1.28 times; towards the user zooms out).
  static double wheelFactor(double scrollDeltaY);

  Props props;
};

class ZoomPanViewState final : public engine::State<ZoomPanView> {
 public:
  ZoomPanViewState();
  engine::WidgetRef build(engine::BuildContext& context) override;

  const ZoomPanGeometry& geometry() const { return geometry_; }

 private:
  void change(bool moved);

  ZoomPanGeometry geometry_;
  double gestureStartScale_ = 1;
  engine::Offset pressedAt_{};
};

}  // namespace tarvik
