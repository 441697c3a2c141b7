#include "app/terminal/sessions/bottom_pane.hpp"

#include "app/language/editor/problems_panel.hpp"
#include "app/terminal/sessions/terminal_sessions.hpp"
#include "app/terminal/tarvik_xterm_view.hpp"
#include "app/views/centered_empty_state.hpp"
#include "app/views/tarvik_tab_chip.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/empty_state.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/layout/scroll_area.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/navigation/tabs.hpp"
#include "app/design/components/overlay/alert.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/awaitable.hpp"

#include <algorithm>
#include <cstdio>

namespace tarvik {
namespace bottom_pane_detail {
namespace {

using engine::BuildContext;
using engine::WidgetRef;

engine::Key key(std::string text) { return engine::ValueKey(std::move(text)); }

constexpr std::array<BottomPaneTab, 3> kPaneTabs{BottomPaneTab::terminal, BottomPaneTab::problems,
                                                 BottomPaneTab::verificationLog};
constexpr std::size_t kPaneRunButtons = 4;

enum class PaneColor { outline, outlineVariant, error, success };

engine::Color colorOf(BuildContext& context, PaneColor color) {
  const auto& scheme = kit::Theme::of(context).colorScheme();
  switch (color) {
    case PaneColor::outline:
      return kit::CoreColorToToolkit::toValue(scheme.outline());
    case PaneColor::outlineVariant:
      return kit::CoreColorToToolkit::toValue(scheme.outlineVariant());
    case PaneColor::error:
      return kit::CoreColorToToolkit::toValue(scheme.error());
    case PaneColor::success:
      return kit::CoreColorToToolkit::toValue(scheme.success());
  }
  return {};
}

WidgetRef textButton(engine::Key k, std::string label, std::function<void()> onPressed, CoreButtonVariant variant) {
  return kit::Button({.key = std::move(k),
                      .child = engine::Text({.text = std::move(label), .softWrap = false, .maxLines = 1}),
                      .onPressed = std::move(onPressed),
                      .variant = variant,
                      .size = CoreComponentSize::xs});
}

/// `child` in the kit's horizontal scroll area (with its always-visible bar), at least as
/// wide as the space it is given.
WidgetRef wideScroll(WidgetRef child) {
  return engine::LayoutBuilder({.builder = [child](BuildContext&, const engine::BoxConstraints& constraints) {
    return kit::ScrollArea(
        {.direction = CoreScrollAreaDirection::horizontal,
         .child = engine::ConstrainedBox(
             {.constraints = engine::BoxConstraints{.minWidth = constraints.maxWidth,
                                                    .maxWidth = std::numeric_limits<double>::infinity(),
                                                    .minHeight = constraints.minHeight,
                                                    .maxHeight = constraints.maxHeight},
              .child = child})});
  }});
}

/// Runs a manager operation whose outcome shows through the manager itself.
void launch(TerminalSessionManager& manager, awaitable<void> task) { manager.start(std::move(task)); }

struct StatusLook {
  const char* word;
  PaneColor color;
};

StatusLook statusLookOf(const TerminalSessionEntry& entry) {
  if (std::holds_alternative<TerminalSessionStarting>(entry.status)) return {"시작 중", PaneColor::outlineVariant};
  if (std::holds_alternative<TerminalSessionFailed>(entry.status)) return {"실패", PaneColor::error};
  if (entry.isRunning()) return {"실행 중", PaneColor::success};
  return {"종료됨", PaneColor::outline};
}

WidgetRef statusDot(BuildContext& context, const TerminalSessionEntry& entry) {
  const StatusLook look = statusLookOf(entry);
  return engine::Semantics(
      {.key = key("tarvik.terminal.session_tab_status_dot"),
       .properties = {.label = std::string(look.word)},
       .child = engine::SizedBox(
           {.width = 8,
            .height = 8,
            .child = engine::DecoratedBox(
                {.decoration = engine::BoxDecoration{.color = colorOf(context, look.color),
                                                     .shape = engine::BoxShape::circle}})})});
}

WidgetRef emptyTerminal(const std::function<void()>& onNewTerminal) {
  return centeredEmptyState(kit::EmptyState(
           {.key = key("tarvik.terminal.empty_state"),
            .title = engine::Text({.text = "터미널 없음", .textAlign = engine::TextAlign::center}),
            .description =
                engine::Text({.text = "세션을 열면 여기에 출력이 표시됩니다", .textAlign = engine::TextAlign::center}),
            .variant = CoreEmptyStateVariant::compact,
            .tone = CoreEmptyStateTone::neutral,
            .action = kit::Button({.key = key("tarvik.terminal.empty_state_new_terminal_button"),
                                   .child = engine::Text({.text = "새 터미널", .softWrap = false, .maxLines = 1}),
                                   .onPressed = onNewTerminal,
                                   .variant = CoreButtonVariant::secondary,
                                   .size = CoreComponentSize::sm,
                                   .shape = CoreButtonShape::rectangle})}));
}

WidgetRef entryBody(const TerminalSessionEntry& entry) {
  // A shell the user opened takes the keyboard at once: what is typed while it starts is
  // kept by the view and written to the shell when it comes.
  const bool shell = entry.kind == TerminalSessionKind::shell;
  if (shell && !std::holds_alternative<TerminalSessionFailed>(entry.status)) {
    const auto* attached = std::get_if<TerminalSessionAttached>(&entry.status);
    return engine::KeyedSubtree(
        {.key = key("tarvik.terminal.view"),
         .child = TarvikXtermView(
             {.key = key(entry.id),
              .session = attached ? attached->session.get() : nullptr,
              .waiting = engine::Center(
                  {.child = kit::Loading({.key = key("tarvik.terminal.loading"), .tone = CoreLoadingTone::primary})}),
              .fontSize = 13,
              .takeFocus = true})});
  }
  if (std::holds_alternative<TerminalSessionStarting>(entry.status)) {
    return engine::Center({.child = kit::Loading({.key = key("tarvik.terminal.loading"), .tone = CoreLoadingTone::primary})});
  }
  if (const auto* failed = std::get_if<TerminalSessionFailed>(&entry.status)) {
    return engine::SingleChildScrollView(
        {.child = engine::Padding(
             {.padding = engine::EdgeInsets::all(16),
              .child = kit::Alert({.key = key("tarvik.terminal.failure_alert"),
                                   .title = entry.kind == TerminalSessionKind::run ? "실행할 수 없습니다"
                                                                                   : "터미널을 열 수 없습니다",
                                   .description = failed->message,
                                   .variant = CoreAlertVariant::destructive,
                                   .layout = CoreAlertLayout::stacked})})});
  }
  const auto& session = std::get<TerminalSessionAttached>(entry.status).session;
  char identity[32];
  std::snprintf(identity, sizeof identity, "%p", static_cast<const void*>(session.get()));
  return engine::KeyedSubtree(
      {.key = key("tarvik.terminal.view"),
       .child = TarvikXtermView({.key = key(entry.id + "@" + identity), .session = session.get(), .fontSize = 13})});
}

WidgetRef sessionTabBar(BuildContext& context, const TarvikBottomPane::Props& p, TerminalSessionManager& manager,
                        const std::shared_ptr<const TerminalSessionEntry>& active) {
  engine::WidgetList left;
  for (const auto& entry : manager.entries()) {
    const std::string id = entry->id;
    TerminalSessionManager* m = &manager;
    left.push_back(engine::KeyedSubtree(
        {.key = key("tarvik.terminal.session." + id),
         .child = views::TarvikTabChip({.key = key("tarvik.terminal.session_tab"),
                                        .label = entry->displayLabel(),
                                        .selected = active && active->id == id,
                                        .onTap = [m, id] { m->activate(id); },
                                        .onClose = [m, id] { launch(*m, m->close(id)); },
                                        .leading = statusDot(context, *entry),
                                        .closeKey = key("tarvik.terminal.session_tab_close_button"),
                                        .closeLabel = "세션 닫기",
                                        .maxLabelWidth = 180,
                                        .variant = views::TarvikTabChipVariant::panel})}));
  }
  left.push_back(textButton(key("tarvik.terminal.new_terminal_button"), "+ 새 터미널", p.onNewTerminal,
                            CoreButtonVariant::ghost));

  engine::WidgetList right;
  if (active && active->kind == TerminalSessionKind::shell &&
      std::holds_alternative<TerminalSessionAttached>(active->status) && active->isRunning()) {
    TerminalSessionManager* m = &manager;
    const std::string id = active->id;
    right.push_back(textButton(key("tarvik.terminal.kill_button"), "■ 터미널 종료",
                               [m, id] { launch(*m, m->terminate(id)); }, CoreButtonVariant::ghost));
  }
  right.push_back(textButton(key("tarvik.terminal.preview_button"), "프리뷰", p.onPreview, CoreButtonVariant::ghost));
  if (active && active->runTargetId) {
    right.push_back(textButton(key("tarvik.terminal.rerun_button"), "↻ 다시 실행", p.onRerun, CoreButtonVariant::ghost));
    if (active->isRunning()) {
      right.push_back(
          textButton(key("tarvik.terminal.stop_run_button"), "■ 중지", p.onStopRun, CoreButtonVariant::ghost));
    }
  }
  for (std::size_t i = 0; i < std::min(kPaneRunButtons, p.runTargets.size()); ++i) {
    const RunTarget target = p.runTargets[i];
    auto onRun = p.onRun;
    right.push_back(textButton(key("tarvik.terminal.run." + target.id()), "▶ " + target.label(),
                               onRun ? std::function<void()>([onRun, target] { onRun(target); }) : nullptr,
                               CoreButtonVariant::outline));
  }
  // A fixed height: the scroll area beneath takes the height it is given.
  const double height = std::max(36.0, 28 * engine::MediaQuery::of(context).textScaleFactor + 8);
  return engine::SizedBox(
      {.key = key("tarvik.terminal.session_tab_bar"),
       .height = height,
       .child = engine::Padding(
           {.padding = engine::EdgeInsets::symmetric(0, 6),
            .child = wideScroll(engine::Row(
                {.mainAxisAlignment = engine::MainAxisAlignment::spaceBetween,
                 .spacing = 12,
                 .children = {engine::Row({.mainAxisSize = engine::MainAxisSize::min, .spacing = 4, .children = left}),
                              engine::Row(
                                  {.mainAxisSize = engine::MainAxisSize::min, .spacing = 4, .children = right})}}))})});
}

WidgetRef terminalBody(const TarvikBottomPane::Props& p) {
  if (p.manager == nullptr) return emptyTerminal(p.onNewTerminal);
  TerminalSessionManager* manager = p.manager;
  return engine::ListenableBuilder(
      {.listenable = manager, .builder = [p, manager](BuildContext& context, const WidgetRef&) -> WidgetRef {
         const auto active = manager->active();
         return engine::Column(
             {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
              .children = {sessionTabBar(context, p, *manager, active),
                           engine::Expanded({.child = active ? entryBody(*active) : emptyTerminal(p.onNewTerminal)})}});
       }});
}

WidgetRef problemsBody(const TarvikBottomPane::Props& p) {
  ProblemsState state = p.problemsState.value_or(ProblemsState{.entries = p.problems,
                                                               .serverStatus = LanguageServerStarting{},
                                                               .selected = p.selectedProblem,
                                                               .selectedSeverities = ProblemsState::allSeverities(),
                                                               .quickFix = ProblemQuickFixState::idle()});
  std::function<WidgetRef(WidgetRef)> statusBuilder;
  if (p.serverStatus) {
    statusBuilder = [status = *p.serverStatus](WidgetRef toolbar) -> WidgetRef {
      return views::TarvikServerStatusLine({.kind = status.kind,
                                            .detail = status.detail,
                                            .restartFailure = status.restartFailure,
                                            .onRestart = status.onRestart,
                                            .trailing = std::move(toolbar)});
    };
  }
  return TarvikProblemsPanel({.key = key("tarvik.bottom.problems_tab"),
                              .state = std::move(state),
                              .onEvent = p.onProblemsEvent,
                              .onRow = p.onProblemTap,
                              .statusBuilder = std::move(statusBuilder)});
}

WidgetRef header(BuildContext& context, const TarvikBottomPane::Props& p) {
  const int problemCount = tarvikProblemBadgeCount(p.problemsState ? p.problemsState->entries : p.problems);
  std::vector<CoreTabItem<WidgetRef>> items;
  int selected = 0;
  for (std::size_t i = 0; i < kPaneTabs.size(); ++i) {
    const BottomPaneTab tab = kPaneTabs[i];
    items.push_back({.label = tab == BottomPaneTab::problems ? bottomPaneProblemsLabel(problemCount)
                                                             : std::string(bottomPaneTabLabel(tab))});
    if (tab == p.tab) selected = static_cast<int>(i);
  }
  const double height = std::max(40.0, 1.4 * 14 * engine::MediaQuery::of(context).textScaleFactor);
  auto onTabSelected = p.onTabSelected;
  WidgetRef tabs = kit::Tabs({.key = key("tarvik.bottom.tabs"),
                              .items = std::move(items),
                              .selectedIndex = selected,
                              .onChanged =
                                  [onTabSelected](int index) {
                                    if (onTabSelected) onTabSelected(kPaneTabs[static_cast<std::size_t>(index)]);
                                  },
                              .variant = CoreTabVariant::underline,
                              .size = CoreTabsSize::md});
  WidgetRef close = kit::Tooltip(
      {.message = "패널 닫기",
       .child = kit::Button({.key = key("tarvik.bottom_pane.close"),
                             .child = kit::Icon({.name = {"lucide", "x"}, .style = CoreIconStyle{.size = 14}}),
                             .onPressed = p.onClose,
                             .variant = CoreButtonVariant::ghost,
                             .size = CoreComponentSize::xs,
                             .shape = CoreButtonShape::square}),
       .position = CoreTooltipPosition::top,
       .showDelay = std::chrono::milliseconds(150),
       .hideDelay = std::chrono::milliseconds(150)});
  const engine::Color line = colorOf(context, PaneColor::outlineVariant);
  return engine::DecoratedBox(
      {.decoration = engine::BoxDecoration{.border = engine::Border{.top = {line, 1}, .bottom = {line, 1}}},
       .child = engine::Padding(
           {.padding = engine::EdgeInsets::fromLTRB(4, 1, 8, 1),
            .child = engine::Row({.children = {engine::Expanded({.child = engine::SizedBox(
                                                                      {.height = height, .child = wideScroll(tabs)})}),
                                               close}})})});
}

}  // namespace
}  // namespace bottom_pane_detail

std::string_view bottomPaneTabLabel(BottomPaneTab tab) {
  switch (tab) {
    case BottomPaneTab::terminal:
      return "터미널";
    case BottomPaneTab::problems:
      return "문제";
    case BottomPaneTab::verificationLog:
      return "검증 로그";
  }
  return {};
}

std::string bottomPaneProblemsLabel(int count) {
  return count == 0 ? std::string("문제") : "문제 " + std::to_string(count);
}

engine::WidgetRef TarvikBottomPane::build(engine::BuildContext& context) const {
  using bottom_pane_detail::key;
  engine::WidgetRef body;
  switch (props.tab) {
    case BottomPaneTab::terminal:
      body = engine::KeyedSubtree({.key = key("tarvik.bottom.terminal_tab"), .child = bottom_pane_detail::terminalBody(props)});
      break;
    case BottomPaneTab::problems:
      body = bottom_pane_detail::problemsBody(props);
      break;
    case BottomPaneTab::verificationLog:
      body = engine::KeyedSubtree({.key = key("tarvik.bottom.verification_log_tab"),
                                   .child = props.verificationPane ? props.verificationPane : engine::SizedBox({})});
      break;
  }
  return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .children = {bottom_pane_detail::header(context, props), engine::Expanded({.child = std::move(body)})}});
}

}  // namespace tarvik
