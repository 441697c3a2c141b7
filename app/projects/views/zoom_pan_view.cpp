#include "app/projects/views/zoom_pan_view.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/listener.hpp"
#include "platform/base/errors.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik {

ZoomPanGeometry::ZoomPanGeometry(double minScale, double maxScale) : minScale_(minScale), maxScale_(maxScale) {
  if (!(minScale > 0) || !(maxScale >= minScale)) throw platform::ArgumentError("minScale", "must be positive and at most maxScale");
  scale_ = std::clamp(1.0, minScale_, maxScale_);
}

void ZoomPanGeometry::setViewport(engine::Size viewport) {
  if (viewport == viewport_) return;
  viewport_ = viewport;
  clamp();
}

bool ZoomPanGeometry::zoomAt(engine::Offset focal, double factor) {
  if (!std::isfinite(factor) || factor <= 0) return false;
  const double next = std::clamp(scale_ * factor, minScale_, maxScale_);
  if (next == scale_) return false;
  const engine::Offset anchor = toContent(focal);
  const double oldScale = scale_;
  const engine::Offset oldOffset = offset_;
  scale_ = next;
  offset_ = engine::Offset{focal.dx - anchor.dx * scale_, focal.dy - anchor.dy * scale_};
  clamp();
  return scale_ != oldScale || offset_ != oldOffset;
}

bool ZoomPanGeometry::panBy(engine::Offset delta) {
  const engine::Offset old = offset_;
  offset_ = offset_ + delta;
  clamp();
  return offset_ != old;
}

engine::Matrix4 ZoomPanGeometry::matrix() const {
  return engine::Matrix4::translationValues(offset_.dx, offset_.dy) * engine::Matrix4::diagonal3Values(scale_, scale_);
}

engine::Offset ZoomPanGeometry::toContent(engine::Offset viewportPoint) const {
  return {(viewportPoint.dx - offset_.dx) / scale_, (viewportPoint.dy - offset_.dy) / scale_};
}

void ZoomPanGeometry::clamp() {
  const auto axis = [this](double offset, double extent) {
    const double zoomed = extent * scale_;
    if (zoomed <= extent) return (extent - zoomed) / 2;
    return std::clamp(offset, extent - zoomed, 0.0);
  };
  offset_ = engine::Offset{axis(offset_.dx, viewport_.width), axis(offset_.dy, viewport_.height)};
}

std::unique_ptr<engine::StateBase> ZoomPanView::createState() const { return std::make_unique<ZoomPanViewState>(); }

double ZoomPanView::wheelFactor(double scrollDeltaY) { return std::exp(-scrollDeltaY / 200); }

ZoomPanViewState::ZoomPanViewState() : geometry_(0.25, 8) {}

void ZoomPanViewState::change(bool moved) {
  if (moved) setState([] {});
}

engine::WidgetRef ZoomPanViewState::build(engine::BuildContext&) {
  // New bounds start over at scale 1; the layout below sets the viewport again.
  if (geometry_.minScale() != widget().props.minScale || geometry_.maxScale() != widget().props.maxScale) {
    geometry_ = ZoomPanGeometry(widget().props.minScale, widget().props.maxScale);
  }
  engine::WidgetRef content = engine::LayoutBuilder(
      {.builder = [this](engine::BuildContext&, const engine::BoxConstraints& constraints) -> engine::WidgetRef {
        const engine::Size viewport = constraints.biggest();
        // Unbounded room has no viewport to keep the content in; show it unzoomed.
        if (!std::isfinite(viewport.width) || !std::isfinite(viewport.height)) return widget().props.child;
        geometry_.setViewport(viewport);
        return engine::Transform(
            {.transform = geometry_.matrix(),
             .child = engine::SizedBox(
                 {.width = viewport.width, .height = viewport.height, .child = widget().props.child})});
      }});
  return engine::ClipRect(
      {.child = engine::Listener(
           {.onPointerDown = [this](const engine::PointerEvent& e) { pressedAt_ = e.localPosition; },
            .onPointerSignal =
                [this](const engine::PointerEvent& e) {
                  if (e.isScroll() && e.scrollDelta.dy != 0) {
                    change(geometry_.zoomAt(e.localPosition, ZoomPanView::wheelFactor(e.scrollDelta.dy)));
                  }
                },
            .behavior = engine::HitTestBehavior::opaque,
            .child = engine::GestureDetector(
                {.onScaleStart =
                     [this](const engine::ScaleStartDetails& d) {
                       gestureStartScale_ = geometry_.scale();
                       // A drag starts only past the slop; the content still follows the
                       // pointer from where it went down.
                       if (d.pointerCount == 1) change(geometry_.panBy(d.focalPoint.local - pressedAt_));
                     },
                 .onScaleUpdate =
                     [this](const engine::ScaleUpdateDetails& d) {
                       // Pinch about the fingers' centre, then follow its movement.
                       bool moved = false;
                       if (d.scale != 1) {
                         moved = geometry_.zoomAt(d.focalPoint.local, gestureStartScale_ * d.scale / geometry_.scale());
                       }
                       moved = geometry_.panBy(d.focalPointDelta) || moved;
                       change(moved);
                     },
                 .behavior = engine::HitTestBehavior::opaque,
                 .child = std::move(content)})})});
}

}  // namespace tarvik
