#include "app/main_window/renewal_dashboard.hpp"

#include "app/main_window/renewal_board_page.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/main_window/renewal_navigation.hpp"
#include "app/main_window/renewal_shell.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/empty_state.hpp"
#include "app/design/components/display/stat.hpp"

#include "engine/overlays/navigator.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/awaitable.hpp"

#include <algorithm>
#include <cctype>

namespace tarvik {

using engine::WidgetRef;

engine::Color renewalDashboardStatusColor(std::string_view status) {
  if (status == "실패") return RenewalTokens::dangerTone;
  if (status == "완료") return RenewalTokens::doneTone;
  if (status == "진행 중" || status == "실행 중" || status == "준비 중") return RenewalTokens::progressTone;
  if (status == "확인 대기" || status == "검토 대기") return RenewalTokens::attentionTone;
  return RenewalTokens::neutralTone;
}

std::string renewalGreetingName(std::string_view accountName) {
  const bool blank = std::all_of(accountName.begin(), accountName.end(),
                                 [](unsigned char c) { return std::isspace(c) != 0; });
  return blank ? "타르빅" : std::string(accountName);
}

namespace {

WidgetRef dashboardIcon(const char* name, double size = 16) {
  return kit::Icon({.name = IconName{"lucide", name}, .style = CoreIconStyle{.size = size}});
}

WidgetRef dashboardKpi(std::string label, std::string value, std::string unit, std::string caption) {
  return kit::Stat({.label = std::move(label),
                    .value = std::move(value),
                    .unit = unit.empty() ? std::nullopt : std::optional<std::string>(std::move(unit)),
                    .caption = std::move(caption)});
}

WidgetRef dashboardHeading(std::string title, std::string button, std::function<void()> onPressed, std::string key) {
  return engine::Row({.children = {engine::Expanded({.child = renewalText(std::move(title),
                                                                          {.maxLines = 1,
                                                                           .size = 16,
                                                                           .weight = engine::FontWeight::w700})}),
                                   renewalButton(std::move(button), std::move(onPressed),
                                                 {.height = 32, .key = engine::ValueKey(std::move(key)), .quiet = true})}});
}

WidgetRef dashboardSessionRow(const RenewalSession& session, const RenewalSessionActions& actions) {
  engine::WidgetList stacked;
  if (session.agentLabel) stacked.push_back(session.agentLabel);
  stacked.push_back(renewalText(session.title, {.size = 15, .weight = engine::FontWeight::w600}));
  stacked.push_back(renewalText(session.projectName, {.color = RenewalTokens::secondaryText, .maxLines = 1, .size = 13}));
  if (session.detail) {
    stacked.push_back(renewalText(*session.detail, {.color = RenewalTokens::secondaryText, .size = 12}));
  }
  WidgetRef row = engine::Container(
      {.padding = engine::EdgeInsets::symmetric(0, 12),
       .decoration = engine::BoxDecoration{.border = engine::Border{.top = {RenewalTokens::separator, 1}}},
       .child = engine::Row(
           {.crossAxisAlignment = engine::CrossAxisAlignment::start,
            .spacing = 12,
            .children = {renewalTag(session.status, {.color = renewalDashboardStatusColor(session.status)}),
                         engine::Expanded({.child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                                    .spacing = 2,
                                                                    .children = std::move(stacked)})}),
                         renewalButton("열기",
                                       [open = actions.open, session] {
                                         if (open) open(session);
                                       },
                                       {.height = 32,
                                        .key = engine::ValueKey("renewal.dashboard.open." + renewalSessionRowKey(session))})}})});
  return renewalSessionMenuAround(session, actions, std::move(row));
}

}  // namespace

WidgetRef RenewalDashboard::build(engine::BuildContext&) const {
  const auto& p = props;
  const auto attention = std::count_if(p.sessions.begin(), p.sessions.end(),
                                       [](const RenewalSession& s) { return s.column() == 0; });
  const auto running = std::count_if(p.sessions.begin(), p.sessions.end(),
                                     [](const RenewalSession& s) { return s.column() == 1; });
  const bool hasApps = !p.projects.empty();

  engine::WidgetList actions;
  if (hasApps) {
    actions.push_back(renewalButton("폴더 추가", p.onAddProject,
                                    {.key = engine::ValueKey(std::string("renewal.dashboard.addFolder"))}));
    actions.push_back(
        renewalButton("새 앱", p.onNewApp, {.key = engine::ValueKey(std::string("renewal.dashboard.newApp")), .primary = true}));
  }
  const std::string eyebrow = hasApps ? "오늘 확인할 일이 " + std::to_string(attention) + "건 있어요"
                                      : renewalGreetingName(p.accountName) + "님, 반가워요";

  WidgetRef tiles = engine::Row(
      {.spacing = 16,
       .children = {
           engine::Expanded({.child = dashboardKpi("실행 중 세션", std::to_string(running), "개",
                                                   p.sessions.empty() ? "아직 없어요" : "현재 로컬 세션")}),
           engine::Expanded({.child = dashboardKpi("확인 대기", std::to_string(attention), "건", "작업 보드에서 확인")}),
           engine::Expanded(
               {.child = dashboardKpi("등록된 앱", std::to_string(p.projects.size()), "개", "이 기기의 프로젝트")}),
           engine::Expanded({.child = dashboardKpi("AI 사용량", "—", "", "사용량에서 확인")}),
       }});

  WidgetRef body;
  if (!hasApps) {
    body = renewalPanel(engine::Center({.child = engine::SingleChildScrollView({.child = engine::Column(
        {.mainAxisSize = engine::MainAxisSize::min,
         .spacing = 16,
         .children = {kit::EmptyState({.key = engine::ValueKey(std::string("renewal.dashboard.empty")),
                                       .title = engine::Text("아직 앱이 없어요"),
                                       .description = engine::Text("내 컴퓨터의 폴더를 추가하거나, 말로 설명해서 새 앱을 만들어요"),
                                       .variant = CoreEmptyStateVariant::compact,
                                       .icon = dashboardIcon("search", 20)}),
                      engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                   .spacing = 8,
                                   .children = {renewalButton("앱 추가", p.onAddProject,
                                                              {.key = engine::ValueKey(std::string("renewal.dashboard.add")),
                                                               .leading = dashboardIcon("folder-closed")}),
                                                renewalButton("새 앱 만들기", p.onNewApp,
                                                              {.key = engine::ValueKey(std::string("renewal.dashboard.create")),
                                                               .leading = dashboardIcon("sparkles"),
                                                               .primary = true})}})}})})}));
  } else {
    engine::WidgetList waiting;
    if (attention == 0) {
      waiting.push_back(engine::Padding(
          {.padding = engine::EdgeInsets::symmetric(0, 12),
           .child = renewalText("확인할 작업이 없습니다", {.color = RenewalTokens::secondaryText, .size = 13})}));
    }
    for (const auto& s : p.sessions) {
      if (s.column() == 0) waiting.push_back(dashboardSessionRow(s, p.actions));
    }
    engine::WidgetList recent;
    for (std::size_t i = 0; i < std::min<std::size_t>(5, p.projects.size()); ++i) {
      const ProjectEntry& app = p.projects[i];
      recent.push_back(renewalButton(app.name,
                                     [select = p.onSelectProject, path = app.path] {
                                       if (select) select(path);
                                     },
                                     {.height = 36, .key = engine::ValueKey("renewal.dashboard.app." + app.path), .quiet = true}));
    }
    body = engine::Row(
        {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
         .spacing = 16,
         .children = {
             engine::Expanded(
                 {.flex = 3,
                  .child = renewalPanel(engine::Column(
                      {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                       .spacing = 8,
                       .children = {dashboardHeading("내가 확인할 것", "작업 보드", p.onOpenBoard, "renewal.dashboard.board"),
                                    engine::Expanded({.child = engine::ListView({.children = std::move(waiting)})})}}))}),
             engine::Expanded(
                 {.flex = 2,
                  .child = renewalPanel(engine::Column(
                      {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                       .spacing = 8,
                       .children = {dashboardHeading("최근 앱", "전체", p.onOpenApps, "renewal.dashboard.apps"),
                                    engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                    .spacing = 4,
                                                    .children = std::move(recent)})}}))}),
         }});
  }

  return engine::Padding(
      {.padding = engine::EdgeInsets::fromLTRB(28, 24, 28, 24),
       .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .spacing = 20,
                                .children = {renewalPageHeader("대시보드", eyebrow, std::move(actions)), std::move(tiles),
                                             engine::Expanded({.child = std::move(body)})}})});
}

}  // namespace tarvik

namespace tarvik {

namespace {

awaitable<void> dashboardAddProject(std::function<awaitable<bool>()> add, std::function<bool()> mounted,
                                    std::function<void(RenewalDestination)> go) {
  const bool chatChosen = co_await add();
  if (chatChosen && mounted && mounted() && go) go(RenewalDestination::newApp);
}

}  // namespace

std::function<WidgetRef(engine::BuildContext&, const RenewalShellPageArgs&)> renewalDashboardPageBuilder() {
  return [](engine::BuildContext& context, const RenewalShellPageArgs& args) -> WidgetRef {
    const RenewalShellInputs& inputs = *args.inputs;
    // The window's root navigator runs the add: it outlives the dashboard.
    engine::NavigatorState* navigator = engine::Navigator::maybeOf(context, true);
    const auto go = args.go;
    const auto to = [go](RenewalDestination destination) {
      return [go, destination] {
        if (go) go(destination);
      };
    };
    return RenewalDashboard(
        {.sessions = inputs.sessions,
         .projects = inputs.projects,
         .accountName = inputs.accountName,
         .onAddProject = [navigator, add = inputs.onAddProject, mounted = args.mounted, go] {
           if (add && navigator) navigator->start(dashboardAddProject(add, mounted, go));
         },
         .onNewApp = to(RenewalDestination::newApp),
         .onOpenBoard = to(RenewalDestination::board),
         .onOpenApps = to(RenewalDestination::apps),
         .onSelectProject = [select = args.selectApp](const std::string& path) {
           if (select) select(path);
         },
         .actions = {.open = args.openSession, .openWorktree = args.onOpenWorktree, .agentSettings = args.onAgentSettings}});
  };
}

}  // namespace tarvik
