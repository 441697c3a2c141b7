#include "app/knowledge/views/knowledge_canvas.hpp"

#include "engine/rendering/render_box.hpp"
#include "engine/rendering/wrap.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/listener.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik {

namespace {

using engine::Offset;
using engine::Size;

class CanvasDelegate final : public engine::MultiChildLayoutDelegate {
 public:
  CanvasDelegate(Size size, std::map<std::string, KnowledgeCanvasPlace> places, std::string fillId)
      : size_(size), places_(std::move(places)), fillId_(std::move(fillId)) {}

  Size getSize(const engine::BoxConstraints& constraints) const override { return constraints.constrain(size_); }

  void performLayout(Size size) override {
    if (hasChild(fillId_)) {
      layoutChild(fillId_, engine::BoxConstraints::tight(size));
      positionChild(fillId_, Offset::zero());
    }
    for (const auto& [id, place] : places_) {
      if (!hasChild(id)) continue;
      const Size child = layoutChild(id, engine::BoxConstraints{.maxWidth = place.maxWidth});
      const double top = place.topCentre ? place.at.dy : place.at.dy - child.height / 2;
      positionChild(id, {place.at.dx - child.width / 2, top});
    }
  }

  bool shouldRelayout(const engine::MultiChildLayoutDelegate&) const override { return true; }

 private:
  Size size_;
  std::map<std::string, KnowledgeCanvasPlace> places_;
  std::string fillId_;
};

class RenderReportSize final : public engine::RenderProxyBox {
 public:
  explicit RenderReportSize(std::function<void(Size)> onSize) : onSize_(std::move(onSize)) {}
  void setOnSize(std::function<void(Size)> onSize) { onSize_ = std::move(onSize); }

 protected:
  void performLayout() override {
    engine::RenderProxyBox::performLayout();
    if (onSize_) onSize_(size());
  }

 private:
  std::function<void(Size)> onSize_;
};

class KnowledgePanZoomState final : public engine::State<KnowledgePanZoom> {
 public:
  engine::WidgetRef build(engine::BuildContext&) override {
    return engine::LayoutBuilder({.builder = [this](engine::BuildContext&,
                                                    const engine::BoxConstraints& constraints) -> engine::WidgetRef {
      const auto& props = widget().props;
      viewport_ = constraints.biggest();
      engine::WidgetRef canvas = engine::OverflowBox({.alignment = engine::Alignment::topLeft(),
                                                      .minWidth = props.childSize.width,
                                                      .maxWidth = props.childSize.width,
                                                      .minHeight = props.childSize.height,
                                                      .maxHeight = props.childSize.height,
                                                      .child = props.child});
      return engine::ClipRect(
          {.child = engine::Listener(
               {.onPointerDown = [this](const engine::PointerEvent&) { panning_ = interactive(); },
                .onPointerMove = [this](const engine::PointerEvent& e) { panBy(e.localDelta); },
                .onPointerUp = [this](const engine::PointerEvent&) { panning_ = false; },
                .onPointerCancel = [this](const engine::PointerEvent&) { panning_ = false; },
                .onPointerSignal =
                    [this](const engine::PointerEvent& e) {
                      if (e.isScroll() && e.scrollDelta.dy != 0) zoomAt(e.localPosition, KnowledgePanZoom::wheelFactor(e.scrollDelta.dy));
                    },
                .behavior = engine::HitTestBehavior::opaque,
                .child = engine::Transform({.transform = transform().matrix(), .child = std::move(canvas)})})});
    }});
  }

 private:
  KnowledgeViewTransform& transform() const { return *widget().props.transform; }

  bool interactive() const { return !widget().props.interactive || widget().props.interactive(); }

  void panBy(Offset delta) {
    if (!panning_ || !interactive()) {
      panning_ = false;
      return;
    }
    const auto& props = widget().props;
    const Offset next = KnowledgePanZoom::clampTranslation(transform().translation() + delta, transform().scale(),
                                                           props.childSize, viewport_, props.boundaryMargin);
    move(transform().scale(), next);
  }

  void zoomAt(Offset focal, double factor) {
    if (!interactive() || !std::isfinite(factor) || factor <= 0) return;
    const auto& props = widget().props;
    const double scale = std::clamp(transform().scale() * factor, props.minScale, props.maxScale);
    const Offset anchor = transform().toCanvas(focal);
    const Offset next = KnowledgePanZoom::clampTranslation(focal - anchor * scale, scale, props.childSize, viewport_,
                                                           props.boundaryMargin);
    move(scale, next);
  }

  // The owner rebuilds this viewer whenever it sets the transformation itself.
  void move(double scale, Offset translation) {
    if (scale == transform().scale() && translation == transform().translation()) return;
    transform().set(scale, translation);
    setState([] {});
  }

  Size viewport_{};
  bool panning_ = false;
};

}  // namespace

void KnowledgeViewTransform::set(double scale, Offset translation) {
  placed_ = true;
  if (scale == scale_ && translation == translation_) return;
  scale_ = scale;
  translation_ = translation;
  notifyListeners();
}

engine::Matrix4 KnowledgeViewTransform::matrix() const {
  return engine::Matrix4::translationValues(translation_.dx, translation_.dy) *
         engine::Matrix4::diagonal3Values(scale_, scale_);
}

Offset KnowledgeViewTransform::toCanvas(Offset viewerPoint) const { return (viewerPoint - translation_) / scale_; }

std::unique_ptr<engine::StateBase> KnowledgePanZoom::createState() const {
  return std::make_unique<KnowledgePanZoomState>();
}

double KnowledgePanZoom::wheelFactor(double scrollDeltaY) { return std::exp(-scrollDeltaY / 200); }

Offset KnowledgePanZoom::clampTranslation(Offset translation, double scale, Size childSize, Size viewport,
                                          double margin) {
  const auto axis = [&](double t, double extent, double view) {
    if (!std::isfinite(view)) return t;
    // The grown canvas spans [t - margin·s, t + (extent + margin)·s] in the viewer.
    const double a = view - (extent + margin) * scale;
    const double b = margin * scale;
    return std::clamp(t, std::min(a, b), std::max(a, b));
  };
  return {axis(translation.dx, childSize.width, viewport.width), axis(translation.dy, childSize.height, viewport.height)};
}

engine::WidgetRef knowledgeCanvas(Size size, std::map<std::string, KnowledgeCanvasPlace> places,
                                  engine::WidgetList children, std::string fillId) {
  return engine::SizedBox(
      {.width = size.width,
       .height = size.height,
       .child = engine::CustomMultiChildLayout(
           {.delegate = std::make_shared<CanvasDelegate>(size, std::move(places), std::move(fillId)),
            .children = std::move(children)})});
}

std::unique_ptr<engine::RenderObject> KnowledgeReportSize::createRenderObject(engine::BuildContext&) const {
  return std::make_unique<RenderReportSize>(props.onSize);
}

void KnowledgeReportSize::updateRenderObject(engine::BuildContext&, engine::RenderObject& r) const {
  static_cast<RenderReportSize&>(r).setOnSize(props.onSize);
}

}  // namespace tarvik
