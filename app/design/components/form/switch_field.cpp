#include "app/design/components/form/switch_field.hpp"

#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/form/switch_field_style.hpp"
#include "app/design/components/form/toggle.hpp"
#include "app/design/components/layout/gap.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::kit {

engine::WidgetRef SwitchField::build(engine::BuildContext& context) const {
  const ResolvedSwitchField r = resolveSwitchField(context, props.enabled, props.style);
  const std::function<void(bool)> onChanged = props.enabled ? props.onChanged : nullptr;
  engine::WidgetRef texts = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                            .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                            .children = {engine::Text({.text = props.label, .style = r.labelStyle}),
                                                         Gap({.style = r.descriptionGap}),
                                                         engine::Text({.text = props.description,
                                                                       .style = r.descriptionStyle})}});
  engine::WidgetRef toggle = engine::IgnorePointer(
      {.child = Toggle({.value = props.value,
                        .onChanged = onChanged,
                        .enabled = props.enabled,
                        .size = r.toggleSize,
                        .style = CoreToggleStyle{.activeTrackColor = r.accentColor, .inactiveTrackColor = r.trackColor}})});
  engine::WidgetRef row = engine::ConstrainedBox(
      {.constraints = {.minHeight = r.minHeight},
       .child = engine::Row({.children = {engine::Expanded({.child = texts}), Gap({.style = r.gap}), toggle}})});
  const bool value = props.value;
  return Clickable({.child = row,
                    .onPressed = onChanged ? std::function<void()>([onChanged, value] { onChanged(!value); }) : nullptr,
                    .enabled = props.enabled,
                    .focusOutline = true,
                    .isButton = true,
                    .enableFeedback = true,
                    .style = r.clickableStyle});
}

}  // namespace tarvik::kit
