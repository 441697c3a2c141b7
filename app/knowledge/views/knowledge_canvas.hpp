#pragma once

// The pieces the knowledge map and the trace picture share: a pan-and-zoom viewer over a
// fixed-size canvas with a transformation its owner keeps, a layout that centres each
// view on its own point, and a box that reports its laid-out size.

#include "engine/foundation/change_notifier.hpp"
#include "engine/foundation/geometry.hpp"
#include "engine/foundation/matrix4.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tarvik {

/// A uniform scale, then a translation, from canvas to viewer coordinates.
class KnowledgeViewTransform final : public engine::ChangeNotifier {
 public:
  double scale() const { return scale_; }
  engine::Offset translation() const { return translation_; }
  void set(double scale, engine::Offset translation);
  /// Whether anyone has set it yet.
  bool placed() const { return placed_; }
  engine::Matrix4 matrix() const;
  /// The canvas point shown at `viewerPoint`.
  engine::Offset toCanvas(engine::Offset viewerPoint) const;

 private:
  double scale_ = 1;
  engine::Offset translation_{};
  bool placed_ = false;
};

/// Shows a canvas of `childSize` through `transform`, clipped to its own bounds: dragging
/// the background pans and the wheel zooms about the pointer, between `minScale` and
/// `maxScale`. The canvas keeps its own size whatever the viewer's. Panning stops where
/// the canvas, grown by `boundaryMargin` on every side, would no longer cover the viewer
/// (or, for a canvas smaller than the viewer, would leave it). `interactive` is asked at
/// every event, so a drag that begins inside the canvas can turn the viewer off at once.
class KnowledgePanZoom final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    KnowledgeViewTransform* transform = nullptr;
    engine::Size childSize{};
    double minScale = 0.3;
    double maxScale = 3.0;
    double boundaryMargin = 0;
    std::function<bool()> interactive{};
    engine::WidgetRef child{};
  };
  explicit KnowledgePanZoom(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The scale change of one wheel step of `scrollDeltaY` logical pixels.
  static double wheelFactor(double scrollDeltaY);
  /// `translation` moved back within the bounds described above.
  static engine::Offset clampTranslation(engine::Offset translation, double scale, engine::Size childSize,
                                         engine::Size viewport, double margin);

  Props props;
};

/// Where one child of a `KnowledgeCanvasLayout` goes: centred on `at`, or with its top
/// edge's middle at `at`; laid out within `maxWidth`.
struct KnowledgeCanvasPlace {
  engine::Offset at{};
  bool topCentre = false;
  double maxWidth = engine::kInfinity;
};

/// Lays out children named by `LayoutId` on a canvas of fixed size: the child named
/// `fillId` over the whole canvas, every other one loosely and placed by its entry.
engine::WidgetRef knowledgeCanvas(engine::Size size, std::map<std::string, KnowledgeCanvasPlace> places,
                                  engine::WidgetList children, std::string fillId = "fill");

/// Calls `onSize` with its child's size after every layout.
class KnowledgeReportSize final : public engine::SingleChildRenderObjectWidget {
 public:
  struct Props {
    engine::Key key{};
    std::function<void(engine::Size)> onSize{};
    engine::WidgetRef child{};
  };
  explicit KnowledgeReportSize(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext& context) const override;
  void updateRenderObject(engine::BuildContext& context, engine::RenderObject& r) const override;
  Props props;
};

}  // namespace tarvik
