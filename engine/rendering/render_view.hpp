#pragma once

#include "engine/rendering/render_box.hpp"

namespace tarvik::engine {

class RasterSurface;

/// The root of a render tree: a box of the window's logical size whose layer scales
/// logical pixels to device pixels. Hosts (headless or windowed) composite its layer.
class RenderView : public RenderBoxWithChild, public HitTestable {
 public:
  struct Configuration {
    Size size{};
    double devicePixelRatio = 1.0;
    bool operator==(const Configuration&) const = default;
  };
  explicit RenderView(Configuration configuration);
  const Configuration& configuration() const { return configuration_; }
  void setConfiguration(const Configuration& c);
  bool isRepaintBoundary() const override { return true; }
  /// Prepares the first frame: attaches to `owner` and schedules layout and paint.
  void prepareInitialFrame(PipelineOwner& owner);
  /// Hit tests a point in logical coordinates; the view itself is the last entry.
  HitTestResult hitTestAt(Offset position) override;
  /// Composites the scene into `surface` (device pixels); returns the area redrawn.
  Rect compositeFrame(RasterSurface& surface, Color background = Color::transparent(), bool fullRedraw = false);
  void paint(PaintingContext& context, Offset offset) override;
  void applyPaintTransform(const RenderObject& child, Matrix4& transform) const override { (void)child; (void)transform; }

 protected:
  void performLayout() override;

 private:
  Configuration configuration_;
  std::unique_ptr<Compositor> compositor_;
  Size lastSurfaceSize_;
};

}  // namespace tarvik::engine
