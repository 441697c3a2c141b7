#include "app/design/components/layout/shrink_wrap_scroll.hpp"

#include "engine/scrolling/scrollable.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tarvik::kit {

namespace shrink_wrap_scroll_detail {

class ShrinkWrapScrollBox final : public engine::SingleChildRenderObjectWidget {
 public:
  ShrinkWrapScrollBox(double maxHeight, engine::WidgetRef child) : maxHeight_(maxHeight), child_(std::move(child)) {}
  const engine::WidgetRef& child() const override { return child_; }
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext&) const override {
    return std::make_unique<RenderShrinkWrapScroll>(maxHeight_);
  }
  void updateRenderObject(engine::BuildContext&, engine::RenderObject& r) const override {
    static_cast<RenderShrinkWrapScroll&>(r).setMaxHeight(maxHeight_);
  }

 private:
  double maxHeight_;
  engine::WidgetRef child_;
};

class ShrinkWrapContent final : public engine::SingleChildRenderObjectWidget {
 public:
  explicit ShrinkWrapContent(engine::WidgetRef child) : child_(std::move(child)) {}
  const engine::WidgetRef& child() const override { return child_; }
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext&) const override {
    return std::make_unique<RenderShrinkWrapContent>();
  }

 private:
  engine::WidgetRef child_;
};

}  // namespace shrink_wrap_scroll_detail

engine::WidgetRef ShrinkWrapScrollView::build(engine::BuildContext&) const {
  using namespace shrink_wrap_scroll_detail;
  return ShrinkWrapScrollBox(
      props.maxHeight,
      engine::SingleChildScrollView({.clipBehavior = props.clipBehavior, .child = ShrinkWrapContent(props.child)}));
}

// --- box ---

void RenderShrinkWrapScroll::setMaxHeight(double maxHeight) {
  if (maxHeight == maxHeight_) return;
  maxHeight_ = maxHeight;
  markNeedsLayout();
}

void RenderShrinkWrapScroll::contentResized() {
  // In this box's own layout the new height is read right after; nothing to mark.
  if (!layingOut_) markNeedsLayout();
}

RenderShrinkWrapContent* RenderShrinkWrapScroll::content() const {
  // The content is the first descendant of its kind: the scroll view holds it as its only
  // child, and a nested view's content lies deeper, inside this one's.
  RenderShrinkWrapContent* found = nullptr;
  std::function<void(engine::RenderObject&)> visit = [&](engine::RenderObject& node) {
    if (found) return;
    if (auto* content = dynamic_cast<RenderShrinkWrapContent*>(&node)) {
      found = content;
      return;
    }
    node.visitChildren(visit);
  };
  visitChildren(visit);
  return found;
}

std::pair<double, double> RenderShrinkWrapScroll::heightRange(const engine::BoxConstraints& c) const {
  const double most = std::min(c.maxHeight, maxHeight_);
  return {std::min(c.minHeight, most), most};
}

double RenderShrinkWrapScroll::cappedContentHeight(double width) {
  RenderShrinkWrapContent* list = content();
  return std::min(list ? list->getMaxIntrinsicHeight(width) : 0.0, maxHeight_);
}

void RenderShrinkWrapScroll::performLayout() {
  if (!child_) {
    setSize(constraints_.smallest());
    return;
  }
  struct Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
  } guard(layingOut_);
  const auto [least, most] = heightRange(constraints_);
  const auto withHeight = [&](double height) {
    return engine::BoxConstraints{constraints_.minWidth, constraints_.maxWidth, height, height};
  };
  // The viewport lays its content out at its own width whatever its height, so one pass at
  // the last height (a no-op when nothing changed) measures the content; a second pass
  // gives the viewport the content's height when that differs.
  const double last = child_->hasSize() ? child_->size().height : least;
  const double first = std::clamp(last, least, most);
  child_->layout(withHeight(first), true);
  if (RenderShrinkWrapContent* list = content(); list && list->hasSize()) {
    const double wanted = std::clamp(list->size().height, least, most);
    if (wanted != first) child_->layout(withHeight(wanted), true);
  }
  setSize(constraints_.constrain(child_->size()));
}

engine::Size RenderShrinkWrapScroll::computeDryLayout(const engine::BoxConstraints& c) {
  if (!child_) return c.smallest();
  const auto [least, most] = heightRange(c);
  const double width = std::isfinite(c.maxWidth) ? c.maxWidth : c.minWidth;
  const double height = std::clamp(cappedContentHeight(width), least, most);
  return c.constrain(child_->getDryLayout({c.minWidth, c.maxWidth, height, height}));
}

// --- content ---

void RenderShrinkWrapContent::performLayout() {
  const std::optional<double> before = hasSize() ? std::optional(size().height) : std::nullopt;
  RenderProxyBox::performLayout();
  if (!before || *before == size().height) return;
  for (engine::RenderObject* at = parent(); at; at = at->parent()) {
    if (auto* box = dynamic_cast<RenderShrinkWrapScroll*>(at)) {
      box->contentResized();
      return;
    }
  }
}

}  // namespace tarvik::kit
