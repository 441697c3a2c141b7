#pragma once

#include "app/views/preview/tarvik_preview_device.hpp"
#include "app/views/preview/tarvik_preview_measurements.hpp"

#include "engine/foundation/change_notifier.hpp"
#include "engine/foundation/matrix4.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/widgets/framework.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace tarvik::views {

/// The surface with the measurement guides over it, unless the page reported that it
/// draws them itself; publishes the guides to the surface through `TarvikPreviewGuideScope`.
class TarvikPreviewMeasurementLayer final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::optional<TarvikPreviewMeasurements> measurements{};
    std::optional<engine::EdgeInsets> safeInsets{};
    engine::WidgetRef child{};
  };
  explicit TarvikPreviewMeasurementLayer(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// Tells the content of a measured foldable whether it is shown through the fold
/// projection, and offers a slot (owned by the frame) drawn centred above the device while
/// it folds. Dependants rebuild when `folding` changes.
class TarvikPreviewFoldScope final : public engine::InheritedWidget {
 public:
  struct Props {
    engine::Key key{};
    bool folding = false;
    engine::ValueNotifier<engine::WidgetRef>* overlay = nullptr;
    engine::WidgetRef child{};
  };
  explicit TarvikPreviewFoldScope(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  static const TarvikPreviewFoldScope* maybeOf(engine::BuildContext& context);
  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget& oldWidget) const override {
    return static_cast<const TarvikPreviewFoldScope&>(oldWidget).props.folding != props.folding;
  }
  Props props;
};

/// Where a folded screen panel shows the content: `bounds` (window coordinates) is the part
/// of the window the panel shows, `matrix` maps window coordinates onto the stack of the
/// measured frame (a plane-to-plane projection; z is unused).
struct TarvikFoldHitRegion {
  MockupRect bounds{};
  engine::Matrix4 matrix{};
};

/// Routes pointer input through folded screen panels: a hit inside a region's projection
/// is tested on the content box (found by `contentKey`) at the content point the panel
/// shows there; the first region whose content takes the hit wins. Takes all the space it
/// is given and paints nothing.
class TarvikFoldHitTarget final : public engine::LeafRenderObjectWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::GlobalKey contentKey{};
    std::vector<TarvikFoldHitRegion> regions{};
    /// Logical width of the window the content is laid out for.
    double windowWidth = 0;
  };
  explicit TarvikFoldHitTarget(Props p) : LeafRenderObjectWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext& context) const override;
  void updateRenderObject(engine::BuildContext& context, engine::RenderObject& renderObject) const override;
  Props props;
};

/// A catalogue device drawn as its measured mockup, scaled into the space (less 10 on
/// every side), turned with the device's rotation and folded at its fold angle, with the
/// page cut to the measured screen and, when the safe-area switch is on, the measurement
/// guides over it. Fold and rotation changes animate over 420 ms; a new profile jumps.
class TarvikPreviewMeasuredFrame final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    TarvikPreviewDevice device{};
    /// The live page, already under its `TarvikPreviewViewport`.
    engine::WidgetRef surface{};
    /// Upper bound of on-screen units per logical unit of the device's screen.
    std::optional<double> maxScale{};
  };
  explicit TarvikPreviewMeasuredFrame(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::views
