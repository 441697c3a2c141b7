#pragma once

// The views inside the foldable frame: its screens, the motion blur and the box that
// hears its content ask for paint.

#include "app/design/core/component/contracts/mockup_foldable/fold_model.hpp"
#include "app/design/core/component/contracts/mockup_foldable/mockup_foldable_layout.hpp"

#include "engine/animation/animation_controller.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace tarvik::kit::mockup_foldable_detail {

using engine::WidgetRef;

/// A pass-through box that tells its owner whenever something below asks for paint.
class RenderRepaintListener final : public engine::RenderProxyBox {
 public:
  explicit RenderRepaintListener(std::function<void()> onRepaint) : onRepaint_(std::move(onRepaint)) {}
  void setOnRepaint(std::function<void()> onRepaint) { onRepaint_ = std::move(onRepaint); }
  void markNeedsPaint() override;

 private:
  std::function<void()> onRepaint_;
};

class RepaintListener final : public engine::SingleChildRenderObjectWidget {
 public:
  struct Props {
    std::function<void()> onRepaint{};
    WidgetRef child{};
  };
  explicit RepaintListener(Props p) : props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext& context) const override;
  void updateRenderObject(engine::BuildContext& context, engine::RenderObject& r) const override;
  Props props;
};

/// Blurs the moving half of a screen in 16 strips, strongest at the outer edge, while the
/// blur clock runs; nothing once it has come to 1.
class FoldBlur final : public engine::StatefulWidget {
 public:
  struct Props {
    std::shared_ptr<engine::AnimationController> clock{};
    std::shared_ptr<engine::ValueNotifier<double>> shownAngle{};
    int quarterTurns = 0;
  };
  explicit FoldBlur(Props p) : props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// One screen of the foldable without a profile: the content under the island's insets
/// (and, for the inner screen, a fold down its middle), the island and the blur.
class Screen final : public engine::StatelessWidget {
 public:
  struct Props {
    CoreMockupFoldScreen screen = CoreMockupFoldScreen::inner;
    double width = 0;
    std::optional<CoreMockupFoldableStyle> style{};
    std::optional<CoreFoldState> foldState{};
    WidgetRef blur{};
    WidgetRef content{};
  };
  explicit Screen(Props p) : props(std::move(p)) {}
  WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit::mockup_foldable_detail
