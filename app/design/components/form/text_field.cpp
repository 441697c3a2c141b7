#include "app/design/components/form/text_field.hpp"

#include "app/design/components/components/infra/focus_outline.hpp"
#include "app/design/components/form/field_parts.hpp"
#include "app/design/components/form/form_field.hpp"
#include "app/design/components/form/form_label.hpp"
#include "app/design/components/form/text_field_style.hpp"
#include "app/design/components/layout/stacks.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/input_focus_ring.hpp"

#include "engine/editing/editable_text.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/icon_theme.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

namespace tarvik::kit {

namespace text_field_detail {

using engine::WidgetRef;

class TextFieldState final : public engine::State<TextField>, public FormValueSupplier<std::string> {
 public:
  void initState() override {
    highlightListening_ = context().binding().focusManager().addHighlightModeListener([this](engine::FocusHighlightMode) {
      if (mounted() && focusNode_->hasFocus()) setState();
    });
    obscured_ = widget().props.obscureText;
    initController();
    initFocusNode();
    reportFormValue();
  }

  void didChangeDependencies() override {
    formDidChangeDependencies(context(), FormFieldScope::maybeOf(context()) != nullptr);
  }

  void didUpdateWidget(const TextField& old) override {
    const auto& p = widget().props;
    if (pressed_ && !p.enabled) pressed_ = false;
    if (old.props.controller != p.controller) {
      controllerListening_ = {};
      ownController_.reset();
      initController();
      reportFormValue();
    }
    if (old.props.focusNode != p.focusNode) {
      focusListening_ = {};
      // The editable text below still holds the old node until it rebuilds.
      if (ownFocusNode_) retiredFocusNode_ = std::move(ownFocusNode_);
      initFocusNode();
    }
    // Switching obscuring takes effect at once, so a field turned secret stops showing
    // its text; the rest of the state stays.
    if (old.props.obscureText != p.obscureText) obscured_ = p.obscureText;
    if (p.value && p.value != old.props.value && *p.value != controller_->text()) {
      controller_->setValue({.text = *p.value, .selection = {}, .composing = {}});
    }
  }

  void dispose() override {
    weak_.invalidate();
    highlightListening_ = {};
    focusListening_ = {};
    controllerListening_ = {};
  }

  WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    const bool enabled = p.enabled;
    const FieldStates states = currentStates();
    const ResolvedTextField r =
        resolveTextField(context, enabled, p.errorText.has_value(), p.maxLines == 1, p.size, p.textFieldStyle, p.variant);

    WidgetRef editable = buildEditable(context, r, states);
    WidgetRef content = engine::ListenableBuilder(
        {.listenable = controller_,
         .builder = [this, r, states](engine::BuildContext&, const WidgetRef& child) { return buildRow(r, states, child); },
         .child = editable});

    WidgetRef field = buildFieldBody(context, r, states, engine::Alignment::centerLeft(),
                                     textFieldHeightConstraints(r.height, r.minHeight), content);
    if (enabled) {
      field = engine::Listener({.onPointerDown =
                                    [this](const engine::PointerEvent&) {
                                      focusRing_.pointerDown();
                                      setPressed(true);
                                    },
                                .onPointerUp = [this](const engine::PointerEvent&) { setPressed(false); },
                                .onPointerCancel = [this](const engine::PointerEvent&) { setPressed(false); },
                                .behavior = engine::HitTestBehavior::translucent,
                                .child = field});
    }
    field = FocusOutline({.visible = showsFocusRing(),
                          .shape = CoreFocusOutlineShape::rectangle,
                          .style = r.focusOutlineStyle,
                          .child = field});
    field = engine::MouseRegion({.onEnter = [this](const engine::PointerEvent&) { setHovered(true); },
                                 .onExit = [this](const engine::PointerEvent&) { setHovered(false); },
                                 .cursor = enabled ? engine::SystemMouseCursors::text : engine::SystemMouseCursors::forbidden,
                                 .opaque = true,
                                 .child = field});
    if (!p.label && !p.errorText) return field;

    engine::WidgetList column;
    if (p.label) {
      column.push_back(engine::Padding({.padding = r.labelPadding,
                                        .child = FormLabel({.child = engine::Text(*p.label),
                                                            .size = p.size,
                                                            .enabled = enabled,
                                                            .style = r.labelStyle})}));
    }
    column.push_back(field);
    if (p.errorText) {
      column.push_back(engine::Padding(
          {.padding = r.errorPadding, .child = engine::Text({.text = *p.errorText, .style = r.errorTextStyle})}));
    }
    return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::start,
                           .children = std::move(column)});
  }

 private:
  /// Keyboard focus shows the ring, and only while the focus manager still highlights
  /// the keyboard way: a switch to pointer mode hides it, a switch back shows it again.
  bool showsFocusRing() const {
    return focusRing_.shows(*focusNode_) && InputFocusRing::highlightIsKeyboard(*focusNode_);
  }

  FieldStates currentStates() const {
    FieldStates s;
    if (!widget().props.enabled) s.insert(WidgetState::disabled);
    if (focusNode_->hasFocus()) s.insert(WidgetState::focused);
    if (hovered_) s.insert(WidgetState::hovered);
    if (pressed_) s.insert(WidgetState::pressed);
    return s;
  }

  WidgetRef buildEditable(engine::BuildContext& context, const ResolvedTextField& r, const FieldStates& states) {
    const auto& p = widget().props;
    const bool enabled = p.enabled;
    const bool focused = focusNode_->hasFocus();
    WidgetRef editable = engine::EditableText(
        {.controller = controller_,
         .focusNode = focusNode_,
         .style = engine::DefaultTextStyle::of(context).props.style.merge(r.valueTextStyle(states)),
         .textAlign = r.textAlign,
         .readOnly = p.readOnly || !enabled,
         .obscureText = obscured_,
         .maxLines = p.maxLines,
         .minLines = p.minLines.value_or(1),
         .maxLength = p.maxLength,
         .autofocus = p.autofocus,
         .showCursor = p.showCursor,
         .cursorColor = r.cursorColor,
         .cursorWidth = r.cursorWidth,
         .cursorRadius = r.cursorRadius,
         .selectionColor = focused ? std::optional(r.selectionColor) : std::nullopt,
         .onChanged = [this](const std::string& text) {
           if (widget().props.onChanged) widget().props.onChanged(text);
         },
         .onSubmitted = [this](const std::string& text) {
           if (widget().props.onSubmitted) widget().props.onSubmitted(text);
         },
         .onTap = [this] {
           if (widget().props.onTap) widget().props.onTap();
         },
         .onTapOutside = p.onTapOutside,
         .enableInteractiveSelection = enabled,
         .mouseCursor = enabled ? engine::SystemMouseCursors::text : engine::SystemMouseCursors::forbidden});
    editable = engine::RepaintBoundary({.child = editable});
    if (r.textAlign == engine::TextAlign::center)
      editable = engine::Padding({.padding = engine::EdgeInsets::only(r.cursorWidth + 1, 0, 0, 0), .child = editable});
    engine::SemanticsActionHandlers actions;
    if (enabled) {
      actions[engine::SemanticsAction::focus] = [this] {
        if (focusNode_->canRequestFocus() && !focusNode_->hasFocus()) focusNode_->requestFocus();
      };
    }
    editable = engine::Semantics({.properties = {.enabled = enabled}, .actions = std::move(actions), .child = editable});
    // The wrappers stay while enabled: adding them would build the field anew, and a focus
    // node given by the caller would be left without its place.
    editable = engine::ExcludeFocus(
        {.excluding = !enabled, .child = engine::IgnorePointer({.ignoring = !enabled, .child = editable})});
    return editable;
  }

  WidgetRef buildRow(const ResolvedTextField& r, const FieldStates& states, const WidgetRef& editable) const {
    const auto& p = widget().props;
    engine::WidgetList layers;
    WidgetRef placeholder = p.placeholder;
    if (!placeholder && p.hintText) {
      placeholder = engine::Text({.text = *p.hintText, .softWrap = p.maxLines != 1});
    }
    // Hidden, not removed, while there is text: it keeps its size and state.
    if (placeholder) layers.push_back(buildFieldHint(r, states, controller_->text().empty(), p.maxLines, placeholder));
    layers.push_back(editable);
    WidgetRef stack = Stacks({.alignment = CoreAlignment{-1, 0},
                              .fit = CoreStackFit::loose,
                              .clip = CoreClipBehavior::hardEdge,
                              .children = std::move(layers)});
    engine::WidgetList row;
    const auto affix = [&](const WidgetRef& child, const engine::IconThemeData& icons) {
      return engine::IconTheme(
          {.data = icons, .child = engine::DefaultTextStyle({.style = r.affixTextStyle, .child = child})});
    };
    if (p.prefix) row.push_back(affix(p.prefix, r.prefixIconTheme(states)));
    row.push_back(engine::Expanded({.child = stack}));
    if (p.suffix) row.push_back(affix(p.suffix, r.suffixIconTheme(states)));
    return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                        .spacing = r.affixGap,
                        .children = std::move(row)});
  }

  void initController() {
    const auto& p = widget().props;
    controller_ = p.controller;
    if (!controller_) {
      ownController_ = std::make_unique<engine::TextEditingController>(p.value ? *p.value : p.initialValue.value_or(""));
      controller_ = ownController_.get();
    }
    controllerListening_ = controller_->addListener([this] { reportFormValue(); });
  }

  void initFocusNode() {
    focusNode_ = widget().props.focusNode;
    if (!focusNode_) {
      ownFocusNode_ = std::make_unique<engine::FocusNode>("TextField");
      focusNode_ = ownFocusNode_.get();
    }
    focusListening_ = focusNode_->addListener([this] { handleFocusChanged(); });
    focusRing_.adopt(*focusNode_);
  }

  void handleFocusChanged() {
    focusRing_.focusChanged(*focusNode_);
    if (focusNode_->hasFocus() && widget().props.selectAllOnFocus) {
      auto alive = weak_.weak();
      context().binding().scheduler().addPostFrameCallback([this, alive] {
        if (!alive || !mounted() || !focusNode_->hasFocus()) return;
        controller_->setSelection({0, int(controller_->text().size()), engine::TextAffinity::downstream});
      });
    }
    if (mounted()) setState();
  }

  void reportFormValue() {
    const std::string& text = controller_->text();
    setFormValue(text.empty() ? std::nullopt : std::optional(text));
  }

  void setHovered(bool v) {
    if (hovered_ != v) setState([&] { hovered_ = v; });
  }
  void setPressed(bool v) {
    if (pressed_ != v) setState([&] { pressed_ = v; });
  }

  engine::TextEditingController* controller_ = nullptr;
  std::unique_ptr<engine::TextEditingController> ownController_;
  engine::FocusNode* focusNode_ = nullptr;
  std::unique_ptr<engine::FocusNode> ownFocusNode_;
  std::unique_ptr<engine::FocusNode> retiredFocusNode_;
  platform::Subscription controllerListening_;
  platform::Subscription focusListening_;
  platform::Subscription highlightListening_;
  InputFocusRing focusRing_;
  bool obscured_ = false;
  bool hovered_ = false;
  bool pressed_ = false;
  platform::WeakPtrFactory<TextFieldState> weak_{this};
};

}  // namespace text_field_detail

std::unique_ptr<engine::StateBase> TextField::createState() const {
  return std::make_unique<text_field_detail::TextFieldState>();
}

}  // namespace tarvik::kit
