#include "app/design/components/form/text_area.hpp"

#include "app/design/components/components/infra/focus_outline.hpp"
#include "app/design/components/form/field_parts.hpp"
#include "app/design/components/form/text_area_style.hpp"
#include "app/design/components/layout/stacks.hpp"
#include "app/design/components/util/input_focus_ring.hpp"

#include "engine/editing/editable_text.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"

namespace tarvik::kit {

namespace text_area_detail {

using engine::WidgetRef;

class TextAreaState final : public engine::State<TextArea> {
 public:
  void initState() override {
    highlightListening_ = context().binding().focusManager().addHighlightModeListener([this](engine::FocusHighlightMode) {
      if (mounted() && focusNode_.hasFocus()) setState();
    });
    initController();
    focusListening_ = focusNode_.addListener([this] {
      focusRing_.focusChanged(focusNode_);
      if (mounted()) setState();
    });
    focusRing_.adopt(focusNode_);
  }

  void didUpdateWidget(const TextArea& old) override {
    if (old.props.controller != widget().props.controller) {
      ownController_.reset();
      initController();
    }
  }

  void dispose() override {
    highlightListening_ = {};
    focusListening_ = {};
  }

  WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    FieldStates states;
    if (focusNode_.hasFocus()) states.insert(WidgetState::focused);
    if (hovered_) states.insert(WidgetState::hovered);
    const ResolvedTextArea r = resolveTextArea(context);

    engine::SemanticsActionHandlers actions;
    actions[engine::SemanticsAction::focus] = [this] {
      if (focusNode_.canRequestFocus() && !focusNode_.hasFocus()) focusNode_.requestFocus();
    };
    WidgetRef editable = engine::Semantics(
        {.properties = {.enabled = true},
         .actions = std::move(actions),
         .child = engine::RepaintBoundary({.child = engine::EditableText(
                                               {.controller = controller_,
                                                .focusNode = &focusNode_,
                                                .style = engine::DefaultTextStyle::of(context).props.style.merge(
                                                    r.valueTextStyle(states)),
                                                .textAlign = r.textAlign,
                                                .maxLines = p.lines,
                                                .minLines = p.lines,
                                                .maxLength = p.maxLength,
                                                .cursorColor = r.cursorColor,
                                                .cursorWidth = r.cursorWidth,
                                                .cursorRadius = r.cursorRadius,
                                                .selectionColor = focusNode_.hasFocus() ? std::optional(r.selectionColor)
                                                                                        : std::nullopt,
                                                .onChanged =
                                                    [this](const std::string& text) {
                                                      if (widget().props.onChanged) widget().props.onChanged(text);
                                                    }})})});
    WidgetRef content = engine::ListenableBuilder(
        {.listenable = controller_,
         .builder =
             [this, r, states](engine::BuildContext&, const WidgetRef& child) {
               const auto& p = widget().props;
               WidgetRef hint = buildFieldHint(r, states, controller_->text().empty(), p.lines,
                                               engine::Text({.text = p.hintText}));
               return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                   .spacing = r.affixGap,
                                   .children = {engine::Expanded({.child = Stacks({.alignment = CoreAlignment{-1, -1},
                                                                                   .fit = CoreStackFit::loose,
                                                                                   .clip = CoreClipBehavior::hardEdge,
                                                                                   .children = {hint, child}})})}});
             },
         .child = editable});

    WidgetRef area = buildFieldBody(context, r, states, engine::Alignment::topLeft(), std::nullopt, content);
    area = engine::Listener({.onPointerDown = [this](const engine::PointerEvent&) { focusRing_.pointerDown(); },
                             .behavior = engine::HitTestBehavior::translucent,
                             .child = area});
    area = FocusOutline({.visible = focusRing_.shows(focusNode_) && InputFocusRing::highlightIsKeyboard(focusNode_),
                         .shape = CoreFocusOutlineShape::rectangle,
                         .style = r.focusOutlineStyle,
                         .child = area});
    area = engine::MouseRegion({.onEnter = [this](const engine::PointerEvent&) { setHovered(true); },
                                .onExit = [this](const engine::PointerEvent&) { setHovered(false); },
                                .cursor = engine::SystemMouseCursors::text,
                                .opaque = true,
                                .child = area});
    return engine::SizedBox(
        {.width = engine::kInfinity,
         .child = Stacks({.alignment = CoreAlignment{-1, -1}, .fit = CoreStackFit::passthrough, .children = {area}})});
  }

 private:
  void initController() {
    controller_ = widget().props.controller;
    if (!controller_) {
      ownController_ = std::make_unique<engine::TextEditingController>(widget().props.initialValue.value_or(""));
      controller_ = ownController_.get();
    }
  }

  void setHovered(bool v) {
    if (hovered_ != v) setState([&] { hovered_ = v; });
  }

  engine::TextEditingController* controller_ = nullptr;
  std::unique_ptr<engine::TextEditingController> ownController_;
  engine::FocusNode focusNode_{"TextArea"};
  platform::Subscription focusListening_;
  platform::Subscription highlightListening_;
  InputFocusRing focusRing_;
  bool hovered_ = false;
};

}  // namespace text_area_detail

std::unique_ptr<engine::StateBase> TextArea::createState() const {
  return std::make_unique<text_area_detail::TextAreaState>();
}

}  // namespace tarvik::kit
