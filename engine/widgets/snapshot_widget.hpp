#pragma once

#include "engine/rendering/snapshot.hpp"
#include "engine/widgets/framework.hpp"

namespace tarvik::engine {

/// Paints its child from a captured image while the controller allows it (see
/// `RenderSnapshot`). The capture uses the surrounding device pixel ratio times `scale`.
class SnapshotWidget final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    std::shared_ptr<SnapshotController> controller{};
    std::shared_ptr<SnapshotPainter> painter{};
    SnapshotMode mode = SnapshotMode::normal;
    bool autoresize = false;
    /// Below 1, a coarser and cheaper capture (say, while the image moves too fast for
    /// its detail to show); a change of scale captures again.
    double scale = 1;
    WidgetRef child{};
  };
  explicit SnapshotWidget(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

}  // namespace tarvik::engine
