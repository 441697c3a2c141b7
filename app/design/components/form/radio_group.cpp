#include "app/design/components/form/radio_group.hpp"

#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/components/infra/focus_outline.hpp"
#include "app/design/components/components/infra/outlined_container.hpp"
#include "app/design/components/components/infra/touch_target.hpp"
#include "app/design/components/form/choice_parts.hpp"
#include "app/design/components/layout/gap.hpp"
#include "app/design/components/layout/stacks.hpp"
#include "app/design/components/theme/theme.hpp"

#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/implicit_animations.hpp"
#include "engine/widgets/selection.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::kit {

namespace radio_group_detail {

/// Arrow keys on a focused radio: +1 towards the next radio, -1 towards the previous.
class MoveRadioFocusIntent final : public engine::Intent {
 public:
  explicit MoveRadioFocusIntent(int d) : delta(d) {}
  int delta;
};

engine::ShortcutMap arrowShortcuts() {
  using engine::LogicalKeyboardKey;
  engine::ShortcutMap map;
  for (const auto& [key, delta] : {std::pair{LogicalKeyboardKey::arrowRight, 1}, std::pair{LogicalKeyboardKey::arrowDown, 1},
                                   std::pair{LogicalKeyboardKey::arrowLeft, -1}, std::pair{LogicalKeyboardKey::arrowUp, -1}}) {
    map.emplace_back(engine::SingleActivator{.trigger = key}, engine::intent<MoveRadioFocusIntent>(delta));
  }
  return map;
}

engine::WidgetRef buildRadio(RadioLook look) {
  const ResolvedRadioGroup& r = *look.resolved;
  const bool card = look.variant == CoreRadioGroupVariant::card;
  const bool selected = look.selected;

  const CoreOutlinedContainerStyle& ringStyle =
      look.enabled ? (selected ? r.selectedIndicatorStyle : r.indicatorStyle)
                   : (selected ? r.disabledSelectedIndicatorStyle : r.disabledIndicatorStyle);
  const double dot = selected ? r.dotSize : 0.0;
  engine::WidgetRef indicator = OutlinedContainer(
      {.style = ringStyle,
       .child = engine::Center({.child = engine::AnimatedContainer(
                                    {.decoration = engine::BoxDecoration{
                                         .color = look.enabled ? r.dotColor : r.disabledDotColor,
                                         .shape = engine::BoxShape::circle},
                                     .width = dot,
                                     .height = dot,
                                     .duration = r.dotDuration,
                                     .curve = choiceCurve()})})});
  const engine::Color state = ChoiceStateColors{r.stateLayerColor, r.hoverLayerColor, r.pressedLayerColor}.pick(
      look.enabled, look.hovered, look.pressed);
  // The ring shows only once the radio is chosen, so it never marks a choice the parent
  // has not made yet.
  const bool ring = look.focused && selected;
  if (!card) {
    indicator = FocusOutline({.visible = ring,
                              .shape = CoreFocusOutlineShape::circle,
                              .child = withStateLayer(indicator, state, r.stateLayerOutset,
                                                      engine::BorderRadius::circular(9999), r.duration)});
  }

  engine::WidgetRef label = look.labelView;
  if (!label && look.label) {
    label = engine::Text({.text = *look.label, .style = look.enabled ? r.labelStyle : r.disabledLabelStyle});
  }
  engine::WidgetList children{indicator};
  if (label) {
    children.push_back(Gap({.style = r.gap}));
    children.push_back(engine::Flexible({.fit = engine::FlexFit::loose, .child = label}));
  }
  engine::WidgetRef content =
      engine::Row({.mainAxisSize = engine::MainAxisSize::min, .children = std::move(children)});

  if (card) {
    const CoreOutlinedContainerStyle& cardStyle =
        look.enabled ? (selected ? r.selectedCardStyle : r.cardStyle)
                     : (selected ? r.disabledSelectedCardStyle : r.disabledCardStyle);
    content = Stacks(
        {.alignment = CoreAlignment{-1, -1},
         .fit = CoreStackFit::loose,
         .clip = CoreClipBehavior::hardEdge,
         .children = {Position({.top = 0, .right = 0, .bottom = 0, .left = 0,
                                .child = engine::AnimatedContainer({.decoration = engine::BoxDecoration{.color = state},
                                                                    .duration = r.duration,
                                                                    .curve = choiceCurve()})}),
                      engine::AnimatedContainer({.padding = selected ? r.selectedCardPadding : r.cardPadding,
                                                 .duration = r.duration,
                                                 .curve = choiceCurve(),
                                                 .child = content})}});
    content = FocusOutline({.visible = ring,
                            .shape = CoreFocusOutlineShape::rectangle,
                            .style = r.focusOutlineStyle,
                            .child = OutlinedContainer({.style = cardStyle, .child = content})});
  }

  std::function<void()> select = look.select;
  content = Clickable({.child = content,
                       .onPressed = select ? std::function<void()>([select] { select(); }) : nullptr,
                       .onHover = look.onHover,
                       .onFocus = look.onFocus,
                       .onPressedChange = look.onPressedChange,
                       .enabled = look.enabled,
                       .focusOutline = false,
                       .isButton = false,
                       .enableFeedback = true,
                       .focusNode = look.focusNode});
  content = engine::Semantics({.properties = {.checked = selected, .inMutuallyExclusiveGroup = true}, .child = content});
  std::function<void(int)> move = look.move;
  content = engine::Actions(
      {.actions = {engine::makeAction<MoveRadioFocusIntent>(
           [move](const MoveRadioFocusIntent& i) { move(i.delta); },
           [move](const MoveRadioFocusIntent&) { return static_cast<bool>(move); })},
       .child = engine::Shortcuts({.shortcuts = arrowShortcuts(), .debugLabel = "Radio", .child = content})});
  content = engine::SelectionRegistrarScope({.registrar = nullptr, .child = content});
  return TouchTarget({.minimum = 24, .child = content});
}

std::shared_ptr<const ResolvedRadioGroup> resolveShared(engine::BuildContext& context, CoreRadioGroupVariant variant,
                                                        CoreComponentSize size,
                                                        const std::optional<CoreRadioGroupStyle>& style) {
  return std::make_shared<const ResolvedRadioGroup>(resolveRadioGroup(context, variant, size, style));
}

double themeScale(engine::BuildContext& context) { return Theme::of(context).scaling(); }

engine::WidgetRef wrapGroup(engine::WidgetRef child) {
  return engine::Semantics({.container = true, .child = engine::FocusTraversalGroup({.child = std::move(child)})});
}

}  // namespace radio_group_detail

}  // namespace tarvik::kit
