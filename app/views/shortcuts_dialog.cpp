#include "app/views/shortcuts_dialog.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/display/kbd.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <chrono>
#include <string>

namespace tarvik::views {

namespace shortcuts_dialog_detail {

using engine::BuildContext;
using engine::WidgetList;
using engine::WidgetRef;
using kit::Theme;

constexpr double kGroupGap = 24;
constexpr double kBodyGap = 16;

// The product theme gives these roles exactly the dialog's greys and near-white; other
// themes keep the text readable on their own panel.
engine::Color colorOf(BuildContext& context, const CoreColor& color) {
  return kit::CoreColorToToolkit::toValue(Theme::of(context).colorScheme().resolve(color));
}

engine::TextStyle textStyleOf(BuildContext& context, const CoreTextStyle& style, const CoreColor& color) {
  return kit::CoreTextStyleToToolkit::toValue(style, Theme::of(context), colorOf(context, color));
}

WidgetRef entryRow(BuildContext& context, const TarvikShortcutsDialogEntry& entry) {
  const auto& theme = Theme::of(context);
  const auto& scheme = theme.colorScheme();
  const engine::TextStyle text =
      textStyleOf(context, theme.typography().bodyMedium, entry.enabled ? scheme.onSurface() : scheme.onSurfaceSubtle());
  WidgetRef cap = kit::Kbd({.keys = {entry.keyLabel},
                            .style = CoreKbdStyle{.labelTextStyle = CoreTextStyle{.fontFamily = kit::kGeistMonoFamily}}});
  cap = kit::Tooltip({.message = entry.enabled ? entry.keyLabel : TarvikShortcutsDialog::kUnavailableMessage,
                      .child = std::move(cap),
                      .position = CoreTooltipPosition::top,
                      .showDelay = std::chrono::milliseconds(150),
                      .hideDelay = std::chrono::milliseconds(150)});
  return engine::Column(
      {.mainAxisSize = engine::MainAxisSize::min,
       .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
       .children = {
           engine::SizedBox({.height = theme.geometry().hairline,
                             .child = engine::ColoredBox({.color = colorOf(context, scheme.surfaceContainerHigh())})}),
           engine::Padding({.padding = engine::EdgeInsets::symmetric(0, 8),
                            .child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                                                  .spacing = 8,
                                                  .children = {engine::Expanded({.child = engine::Text(
                                                                                     {.text = entry.label, .style = text})}),
                                                               std::move(cap)}})}),
       }});
}

WidgetRef group(BuildContext& context, const TarvikShortcutsDialogGroup& g) {
  const auto& theme = Theme::of(context);
  CoreTextStyle title = theme.typography().labelSmall;
  title.fontWeight = 600;
  WidgetList children{engine::Padding({.padding = engine::EdgeInsets::only(0, 0, 0, 8),
                                       .child = engine::Text({.text = g.label,
                                                              .style = textStyleOf(context, title,
                                                                                   theme.colorScheme().onSurfaceSubtle())})})};
  for (const auto& entry : g.entries) children.push_back(entryRow(context, entry));
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .children = std::move(children)});
}

WidgetRef groups(const std::vector<TarvikShortcutsDialogGroup>& all) {
  return engine::LayoutBuilder(
      {.key = engine::ValueKey(std::string("tarvik.shortcuts.groups")),
       .builder = [all](BuildContext& context, const engine::BoxConstraints& constraints) -> WidgetRef {
         WidgetList children;
         if (constraints.maxWidth >= TarvikShortcutsDialog::kSideBySideWidth) {
           for (const auto& g : all) children.push_back(engine::Expanded({.child = group(context, g)}));
           return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                               .spacing = kGroupGap,
                               .children = std::move(children)});
         }
         for (const auto& g : all) children.push_back(group(context, g));
         return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .spacing = kGroupGap,
                                .children = std::move(children)});
       }});
}

}  // namespace shortcuts_dialog_detail

engine::WidgetRef TarvikShortcutsDialog::build(engine::BuildContext& context) const {
  using namespace shortcuts_dialog_detail;
  const auto& theme = Theme::of(context);
  WidgetList body{engine::Text({.text = props.description,
                                .style = textStyleOf(context, theme.typography().bodyMedium,
                                                     theme.colorScheme().onSurfaceVariant())})};
  if (!props.groups.empty()) body.push_back(groups(props.groups));
  // The dialog's route does not close on Escape by itself: the body takes the focus when
  // it opens and answers Escape with `onClose`.
  auto onClose = props.onClose;
  WidgetRef content = engine::Focus(
      {.autofocus = true,
       .onKeyEvent = [onClose](engine::FocusNode&, const engine::KeyEvent& event) {
         if (event.logicalKey != engine::LogicalKeyboardKey::escape || !event.isDownOrRepeat() || event.modifiers.any()) {
           return engine::KeyEventResult::ignored;
         }
         if (onClose) onClose();
         return engine::KeyEventResult::handled;
       },
       .skipTraversal = true,
       .debugLabel = "tarvik.shortcuts.keys",
       .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .spacing = kBodyGap,
                                .children = std::move(body)})});
  return kit::Dialog(
      {.key = engine::ValueKey(std::string("tarvik.shortcuts.dialog")),
       .title = engine::Text("단축키"),
       .content = std::move(content),
       .actions = engine::WidgetList{kit::Button({.key = engine::ValueKey(std::string("tarvik.shortcuts.close")),
                                                  .child = engine::Text("닫기"),
                                                  .onPressed = props.onClose,
                                                  .variant = CoreButtonVariant::secondary,
                                                  .size = CoreComponentSize::md})},
       .open = true,
       .onDismiss = props.onClose,
       .style = CoreDialogStyle{.panelBorderRadius = CoreBorderRadius::circular(20), .panelMaxWidth = 760}});
}

}  // namespace tarvik::views
