#include "app/customer/editor/customer_editor_notice.hpp"

#include "app/cloud/workspace/customer_text.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik {

namespace {

constexpr engine::Color kNoticeAmber{0xFFF5B544};
constexpr engine::Color kNoticeBorder{0x8CF5B544};
constexpr engine::Color kNoticeFillStart{0x2EF5B544};
constexpr engine::Color kNoticeFillEnd{0x0FF5B544};
constexpr engine::Color kNoticeBody{0xFFB1B5BA};
constexpr engine::Color kNoticeMark{0xFF1A1408};

}  // namespace

engine::WidgetRef CustomerEditorNotice::build(engine::BuildContext&) const {
  engine::WidgetList texts{
      customerText(props.title, {.color = kNoticeAmber, .height = 1.45, .size = 14, .weight = engine::FontWeight::w600}),
      customerText(props.body, {.color = kNoticeBody, .height = 1.5, .size = 13})};
  if (props.action) {
    texts.push_back(engine::Padding({.padding = engine::EdgeInsets::only(0, 6, 0, 0),
                                     .child = engine::Align({.alignment = engine::Alignment::centerLeft(),
                                                             .child = props.action})}));
  }
  engine::WidgetRef disc = engine::Container(
      {.width = 28,
       .height = 28,
       .alignment = engine::Alignment::center(),
       .decoration = engine::BoxDecoration{.color = kNoticeAmber, .shape = engine::BoxShape::circle},
       .child = engine::Text({.text = "!",
                              .style = customerTextStyle(
                                  {.color = kNoticeMark, .height = 1.0, .size = 15, .weight = engine::FontWeight::w800})})});
  return engine::Semantics(
      {.key = props.key,
       .properties = {.liveRegion = true},
       .container = true,
       .child = engine::Container(
           {.padding = engine::EdgeInsets::all(14),
            .decoration =
                engine::BoxDecoration{.gradient = engine::Gradient(engine::LinearGradient{
                                          .begin = engine::Alignment::topLeft(),
                                          .end = engine::Alignment::bottomRight(),
                                          .colors = {kNoticeFillStart, kNoticeFillEnd}}),
                                      .border = engine::Border::all(kNoticeBorder),
                                      .borderRadius = engine::BorderRadius::circular(12)},
            .child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                  .spacing = 12,
                                  .children = {std::move(disc),
                                               engine::Expanded({.child = engine::Column(
                                                                     {.mainAxisSize = engine::MainAxisSize::min,
                                                                      .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                                      .spacing = 2,
                                                                      .children = std::move(texts)})})}})})});
}

}  // namespace tarvik
