#include "app/design/components/form/checkbox.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/components/infra/focus_outline.hpp"
#include "app/design/components/components/infra/outlined_container.hpp"
#include "app/design/components/components/infra/touch_target.hpp"
#include "app/design/components/form/checkbox_style.hpp"
#include "app/design/components/form/choice_parts.hpp"
#include "app/design/components/form/form_field.hpp"
#include "app/design/components/layout/gap.hpp"
#include "app/design/components/layout/stacks.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/implicit_animations.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::kit {

namespace checkbox_detail {

/// Fades and scales `child` in (shown) or out together, about its centre.
engine::WidgetRef popIn(bool shown, platform::Duration duration, engine::WidgetRef child) {
  return engine::AnimatedOpacity(
      {.opacity = shown ? 1.0 : 0.0,
       .duration = duration,
       .curve = choiceCurve(),
       .child = engine::TweenAnimationBuilder<double>(
           {.value = shown ? 1.0 : 0.0,
            .duration = duration,
            .curve = choiceCurve(),
            .builder = [](engine::BuildContext&, const double& scale, const engine::WidgetRef& inner) -> engine::WidgetRef {
              return engine::Transform::scale(scale, inner);
            },
            .child = std::move(child)})});
}

class CheckboxState final : public engine::State<Checkbox>, public FormValueSupplier<bool> {
 public:
  void initState() override { setFormValue(widget().props.value); }
  void didChangeDependencies() override { formDidChangeDependencies(context(), true); }
  void didUpdateWidget(const Checkbox& old) override {
    if (old.props.value != widget().props.value) setFormValue(widget().props.value);
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const Checkbox::Props& p = widget().props;
    const ResolvedCheckbox r = resolveCheckbox(context, p.style, p.size);
    const bool enabled = isEnabled();
    const bool checked = p.value == true;
    const bool indeterminate = !p.value.has_value();

    const CoreOutlinedContainerStyle& boxStyle =
        !enabled ? r.disabledBoxStyle : (checked || indeterminate) ? r.checkedBoxStyle : r.uncheckedBoxStyle;
    engine::WidgetRef mark = popIn(checked, r.duration,
                                   Icon({.name = {"lucide", "check"},
                                         .style = enabled ? r.iconStyle : r.disabledIconStyle}));
    engine::WidgetRef bar = popIn(indeterminate, r.duration,
                                  engine::Container({.width = r.indicatorWidth,
                                                     .height = r.indicatorHeight,
                                                     .decoration = engine::BoxDecoration{
                                                         .color = enabled ? r.indicatorColor : r.disabledIndicatorColor,
                                                         .borderRadius = r.indicatorRadius}}));
    engine::WidgetRef box = OutlinedContainer(
        {.style = boxStyle,
         .role = CoreSurfaceRole::content,
         .child = engine::Center({.child = Stacks({.alignment = CoreAlignment{0, 0},
                                                   .fit = CoreStackFit::loose,
                                                   .clip = CoreClipBehavior::hardEdge,
                                                   .children = {mark, bar}})})});
    const ChoiceStateColors layers{r.stateLayerColor, r.hoverLayerColor, r.pressedLayerColor};
    const engine::Color layer = layers.pick(enabled, flags_.hovered, flags_.pressed);
    engine::WidgetRef indicator = FocusOutline(
        {.visible = enabled && flags_.focused,
         .shape = CoreFocusOutlineShape::rectangle,
         .style = r.focusOutlineStyle,
         .child = withStateLayer(box, layer, r.stateLayerOutset, r.stateLayerRadius, r.duration)});

    engine::WidgetList texts;
    if (p.label) {
      engine::Text::Props label{.text = *p.label, .style = enabled ? r.labelStyle : r.disabledLabelStyle};
      if (p.labelMaxLines) {
        label.maxLines = *p.labelMaxLines;
        label.overflow = engine::TextOverflow::ellipsis;
      }
      texts.push_back(engine::Text(std::move(label)));
    }
    if (p.description) {
      if (!texts.empty()) texts.push_back(Gap({.style = r.descriptionGap}));
      texts.push_back(
          engine::Text({.text = *p.description, .style = enabled ? r.descriptionStyle : r.disabledDescriptionStyle}));
    }

    engine::WidgetList row{indicator};
    if (!texts.empty()) {
      engine::WidgetRef text = texts.size() == 1 ? texts.front()
                                                 : engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                   .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                                   .children = std::move(texts)});
      row.push_back(Gap({.style = r.gap}));
      row.push_back(engine::Flexible({.fit = engine::FlexFit::loose,
                                      .child = engine::DefaultTextStyle({.style = r.labelStyle, .child = text})}));
    }
    engine::WidgetRef content = engine::ConstrainedBox(
        {.constraints = {.minHeight = r.minHeight},
         .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                               .crossAxisAlignment = p.description ? engine::CrossAxisAlignment::start
                                                                   : engine::CrossAxisAlignment::center,
                               .children = std::move(row)})});

    content = Clickable({.child = content,
                         .onPressed = enabled ? std::function<void()>([this] { handleTap(); }) : nullptr,
                         .onHover = [this](bool v) { update(&ChoiceInteraction::hovered, v); },
                         .onFocus = [this](bool v) { update(&ChoiceInteraction::focused, v); },
                         .onPressedChange = [this](bool v) { update(&ChoiceInteraction::pressed, v); },
                         .enabled = enabled,
                         .focusOutline = false,
                         .isButton = false,
                         .enableFeedback = enabled,
                         .style = r.clickableStyle});
    // The engine's semantics has no mixed state: an indeterminate box reports no check.
    content = engine::Semantics({.properties = {.checked = indeterminate ? std::nullopt : std::optional<bool>(checked)},
                                 .child = content});
    return TouchTarget({.minimum = 24, .child = content});
  }

 private:
  bool isEnabled() const {
    const Checkbox::Props& p = widget().props;
    return p.enabled.value_or(static_cast<bool>(p.onChanged));
  }

  void handleTap() {
    const bool current = widget().props.value.value_or(false);
    if (const auto& onChanged = widget().props.onChanged) onChanged(!current);
  }

  void update(bool ChoiceInteraction::*flag, bool value) {
    if (flags_.*flag != value) setState([&] { flags_.*flag = value; });
  }

  ChoiceInteraction flags_;
};

}  // namespace checkbox_detail

std::unique_ptr<engine::StateBase> Checkbox::createState() const {
  return std::make_unique<checkbox_detail::CheckboxState>();
}

}  // namespace tarvik::kit
