#include "app/agent_team/agent_team_terminal_page.hpp"

#include "app/agent_team/agent_team_controller.hpp"
#include "app/agent_team/agent_team_task_actions.hpp"
#include "app/design/components/components/control/button.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/main_window/renewal_task_slot.hpp"
#include "app/settings/agent_label.hpp"
#include "app/terminal/tarvik_xterm_session.hpp"
#include "app/terminal/tarvik_xterm_view.hpp"
#include "engine/editing/editable_text.hpp"
#include "engine/overlays/navigator.hpp"
#include "engine/overlays/routes.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <any>

namespace tarvik {

namespace {

using engine::WidgetList;
using engine::WidgetRef;

constexpr engine::Color kTerminalBackground{0xFF0D1013};
constexpr engine::Color kTerminalError{0xFFF04452};
constexpr engine::Color kTerminalFooter{0xFF90959B};

const TeamTaskSnapshot* terminalTaskOf(const std::optional<TeamRunSnapshot>& run, const std::string& taskId) {
  if (!run) return nullptr;
  for (const auto& task : run->tasks) {
    if (task.id == taskId) return &task;
  }
  return nullptr;
}

WidgetRef terminalButton(std::string key, std::string label, CoreButtonVariant variant, std::function<void()> onPressed,
                         bool enabled = true, WidgetRef leading = {}) {
  return kit::Button({.key = engine::ValueKey(std::move(key)),
                      .child = engine::Text(std::move(label)),
                      .leading = std::move(leading),
                      .onPressed = enabled ? std::move(onPressed) : std::function<void()>{},
                      .enabled = enabled,
                      .variant = variant,
                      .size = CoreComponentSize::sm});
}

/// Rebuilds on the session's exit, so that the footer follows it.
class TerminalExitWatch final : public engine::StatelessWidget {
 public:
  TerminalExitWatch(TarvikXtermSession* session, std::function<WidgetRef(bool running)> builder)
      : session_(session), builder_(std::move(builder)) {}
  WidgetRef build(engine::BuildContext&) const override {
    if (session_ == nullptr) return builder_(false);
    auto builder = builder_;
    auto* session = session_;
    return engine::ListenableBuilder({.listenable = &session_->exitCode(),
                                      .builder = [builder, session](engine::BuildContext&, const WidgetRef&) {
                                        return builder(session->isRunning());
                                      }});
  }

 private:
  TarvikXtermSession* session_;
  std::function<WidgetRef(bool)> builder_;
};

}  // namespace

namespace {

WidgetRef terminalHeader(const AgentTeamTerminalView::Props& p, const TeamTaskSnapshot* task) {
  WidgetList header;
  header.push_back(terminalButton("team.terminal.close", "돌아가기", CoreButtonVariant::ghost, p.onClose));
  WidgetList titleLines{renewalText(task ? task->spec.title : "에이전트 터미널",
                                    {.key = engine::ValueKey(std::string("team.terminal.title")),
                                     .maxLines = 1,
                                     .size = 15,
                                     .weight = engine::FontWeight::w600})};
  if (task) {
    titleLines.push_back(renewalText(std::string(teamTaskStatusLabel(task->status)) + " · " +
                                         task->branch.value_or("워크트리 준비 중"),
                                     {.color = RenewalTokens::secondaryText,
                                      .key = engine::ValueKey(std::string("team.terminal.status")),
                                      .maxLines = 1,
                                      .size = 12}));
  }
  header.push_back(engine::Expanded({.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                               .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                               .spacing = 2,
                                                               .children = std::move(titleLines)})}));
  if (task && isActive(task->status)) {
    header.push_back(terminalButton("team.terminal.cancel", p.cancelling ? "취소 중…" : "작업 취소",
                                    CoreButtonVariant::outline, p.onCancel, !p.cancelling));
  }
  return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                      .spacing = 12,
                      .children = std::move(header)});
}

WidgetRef terminalTabs(const AgentTeamTerminalView::Props& p) {
  WidgetList tabs;
  for (const auto& runTask : p.run->tasks) {
    const bool selected = runTask.id == p.selectedTaskId;
    tabs.push_back(terminalButton(
        "team.terminal.tab." + runTask.id,
        std::string(codingAgentLabel(runTask.spec.provider)) + " · " + runTask.spec.title,
        selected ? CoreButtonVariant::outline : CoreButtonVariant::ghost,
        [onSelect = p.onSelect, id = runTask.id] {
          if (onSelect) onSelect(id);
        },
        true, CodingAgentLogo({.agent = runTask.spec.provider, .size = 20})));
  }
  return engine::SizedBox(
      {.height = 36,
       .child = engine::SingleChildScrollView(
           {.scrollDirection = engine::Axis::horizontal,
            .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min, .spacing = 6, .children = std::move(tabs)})})});
}

WidgetRef terminalBody(const AgentTeamTerminalView::Props& p, const TeamTaskSnapshot* task) {
  engine::TextStyle mono = renewalTextStyle(13, engine::FontWeight::w400, RenewalTokens::primaryText);
  mono.fontFamily = "Geist Mono";
  const engine::Key terminalKey =
      engine::ValueKey("team.terminal." + (p.run ? p.run->id : std::string()) + "/" + p.selectedTaskId);
  if (p.session != nullptr) return TarvikXtermView({.key = terminalKey, .session = p.session, .autofocus = true});
  if (task && task->spec.interactive && isActive(task->status)) {
    // The agent's terminal is still starting: the view takes the keyboard now, as the live
    // one will, and writes what is typed meanwhile to the agent once it runs.
    return TarvikXtermView(
        {.key = terminalKey,
         .waiting = engine::Align({.alignment = engine::Alignment::topLeft(),
                                   .child = engine::Text({.key = engine::ValueKey(std::string("team.terminal.waiting")),
                                                          .text = "터미널을 준비하고 있습니다…",
                                                          .style = mono})}),
         .autofocus = true});
  }
  std::string text;
  if (!task) {
    text = "실행 기록을 찾을 수 없습니다.";
  } else if (!task->output.empty()) {
    text = task->output;
  } else {
    text = isActive(task->status) ? "터미널을 준비하고 있습니다…" : "저장된 터미널 출력이 없습니다.";
  }
  return engine::SingleChildScrollView(
      {.child = engine::Align({.alignment = engine::Alignment::topLeft(),
                               .child = engine::SelectableText({.key = engine::ValueKey(std::string("team.terminal.output")),
                                                                .text = std::move(text),
                                                                .style = mono})})});
}

WidgetRef terminalFooter(const AgentTeamTerminalView::Props& p, const TeamTaskSnapshot* task) {
  const std::optional<std::string> worktree = task ? task->worktreePath : std::nullopt;
  const std::optional<std::string> repository = p.run ? std::optional<std::string>(p.run->repositoryPath) : std::nullopt;
  return TerminalExitWatch(p.session, [worktree, repository](bool running) -> WidgetRef {
    std::optional<std::string> line;
    if (running) {
      line = std::string(AgentTeamTerminalView::kRunningHint);
    } else if (worktree) {
      line = worktree;
    } else if (repository && !repository->empty()) {
      line = repository;
    }
    if (!line) return engine::SizedBox::shrink();
    return renewalText(*line, {.color = kTerminalFooter,
                               .key = engine::ValueKey(std::string("team.terminal.footer")),
                               .maxLines = 2,
                               .size = 12});
  });
}

}  // namespace

WidgetRef AgentTeamTerminalView::build(engine::BuildContext&) const {
  const auto& p = props;
  const TeamTaskSnapshot* task = terminalTaskOf(p.run, p.selectedTaskId);
  WidgetList rows{terminalHeader(p, task)};
  if (p.run && !p.embedded) rows.push_back(terminalTabs(p));
  const std::optional<std::string> errorLine = task && task->error ? task->error : p.error;
  if (errorLine) {
    rows.push_back(renewalText(*errorLine, {.color = kTerminalError,
                                            .key = engine::ValueKey(std::string("team.terminal.error")),
                                            .maxLines = 4,
                                            .size = 13}));
  }
  rows.push_back(engine::Expanded({.child = terminalBody(p, task)}));
  rows.push_back(terminalFooter(p, task));
  return engine::ColoredBox(
      {.color = kTerminalBackground,
       .child = engine::Padding({.padding = engine::EdgeInsets::all(16),
                                 .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                          .spacing = 10,
                                                          .children = std::move(rows)})})});
}

namespace {

class AgentTeamTerminalPageState final : public engine::State<AgentTeamTerminalPage> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "tarvik.agent_team.terminal");
    selected_ = widget().props.taskId;
    listen();
  }
  void didUpdateWidget(const AgentTeamTerminalPage& old) override {
    if (old.props.controller != widget().props.controller) listen();
  }
  void dispose() override {
    weak_.invalidate();
    listener_ = {};
    tasks_.reset();
  }

  WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    std::optional<TeamRunSnapshot> run;
    TarvikXtermSession* session = nullptr;
    if (p.controller != nullptr) {
      for (auto& candidate : p.controller->runs()) {
        if (candidate.id == p.runId) run = std::move(candidate);
      }
      session = p.controller->terminalFor(p.runId, selected_);
    }
    return AgentTeamTerminalView({.run = std::move(run),
                                  .selectedTaskId = selected_,
                                  .session = session,
                                  .onClose = p.onClose,
                                  .onSelect = [this](std::string id) { setState([&] { selected_ = std::move(id); }); },
                                  .onCancel = [this] { cancel(); },
                                  .cancelling = cancelling_,
                                  .error = error_,
                                  .embedded = p.embedded});
  }

 private:
  void listen() {
    listener_ = {};
    if (auto* controller = widget().props.controller) {
      listener_ = controller->addListener([alive = weak_.weak()] {
        if (alive && alive->mounted()) alive->setState();
      });
    }
  }

  void cancel() {
    auto* controller = widget().props.controller;
    if (cancelling_ || controller == nullptr) return;
    setState([&] {
      cancelling_ = true;
      error_.reset();
    });
    start([](platform::WeakPtr<AgentTeamTerminalPageState> alive, AgentTeamController* controller, std::string runId,
             std::string taskId) -> awaitable<void> {
      std::optional<std::string> failure;
      try {
        // The cancellation runs to its end even when the page goes.
        co_await platform::runUncancellable(controller->cancelTask(std::move(runId), std::move(taskId)));
      } catch (const std::exception& error) {
        failure = "취소하지 못했습니다. " + agentTeamFailureText(error);
      }
      if (!alive || !alive->mounted()) co_return;
      alive->setState([&] {
        if (failure) alive->error_ = std::move(failure);
        alive->cancelling_ = false;
      });
    }(weak_.weak(), controller, widget().props.runId, selected_));
  }

  std::string selected_{};
  bool cancelling_ = false;
  std::optional<std::string> error_{};
  engine::Subscription listener_{};
  void start(awaitable<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
  }
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<AgentTeamTerminalPageState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> AgentTeamTerminalPage::createState() const {
  return std::make_unique<AgentTeamTerminalPageState>();
}

awaitable<void> showAgentTeamTerminal(engine::BuildContext& context, AgentTeamController& controller,
                                      std::string runId, std::string taskId) {
  auto* owner = &controller;
  if (RenewalTaskController* slot = RenewalTaskScope::maybeOf(context)) {
    slot->open("agent-team/" + runId + "/" + taskId,
               [owner, runId, taskId, close = slot->closer()](engine::BuildContext&) -> WidgetRef {
                 return AgentTeamTerminalPage(
                     {.controller = owner, .runId = runId, .taskId = taskId, .onClose = close, .embedded = true});
               });
    co_return;
  }
  auto route = engine::showGeneralDialog(
      context, engine::RawDialogRoute::Options{
                   .pageBuilder = [owner, runId, taskId](engine::BuildContext&, const engine::AnimationRef<double>&,
                                                         const engine::AnimationRef<double>&) -> WidgetRef {
                     return engine::Builder({.builder = [owner, runId, taskId](engine::BuildContext& inner) -> WidgetRef {
                       return AgentTeamTerminalPage({.controller = owner,
                                                     .runId = runId,
                                                     .taskId = taskId,
                                                     .onClose = [&inner] { kit::closeDialogRouteOf(inner, std::any()); },
                                                     .embedded = false});
                     }});
                   },
                   .barrierDismissible = false,
                   .barrierColor = engine::Color(0xFF0D1013)});
  co_await route->popped();
}

}  // namespace tarvik
