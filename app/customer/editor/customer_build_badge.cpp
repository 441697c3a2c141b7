#include "app/customer/editor/customer_build_badge.hpp"

#include "app/cloud/workspace/customer_text.hpp"
#include "app/customer/editor/customer_editor_icon.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik {

namespace {

constexpr engine::Color kBadgeWarningFill{0xFF3A2A14};
constexpr engine::Color kBadgeFill{0xFF173327};
constexpr engine::Color kBadgeWarningText{0xFFF5B544};
constexpr engine::Color kBadgeText{0xFF5BD08A};

}  // namespace

engine::WidgetRef CustomerBuildBadge::build(engine::BuildContext&) const {
  const bool compact = props.compact;
  const std::string icon = compact ? "editor-applied-dot" : props.warning ? "editor-warning-zap" : "editor-zap";
  engine::WidgetRef label = engine::Text(
      {.text = props.label,
       .style = customerTextStyle({.color = props.warning ? kBadgeWarningText : kBadgeText,
                                   .height = 1.4,
                                   .size = 12,
                                   .weight = engine::FontWeight::w600}),
       .softWrap = false,
       .maxLines = 1});
  return engine::Semantics(
      {.key = props.key,
       .properties = {.label = props.label, .liveRegion = true},
       .container = true,
       .excludeSemantics = true,
       .child = engine::Container(
           {.padding = compact ? engine::EdgeInsets::symmetric(8, 3) : engine::EdgeInsets::symmetric(10, 5),
            .decoration = engine::BoxDecoration{.color = props.warning ? kBadgeWarningFill : kBadgeFill,
                                                .borderRadius = engine::BorderRadius::circular(compact ? 6 : 999)},
            .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                  .crossAxisAlignment = engine::CrossAxisAlignment::center,
                                  .spacing = compact ? 5.0 : 6.0,
                                  .children = {CustomerEditorIcon({.name = icon, .size = compact ? 6.0 : 12.0}),
                                               engine::Flexible({.child = engine::FittedBox({.fit = engine::BoxFit::scaleDown,
                                                                                      .alignment = engine::Alignment::centerLeft(),
                                                                                      .child = std::move(label)})})}})})});
}

}  // namespace tarvik
