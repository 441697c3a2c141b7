#include "app/main_window/renewal_sidebar.hpp"

#include "app/main_window/renewal_look.hpp"
#include "app/views/tarvik_navigation_item.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"

#include <algorithm>

namespace tarvik {

namespace {

engine::Key sidebarKey(std::string name) { return engine::ValueKey(std::move(name)); }

views::TarvikNavigationGlyph sidebarGlyph(RenewalDestination destination) {
  using D = RenewalDestination;
  using G = views::TarvikNavigationGlyph;
  switch (destination) {
    case D::home:
      return G::house;
    case D::apps:
    case D::newApp:
    case D::workbench:
      return G::folderClosed;
    case D::board:
      return G::kanban;
    case D::knowledge:
      return G::waypoints;
    case D::agentTeam:
    case D::members:
      return G::users;
    case D::deploy:
    case D::storeScreenshots:
      return G::globe;
    case D::usage:
      return G::zap;
    case D::logs:
      return G::terminal;
    case D::account:
      return G::settings;
  }
  return G::house;
}

}  // namespace

std::vector<RenewalDestination> RenewalSidebar::rows() {
  std::vector<RenewalDestination> out;
  for (RenewalDestination d : platform::enumValues<RenewalDestination>()) {
    if (d == RenewalDestination::workbench || d == RenewalDestination::newApp ||
        d == RenewalDestination::storeScreenshots || d == RenewalDestination::account)
      continue;
    out.push_back(d);
  }
  return out;
}

int RenewalSidebar::waitingCount(const std::vector<RenewalSession>& sessions) {
  return static_cast<int>(std::count_if(sessions.begin(), sessions.end(),
                                        [](const RenewalSession& s) { return s.column() == 0; }));
}

engine::WidgetRef RenewalSidebar::build(engine::BuildContext&) const {
  const Props& p = props;
  const RenewalDestination current = p.destination;
  engine::WidgetList entries;
  for (RenewalDestination d : rows()) {
    if (d == RenewalDestination::deploy) {
      entries.push_back(views::TarvikNavigationSection({.title = "운영", .collapsed = p.compact}));
    } else if (d == RenewalDestination::members) {
      entries.push_back(views::TarvikNavigationSection({.title = "관리", .collapsed = p.compact}));
    }
    std::optional<views::TarvikNavigationCount> count;
    if (d == RenewalDestination::board && p.sessions) {
      if (const int waiting = waitingCount(*p.sessions); waiting > 0) count = views::TarvikNavigationCount({.count = waiting});
    }
    const bool selected = d == current || (d == RenewalDestination::apps && current == RenewalDestination::newApp);
    auto onGo = p.onGo;
    entries.push_back(engine::Padding(
        {.padding = engine::EdgeInsets::only(0, 0, 0, 2),
         .child = views::TarvikNavigationItem(
             {.key = sidebarKey("renewal.nav." + std::string(platform::enumValueName(d))),
              .label = std::string(renewalDestinationLabel(d)),
              .icon = views::TarvikNavigationIcon({.glyph = sidebarGlyph(d)}),
              .selected = selected,
              .collapsed = p.compact,
              .onTap =
                  [onGo, d] {
                    if (onGo) onGo(d);
                  },
              .count = std::move(count)})}));
  }
  entries.push_back(views::TarvikNavigationItem({.key = sidebarKey("renewal.nav.settings"),
                                                 .label = "설정",
                                                 .icon = views::TarvikNavigationIcon({.glyph = views::TarvikNavigationGlyph::settings}),
                                                 .selected = current == RenewalDestination::account,
                                                 .collapsed = p.compact,
                                                 .onTap = p.onSettings}));
  if (p.folder && !p.compact) {
    const bool onAccount = current == RenewalDestination::account;
    std::function<void()> back = p.onReturnFromAccount;
    if (!onAccount) {
      back = [onGo = p.onGo] {
        if (onGo) onGo(RenewalDestination::workbench);
      };
    }
    entries.push_back(engine::SizedBox({.height = 18}));
    entries.push_back(renewalButton(onAccount ? "이전 화면으로 돌아가기" : "작업 공간으로 돌아가기", std::move(back),
                                    {.height = 32, .key = sidebarKey("renewal.sidebar.back"), .quiet = true}));
  }

  engine::WidgetList column{engine::Expanded(
      {.child = engine::SingleChildScrollView(
           {.child = engine::Padding({.padding = engine::EdgeInsets::symmetric(p.compact ? 12 : 12, 12),
                                      .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                               .children = std::move(entries)})})})})};
  if (!p.compact) {
    engine::WidgetRef bottom = p.usageCard;
    if (!bottom) {
      engine::WidgetList lines{renewalText(p.folder ? "선택한 프로젝트" : "프로젝트 선택",
                                           {.size = 13, .weight = engine::FontWeight::w600})};
      if (p.folder) {
        lines.push_back(engine::SizedBox({.height = 8}));
        lines.push_back(renewalText(*p.folder, {.color = RenewalTokens::secondaryText, .maxLines = 3, .size = 12}));
        lines.push_back(engine::SizedBox({.height = 12}));
        auto onGo = p.onGo;
        lines.push_back(renewalButton("새 워크트리",
                                      [onGo] {
                                        if (onGo) onGo(RenewalDestination::agentTeam);
                                      },
                                      {.height = 32, .key = sidebarKey("renewal.newWorktree")}));
      }
      lines.push_back(engine::SizedBox({.height = 8}));
      lines.push_back(renewalText("등록된 앱 " + std::to_string(p.projectCount) + "개",
                                  {.color = RenewalTokens::mutedText, .size = 12}));
      bottom = renewalPanel(engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                            .children = std::move(lines)}),
                            {.padding = engine::EdgeInsets::all(14), .radius = 12});
    }
    column.push_back(engine::Padding({.padding = engine::EdgeInsets::only(12, 0, 12, 12), .child = std::move(bottom)}));
  }

  return engine::RepaintBoundary(
      {.key = sidebarKey("renewal.sidebar.render"),
       .child = engine::Container(
           {.key = sidebarKey("renewal.sidebar"),
            .decoration = engine::BoxDecoration{.color = RenewalTokens::barSurface,
                                                .border = engine::Border{.right = engine::BorderSide{
                                                                             RenewalTokens::separator, 1,
                                                                             engine::BorderStyle::solid}}},
            .child = engine::Column(
                {.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = std::move(column)})})});
}

}  // namespace tarvik
