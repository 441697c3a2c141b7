#include "app/search/navigation_pane.hpp"

#include "app/search/search_view_support.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/badge.hpp"
#include "app/design/components/display/indicator.hpp"
#include "app/design/components/menu/tooltip.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik {

std::string_view navigationTabLabel(NavigationTab tab) {
  switch (tab) {
    case NavigationTab::explore: return "탐색기";
    case NavigationTab::sourceControl: return "소스 제어";
    case NavigationTab::tasks: return "작업";
  }
  return "";
}

std::string_view navigationTabIcon(NavigationTab tab) {
  switch (tab) {
    case NavigationTab::explore: return "file";
    case NavigationTab::sourceControl: return "git-branch";
    case NavigationTab::tasks: return "list-checks";
  }
  return "";
}

std::string_view navigationTabKeyWord(NavigationTab tab) {
  switch (tab) {
    case NavigationTab::explore: return "explore";
    case NavigationTab::sourceControl: return "source_control";
    case NavigationTab::tasks: return "tasks";
  }
  return "";
}

std::optional<std::string> TarvikNavigationPane::badgeText(int changeCount) {
  if (changeCount < 1) return std::nullopt;
  return changeCount >= 100 ? std::string("99+") : std::to_string(changeCount);
}

std::string TarvikNavigationPane::accessibleLabel(NavigationTab tab, int changeCount) {
  if (tab == NavigationTab::sourceControl && changeCount > 0) {
    return "소스 제어 — 변경 " + std::to_string(changeCount) + "개";
  }
  return std::string(navigationTabLabel(tab));
}

engine::WidgetRef TarvikNavigationPane::build(engine::BuildContext& context) const {
  const Props& p = props;
  engine::WidgetRef body;
  switch (p.selected) {
    case NavigationTab::explore:
      body = engine::KeyedSubtree({.key = search_view::key("tarvik.navigation.explore_tab"), .child = p.explorer});
      break;
    case NavigationTab::sourceControl:
      body = engine::KeyedSubtree(
          {.key = search_view::key("tarvik.navigation.source_control_tab"),
           .child = p.sourceControl ? p.sourceControl
                                    : search_view::compactEmptyState("tarvik.navigation.source_control_placeholder",
                                                                     "소스 제어 준비 중",
                                                                     "워크스페이스를 열면 git 변경 사항을 볼 수 있습니다")});
      break;
    case NavigationTab::tasks:
      body = engine::KeyedSubtree({.key = search_view::key("tarvik.navigation.tasks_tab"), .child = p.tasks});
      break;
  }
  if (!p.showTabs) return body;

  engine::WidgetList buttons;
  for (const auto tab : platform::enumValues<NavigationTab>()) {
    const bool selected = tab == p.selected;
    engine::WidgetRef button = kit::Button(
        {.key = search_view::key("tarvik.navigation.tab." + std::string(navigationTabKeyWord(tab))),
         .child = kit::Icon({.name = {"lucide", std::string(navigationTabIcon(tab))},
                             .style = CoreIconStyle{.size = 17,
                                                    .color = CoreColor(selected ? CoreColorToken::onSurface
                                                                                : CoreColorToken::onSurfaceVariant)}}),
         .onPressed = [onSelect = p.onSelect, tab] {
           if (onSelect) onSelect(tab);
         },
         .variant = CoreButtonVariant::ghost,
         .size = CoreComponentSize::sm,
         .shape = CoreButtonShape::square,
         .style = selected ? std::optional<CoreButtonStyle>(
                                 CoreButtonStyle{.backgroundColor = CoreColor(CoreColorToken::surfaceContainerHigh)})
                           : std::nullopt});
    if (tab == NavigationTab::sourceControl) {
      if (const auto badge = badgeText(p.changeCount)) {
        // The badge hangs over the button's top end corner, so "99+" leaves most of the
        // icon visible; the ring cuts it out from the icon below.
        button = kit::Indicator(
            {.child = button,
             .indicator = engine::IgnorePointer(
                 {.child = kit::Badge({.tone = CoreBadgeTone::primary,
                                       .form = CoreBadgeForm::count,
                                       .size = CoreComponentSize::xs,
                                       .label = engine::Text(
                                           {.key = search_view::key("tarvik.navigation.tab.source_control.badge"),
                                            .text = *badge,
                                            .softWrap = false,
                                            .maxLines = 1}),
                                       .style = CoreBadgeStyle{.padding = CoreEdgeInsets::symmetric(4, 0),
                                                               .height = 16}})}),
             .style = CoreIndicatorStyle{.offset = -5}});
      }
    }
    buttons.push_back(engine::Semantics(
        {.properties = {.label = accessibleLabel(tab, p.changeCount), .selected = selected, .button = true},
         .excludeSemantics = true,
         .child = kit::Tooltip({.message = std::string(navigationTabLabel(tab)), .child = button})}));
  }
  const auto outline = search_view::color(context, CoreColorToken::outlineVariant);
  return engine::Column(
      {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
       .children = {engine::DecoratedBox(
                        {.key = search_view::key("tarvik.navigation.tabs"),
                         .decoration = engine::BoxDecoration{.border = engine::Border{.bottom = engine::BorderSide{.color = outline, .width = 1}}},
                         .child = engine::Padding({.padding = engine::EdgeInsets::all(4),
                                                   .child = engine::Row({.spacing = 2, .children = std::move(buttons)})})}),
                    engine::Expanded({.child = body})}});
}

engine::WidgetRef TarvikCodeSidebar::build(engine::BuildContext& context) const {
  const auto outline = search_view::color(context, CoreColorToken::outlineVariant);
  return engine::DecoratedBox(
      {.decoration = engine::BoxDecoration{.color = search_view::color(context, CoreColorToken::surfaceContainerLowest),
                                           .border = engine::Border{.right = engine::BorderSide{.color = outline, .width = 1}}},
       .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .children = {props.header ? props.header : engine::WidgetRef(engine::SizedBox::shrink()),
                                             engine::Expanded({.child = props.navigationPane})}})});
}

}  // namespace tarvik
