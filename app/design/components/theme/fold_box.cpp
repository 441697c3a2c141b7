#include "app/design/components/theme/fold_box.hpp"

#include "app/design/components/theme/fold_scope.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

#include <cmath>

namespace tarvik::kit {

namespace fold_box_detail {

using engine::Rect;
using engine::RenderBox;

/// The box's own render box, or else the nearest laid-out one above it.
RenderBox* measurableBox(engine::BuildContext& context) {
  if (auto* own = dynamic_cast<RenderBox*>(context.findRenderObject()); own && own->hasSize() && own->attached()) {
    return own;
  }
  RenderBox* found = nullptr;
  context.visitAncestorElements([&](engine::Element& element) {
    auto* renderElement = dynamic_cast<engine::RenderObjectElement*>(&element);
    if (!renderElement) return true;
    for (engine::RenderObject* node = renderElement->renderObject(); node; node = node->parent()) {
      auto* box = dynamic_cast<RenderBox*>(node);
      if (box && box->hasSize()) {
        found = box;
        break;
      }
    }
    return false;
  });
  return found && found->attached() ? found : nullptr;
}

bool movedFrom(const Rect& a, const Rect& b) {
  return std::abs(a.left - b.left) >= 0.5 || std::abs(a.top - b.top) >= 0.5 || std::abs(a.right - b.right) >= 0.5 ||
         std::abs(a.bottom - b.bottom) >= 0.5;
}

class FoldBoxState final : public engine::State<FoldBox> {
 public:
  engine::WidgetRef build(engine::BuildContext& context) override {
    const CoreFoldLayout layout = FoldScope::of(context);
    std::optional<Rect> rect;
    if (layout.segments().size() >= 2) {
      viewportSize_ = engine::MediaQuery::of(context).size;
      rect = measure().value_or(Rect::fromOffsetSize({}, viewportSize_));
      schedulePostLayoutCheck();
    }
    rect_ = rect;
    return widget().props.builder(context, layout, rect);
  }

 private:
  std::optional<Rect> measure() {
    RenderBox* box = measurableBox(context());
    if (!box) return std::nullopt;
    return FoldScope::rectOf(*box, viewportSize_);
  }

  void schedulePostLayoutCheck() {
    if (checkPending_) return;
    checkPending_ = true;
    // A post-frame callback asks for no frame: an idle window stays idle.
    context().binding().scheduler().addPostFrameCallback([weak = weak_.weak()] {
      if (auto* self = weak.get()) self->postLayoutCheck();
    });
  }

  void postLayoutCheck() {
    checkPending_ = false;
    if (!mounted() || !rect_) return;
    const std::optional<Rect> now = measure();
    if (now && movedFrom(*now, *rect_)) {
      if (correctiveRebuilds_ >= FoldBox::kMaxCorrectiveRebuilds) return;
      ++correctiveRebuilds_;
      setState();
      return;
    }
    correctiveRebuilds_ = 0;
  }

  std::optional<Rect> rect_;
  engine::Size viewportSize_{};
  bool checkPending_ = false;
  int correctiveRebuilds_ = 0;
  platform::WeakPtrFactory<FoldBoxState> weak_{this};
};

}  // namespace fold_box_detail

std::unique_ptr<engine::StateBase> FoldBox::createState() const {
  return std::make_unique<fold_box_detail::FoldBoxState>();
}

}  // namespace tarvik::kit
