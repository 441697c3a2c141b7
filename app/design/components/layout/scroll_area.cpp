#include "app/design/components/layout/scroll_area.hpp"

#include "app/design/components/components/infra/scrollbar.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/scrolling/scroll_position.hpp"
#include "engine/scrolling/scrollable.hpp"

#include <memory>

namespace tarvik::kit {

namespace scroll_area_detail {

class ScrollAreaState final : public engine::State<ScrollArea> {
 public:
  engine::WidgetRef build(engine::BuildContext& context) override {
    const ResolvedScrollArea r = resolveScrollArea(context);
    engine::ScrollController& controller = effectiveController();
    return Scrollbar({.axis = CoreScrollbarAxis::horizontal,
                      .visibility = CoreScrollbarVisibility::always,
                      .controller = &controller,
                      .style = r.scrollbarStyle,
                      .child = engine::SingleChildScrollView({.scrollDirection = engine::Axis::horizontal,
                                                              .controller = &controller,
                                                              .clipBehavior = engine::Clip::hardEdge,
                                                              .child = widget().props.child})});
  }

  void dispose() override { controller_.reset(); }

 private:
  engine::ScrollController& effectiveController() {
    if (!controller_) controller_ = std::make_unique<engine::ScrollController>();
    return *controller_;
  }

  std::unique_ptr<engine::ScrollController> controller_;
};

}  // namespace scroll_area_detail

ResolvedScrollArea resolveScrollArea(engine::BuildContext&) {
  // No kit theme carries a scroll-area entry; the thumb is the area's own.
  CoreScrollbarStyle style = resolveStyleChain(CoreScrollbarStyle{}, {});
  style.thumbColor = CoreColor(CoreColorToken::onSurface, 0.25, {CoreColorToken::outline});
  return {style};
}

std::unique_ptr<engine::StateBase> ScrollArea::createState() const {
  return std::make_unique<scroll_area_detail::ScrollAreaState>();
}

}  // namespace tarvik::kit
