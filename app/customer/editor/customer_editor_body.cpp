#include "app/customer/editor/customer_editor_body.hpp"

#include "app/cloud/workspace/customer_panel.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"

#include <algorithm>

namespace tarvik {

namespace {

constexpr engine::Color kBodySidebarFill{0xFF0D0F12};

engine::WidgetRef orEmpty(const engine::WidgetRef& view) { return view ? view : engine::SizedBox({}); }

}  // namespace

engine::WidgetRef CustomerEditorBody::build(engine::BuildContext&) const {
  const Props p = props;
  return engine::LayoutBuilder({.builder = [p](engine::BuildContext&, const engine::BoxConstraints& constraints) {
    const double width = constraints.maxWidth;
    const bool sidebar = showsSidebar(width, p.sidebarCollapsed);
    engine::WidgetRef main;
    if (p.previewMode) {
      main = orEmpty(p.preview);
    } else if (sideBySide(width, p.sidebarCollapsed)) {
      main = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                          .children = {engine::SizedBox({.width = kConversationWidth, .child = orEmpty(p.conversation)}),
                                       engine::Expanded({.child = orEmpty(p.preview)})}});
    } else {
      main = engine::SingleChildScrollView(
          {.key = engine::ValueKey(std::string("editor.body.stacked")),
           .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                    .children = {engine::SizedBox({.height = kStackedConversationHeight,
                                                                   .child = orEmpty(p.conversation)}),
                                                 engine::SizedBox({.height = kStackedPreviewHeight,
                                                                   .child = orEmpty(p.preview)})}})});
    }
    engine::WidgetList places{engine::KeyedSubtree({.key = engine::ValueKey(std::string("editor.body.main")),
                                                    .child = std::move(main)})};
    if (p.code) {
      places.push_back(engine::KeyedSubtree({.key = engine::ValueKey(std::string("editor.body.code")), .child = p.code}));
    }
    std::optional<int> index = 0;
    if (p.codeMode) index = p.code ? std::optional<int>(1) : std::nullopt;
    engine::WidgetRef stack = engine::IndexedStack(
        {.fit = engine::StackFit::expand, .index = index, .children = std::move(places)});

    engine::WidgetList row;
    if (sidebar) row.push_back(engine::SizedBox({.width = kSidebarWidth, .child = orEmpty(p.sidebar)}));
    row.push_back(engine::Expanded({.child = std::move(stack)}));
    engine::WidgetList layers{engine::Positioned::fill(
        engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = std::move(row)}))};
    if (p.historyOpen) {
      layers.push_back(engine::Positioned(
          {.top = 0,
           .right = 0,
           .bottom = 0,
           .width = std::min(kHistoryWidth, width),
           .child = engine::Container(
               {.key = engine::ValueKey(std::string("editor.history.panel")),
                .color = kBodySidebarFill,
                .child = engine::Column(
                    {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                     .children = {engine::Padding(
                                      {.padding = engine::EdgeInsets::only(8, 8, 8, 0),
                                       .child = engine::Align(
                                           {.alignment = engine::Alignment::centerRight(),
                                            .child = CustomerButton({.key = engine::ValueKey(std::string("editor.history.close")),
                                                                     .label = "닫기",
                                                                     .onPressed = p.onCloseHistory,
                                                                     .quiet = true,
                                                                     .height = 32})})}),
                                  engine::Expanded({.child = engine::SingleChildScrollView({.child = orEmpty(p.history)})})}})})}));
    }
    return engine::Stack({.fit = engine::StackFit::expand, .children = std::move(layers)});
  }});
}

}  // namespace tarvik
