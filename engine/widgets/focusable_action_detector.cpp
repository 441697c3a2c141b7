#include "engine/widgets/focusable_action_detector.hpp"

#include "engine/widgets/widgets_binding.hpp"

namespace tarvik::engine {

namespace {

/// Wraps an action so that it is off while its detector is disabled.
class GatedAction final : public Action {
 public:
  GatedAction(std::shared_ptr<Action> inner, bool enabled) : inner_(std::move(inner)), enabled_(enabled) {}
  std::type_index intentType() const override { return inner_->intentType(); }
  bool isEnabled(const Intent& i) const override { return enabled_ && inner_->isEnabled(i); }
  bool consumesKey(const Intent& i) const override { return inner_->consumesKey(i); }
  void invoke(const Intent& i) override { inner_->invoke(i); }

 private:
  std::shared_ptr<Action> inner_;
  bool enabled_;
};

class FocusableActionDetectorState final : public State<FocusableActionDetector> {
 public:
  void initState() override {
    modeListener_ = context().binding().focusManager().addHighlightModeListener([this](FocusHighlightMode) { update(); });
  }
  void didUpdateWidget(const FocusableActionDetector&) override {
    if (!widget().props.enabled) hovering_ = false;
    update();
  }
  void dispose() override { modeListener_ = {}; }

  WidgetRef build(BuildContext&) override {
    const auto& p = widget().props;
    std::vector<std::shared_ptr<Action>> actions;
    for (const auto& a : p.actions)
      if (a) actions.push_back(std::make_shared<GatedAction>(a, p.enabled));
    return Actions(
        {.actions = std::move(actions),
         .child = Shortcuts(
             {.shortcuts = p.shortcuts,
              .child = MouseRegion(
                  {.onEnter = [this](const PointerEvent&) { setHovering(true); },
                   .onExit = [this](const PointerEvent&) { setHovering(false); },
                   .cursor = p.mouseCursor,
                   .child = Focus({.focusNode = p.focusNode,
                                   .autofocus = p.autofocus,
                                   .onFocusChange = [this](bool f) {
                                     focused_ = f;
                                     if (widget().props.onFocusChange) widget().props.onFocusChange(f);
                                     update();
                                   },
                                   .canRequestFocus = p.enabled,
                                   .descendantsAreFocusable = p.descendantsAreFocusable,
                                   .descendantsAreTraversable = p.descendantsAreTraversable,
                                   .includeSemantics = p.includeFocusSemantics,
                                   .child = p.child})})})});
  }

 private:
  void setHovering(bool h) {
    if (!widget().props.enabled) h = false;
    if (h == hovering_) return;
    hovering_ = h;
    update();
  }
  void update() {
    if (!mounted()) return;
    const auto& p = widget().props;
    const bool focusHighlight = p.enabled && focused_ &&
                                context().binding().focusManager().highlightMode() == FocusHighlightMode::traditional;
    const bool hoverHighlight = p.enabled && hovering_;
    if (focusHighlight != shownFocus_) {
      shownFocus_ = focusHighlight;
      if (p.onShowFocusHighlight) p.onShowFocusHighlight(focusHighlight);
    }
    if (hoverHighlight != shownHover_) {
      shownHover_ = hoverHighlight;
      if (p.onShowHoverHighlight) p.onShowHoverHighlight(hoverHighlight);
    }
  }
  platform::Subscription modeListener_;
  bool focused_ = false;
  bool hovering_ = false;
  bool shownFocus_ = false;
  bool shownHover_ = false;
};

}  // namespace

std::unique_ptr<StateBase> FocusableActionDetector::createState() const {
  return std::make_unique<FocusableActionDetectorState>();
}

}  // namespace tarvik::engine
