#include "app/cloud/workspace/customer_dialog.hpp"

#include "app/views/tarvik_panel.hpp"

#include "engine/painting/decoration.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"

namespace tarvik {

namespace {

constexpr double kCustomerDialogGap = 16;
constexpr double kCustomerDialogRadius = 20;

engine::WidgetRef customerDialogColumn(engine::WidgetList children) {
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .spacing = kCustomerDialogGap,
                         .children = std::move(children)});
}

}  // namespace

engine::WidgetRef CustomerDialog::build(engine::BuildContext&) const {
  engine::WidgetRef content;
  if (props.footer) {
    content = engine::Column(
        {.mainAxisSize = engine::MainAxisSize::min,
         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
         .children = {engine::Flexible({.child = engine::SingleChildScrollView(
                                            {.key = engine::ValueKey(std::string("customer.dialog.content")),
                                             .child = customerDialogColumn(props.children)})}),
                      engine::SizedBox({.height = kCustomerDialogGap}), props.footer}});
  } else {
    content = customerDialogColumn(props.children);
  }
  engine::WidgetRef panel = views::TarvikPanel({.child = std::move(content),
                                                .contentInset = engine::EdgeInsets::fromLTRB(26, 24, 26, 22),
                                                .radius = kCustomerDialogRadius,
                                                .bordered = true});
  // Stretched rows would take all the width offered; a dialog that is not fixed is as
  // narrow as its content allows.
  if (!props.fixedWidth) panel = engine::IntrinsicWidth({.child = std::move(panel)});
  std::vector<engine::BoxShadow> shadows;
  if (props.shadow) {
    shadows.push_back({.color = engine::Color(0x80000000), .offset = {0, 24}, .blurRadius = 54.5596});
  }
  engine::WidgetRef dialog = engine::Semantics(
      {.container = true,
       .explicitChildNodes = true,
       .child = engine::ConstrainedBox(
           {.key = engine::ValueKey(std::string("customer.dialog")),
            .constraints = {.minWidth = props.fixedWidth ? props.maxWidth : 0, .maxWidth = props.maxWidth},
            .child = engine::DecoratedBox(
                {.decoration = {.borderRadius = engine::BorderRadius::circular(kCustomerDialogRadius),
                                .boxShadow = std::move(shadows)},
                 .child = engine::ClipRRect({.borderRadius = engine::BorderRadius::circular(kCustomerDialogRadius),
                                             .child = std::move(panel)})})})});
  if (props.footer) {
    return engine::Padding({.padding = engine::EdgeInsets::all(kWindowInset),
                            .child = engine::Center({.child = std::move(dialog)})});
  }
  // The whole panel scrolls; while it is shorter than the window it stays centred.
  return engine::Padding(
      {.padding = engine::EdgeInsets::all(kWindowInset),
       .child = engine::LayoutBuilder(
           {.builder = [dialog](engine::BuildContext&, const engine::BoxConstraints& constraints) -> engine::WidgetRef {
             return engine::SingleChildScrollView(
                 {.key = engine::ValueKey(std::string("customer.dialog.content")),
                  .child = engine::ConstrainedBox({.constraints = {.minHeight = constraints.maxHeight},
                                                   .child = engine::Center({.child = dialog})})});
           }})});
}

}  // namespace tarvik
