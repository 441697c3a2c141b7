#include "app/agent_team/agent_team_task_actions.hpp"

#include "app/agent_team/agent_history_dialog.hpp"

#include "app/agent_team/agent_team_controller.hpp"
#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/design/components/theme/selectable_text.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/main_window/renewal_task_slot.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/overlays/navigator.hpp"
#include "engine/overlays/routes.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/errors.hpp"
#include "platform/process/child_process.hpp"

#include <any>

namespace tarvik {

namespace {

using engine::WidgetList;
using engine::WidgetRef;
using Entry = CoreMenuItem<engine::WidgetRef>;

constexpr engine::Color kTaskDialogError{0xFFE06C75};
constexpr engine::Color kTaskDialogBarrier{0x99000000};

std::string trimmedText(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

CoreItemCallback taskActionCallback(std::function<void()> fn) {
  return std::make_shared<const std::function<void()>>(std::move(fn));
}

WidgetRef taskActionIcon(const char* name) {
  return kit::Icon({.name = IconName{"lucide", name}, .style = CoreIconStyle{.size = 15}});
}

WidgetRef dialogLine(std::string text, engine::Color color = RenewalTokens::primaryText, engine::Key key = {}) {
  return renewalText(std::move(text), {.color = color, .key = std::move(key), .maxLines = std::nullopt, .size = 13});
}

WidgetRef dialogButton(const char* key, std::string label, CoreButtonVariant variant, std::function<void()> onPressed,
                       bool enabled, engine::FocusNode* focus = nullptr) {
  return kit::Button({.key = engine::ValueKey(std::string(key)),
                      .child = engine::Text(std::move(label)),
                      .onPressed = enabled ? std::move(onPressed) : std::function<void()>{},
                      .enabled = enabled,
                      .variant = variant,
                      .size = CoreComponentSize::sm,
                      .focusNode = focus});
}

/// The changed entries, the first twelve one per line and then how many more.
void appendChangedEntries(WidgetList& rows, const std::vector<std::string>& entries, const char* keyPrefix) {
  const std::size_t shown = std::min(entries.size(), AgentTeamTaskDialog::kListedChanges);
  std::string listed;
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) listed += "\n";
    listed += entries[i];
  }
  if (shown > 0) {
    rows.push_back(kit::SelectableText({.key = engine::ValueKey(std::string(keyPrefix) + ".changes"), .text = listed}));
  }
  if (entries.size() > AgentTeamTaskDialog::kListedChanges) {
    rows.push_back(dialogLine("외 " + std::to_string(entries.size() - AgentTeamTaskDialog::kListedChanges) + "개 항목",
                              RenewalTokens::secondaryText, engine::ValueKey(std::string(keyPrefix) + ".more")));
  }
}

/// Bounds a dialog panel so that its body, which the panel scrolls, takes at most 55 % of
/// the window's height beside the title and the buttons.
WidgetRef boundedDialog(engine::BuildContext& context, WidgetRef panel) {
  const double height = engine::MediaQuery::sizeOf(context).height;
  return engine::Center({.child = engine::ConstrainedBox(
                             {.constraints = engine::BoxConstraints{.maxHeight = height * 0.55 + 150},
                              .child = std::move(panel)})});
}

/// Escape runs `close`; the system's back action never removes the dialog by itself.
WidgetRef taskDialogFrame(WidgetRef dialog, std::function<void()> close) {
  return engine::PopScope(
      {.canPop = false,
       .onPopInvoked = [close](bool didPop) {
         if (!didPop) close();
       },
       .child = engine::Focus({.onKeyEvent =
                                   [close](engine::FocusNode&, const engine::KeyEvent& event) {
                                     if (event.logicalKey != engine::LogicalKeyboardKey::escape ||
                                         !event.isDownOrRepeat() || event.modifiers.any()) {
                                       return engine::KeyEventResult::ignored;
                                     }
                                     close();
                                     return engine::KeyEventResult::handled;
                                   },
                               .canRequestFocus = false,
                               .skipTraversal = true,
                               .debugLabel = "tarvik.agent_team.dialog.keys",
                               .child = std::move(dialog)})});
}

class AgentTeamTaskDialogState final : public engine::State<AgentTeamTaskDialog> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "tarvik.agent_team.dialog");
    name_.setText(widget().props.task.spec.title);
    context().binding().scheduler().addPostFrameCallback([alive = weak_.weak()] {
      auto* self = alive.get();
      if (self && self->mounted() && self->cancelFocus_.context() != nullptr) self->cancelFocus_.requestFocus();
    });
  }
  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
  }

  WidgetRef build(engine::BuildContext& context) override {
    WidgetRef dialog = boundedDialog(context, stashRef_ ? preservedView() : questionView());
    return taskDialogFrame(std::move(dialog), [this] { close(); });
  }

 private:
  WidgetRef questionView() {
    const auto& p = widget().props;
    const auto& task = p.task;
    WidgetList rows;
    if (p.rename) {
      rows.push_back(kit::TextField({.key = engine::ValueKey(std::string("team.task.name")),
                                     .controller = &name_,
                                     .enabled = !working_,
                                     .maxLength = 120,
                                     .onSubmitted = [this](const std::string&) { confirm(); }}));
    } else {
      rows.push_back(dialogLine(task.spec.title, RenewalTokens::primaryText, engine::ValueKey(std::string("team.task.title"))));
      if (!task.worktreePath) {
        rows.push_back(dialogLine("작업 목록에서 이 항목을 삭제합니다.", RenewalTokens::secondaryText));
      } else {
        rows.push_back(dialogLine(*task.worktreePath, engine::Color(0xFF90959B),
                                  engine::ValueKey(std::string("team.task.path"))));
        rows.push_back(dialogLine("워크트리 폴더와 작업 목록 항목을 삭제합니다. 브랜치와 커밋은 유지됩니다.",
                                  RenewalTokens::secondaryText));
        rows.push_back(dialogLine("남은 변경이 있으면 파일 목록을 확인하고 보관하거나 삭제할 수 있습니다.",
                                  RenewalTokens::secondaryText));
      }
      rows.push_back(dialogLine("저장된 이력과 체크포인트는 작업 이력에서 계속 볼 수 있습니다.", RenewalTokens::secondaryText));
    }
    if (error_) rows.push_back(dialogLine(*error_, kTaskDialogError, engine::ValueKey(std::string("team.task.error"))));
    if (changes_) {
      rows.push_back(dialogLine("정리를 막는 변경 파일", RenewalTokens::primaryText));
      appendChangedEntries(rows, changes_->entries(), "team.task");
      if (p.onPreserve) {
        rows.push_back(dialogLine("‘보관 후 정리’는 위 변경과 무시된 파일을 Git에 저장합니다. 파일 수와 크기에 따라 시간이 걸릴 수 "
                                  "있습니다.",
                                  RenewalTokens::secondaryText));
      }
    }
    WidgetList actions{dialogButton("team.task.cancel", "취소", CoreButtonVariant::secondary, [this] { close(); },
                                    !working_, &cancelFocus_)};
    if (!changes_) {
      actions.push_back(dialogButton("team.task.confirm", working_ ? "처리 중…" : (p.rename ? "저장" : "정리"),
                                     CoreButtonVariant::primary, [this] { confirm(); }, !working_));
    } else if (!p.rename) {
      if (p.onPreserve) {
        actions.push_back(dialogButton("team.task.backup", working_ ? "보관 중…" : "보관 후 정리", CoreButtonVariant::primary,
                                       [this] { preserve(); }, !working_));
      }
      if (p.onForce) {
        actions.push_back(dialogButton("team.task.force", "강제 정리…", CoreButtonVariant::destructive,
                                       [this] { force(); }, !working_));
      }
    }
    return kit::DialogContent(
        {.key = engine::ValueKey(std::string("team.task.dialog")),
         .title = engine::Text(p.rename ? "작업 이름 변경" : "작업을 정리할까요?"),
         .content = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                       .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                       .spacing = 10,
                                       .children = std::move(rows)}),
         .actions = std::move(actions),
         .style = CoreDialogStyle{.panelMaxWidth = 520}});
  }

  WidgetRef preservedView() {
    const auto& task = widget().props.task;
    const std::string command = "git stash apply --index " + *stashRef_;
    WidgetList rows{
        dialogLine("커밋하지 않은 변경과 새 파일(무시된 파일 포함)을 원본 저장소의 Git에 보관했습니다."),
        dialogLine("브랜치: " + task.branch.value_or("기존 작업 브랜치"), RenewalTokens::secondaryText,
                   engine::ValueKey(std::string("team.task.branch"))),
        dialogLine("기존 작업 브랜치에서 새 워크트리를 만든 뒤 아래 명령으로 복원할 수 있습니다.", RenewalTokens::secondaryText),
        kit::SelectableText({.key = engine::ValueKey(std::string("team.task.restore")), .text = command})};
    auto* clipboard = &context().binding().platformDispatcher().clipboard();
    WidgetList actions{
        dialogButton("team.task.copyRestore", "복원 명령 복사", CoreButtonVariant::primary,
                     [this, clipboard, command] { start(clipboard->setText(command)); }, true),
        dialogButton("team.task.close", "닫기", CoreButtonVariant::primary, [this] { close(); }, !working_,
                     &cancelFocus_)};
    return kit::DialogContent(
        {.key = engine::ValueKey(std::string("team.task.dialog")),
         .title = engine::Text("변경 내용을 보관하고 정리했습니다"),
         .content = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                       .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                       .spacing = 10,
                                       .children = std::move(rows)}),
         .actions = std::move(actions),
         .style = CoreDialogStyle{.panelMaxWidth = 520}});
  }

  void close() {
    if (working_ || !mounted()) return;
    kit::closeDialogRouteOf(context(), std::any());
  }

  void failed(const std::exception& error, bool keepChanges) {
    setState([&] {
      error_ = agentTeamFailureText(error);
      if (!keepChanges) {
        const auto* changes = dynamic_cast<const WorktreeHasChanges*>(&error);
        changes_ = changes ? std::optional<WorktreeHasChanges>(*changes) : std::nullopt;
      }
      working_ = false;
    });
  }

  void confirm() {
    if (working_) return;
    const auto& p = widget().props;
    const std::string name = trimmedText(name_.text());
    if (p.rename && name.empty()) {
      setState([&] { error_ = "작업 이름을 입력해 주세요."; });
      return;
    }
    setState([&] {
      working_ = true;
      error_.reset();
      changes_.reset();
    });
    start([](platform::WeakPtr<AgentTeamTaskDialogState> alive, std::function<awaitable<void>(std::string)> action,
             std::string name) -> awaitable<void> {
      std::exception_ptr failure;
      try {
        // The change runs to its end even when the dialog goes.
        if (action) co_await platform::runUncancellable(action(std::move(name)));
      } catch (const std::exception&) {
        failure = std::current_exception();
      }
      if (!alive || !alive->mounted()) co_return;
      if (!failure) {
        kit::closeDialogRouteOf(alive->context(), std::any());
        co_return;
      }
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception& error) {
        alive->failed(error, false);
      }
    }(weak_.weak(), p.onConfirm, name));
  }

  void preserve() {
    const auto& p = widget().props;
    if (working_ || !p.onPreserve || !changes_) return;
    setState([&] {
      working_ = true;
      error_.reset();
    });
    start([](platform::WeakPtr<AgentTeamTaskDialogState> alive,
             std::function<awaitable<std::optional<std::string>>()> action) -> awaitable<void> {
      std::exception_ptr failure;
      std::optional<std::string> reference;
      try {
        reference = co_await platform::runUncancellable(action());
      } catch (const std::exception&) {
        failure = std::current_exception();
      }
      if (!alive || !alive->mounted()) co_return;
      if (!failure) {
        if (!reference) {
          alive->working_ = false;
          kit::closeDialogRouteOf(alive->context(), std::any());
          co_return;
        }
        alive->setState([&] {
          alive->stashRef_ = std::move(reference);
          alive->changes_.reset();
          alive->working_ = false;
        });
        co_return;
      }
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception& error) {
        alive->failed(error, true);
      }
    }(weak_.weak(), p.onPreserve));
  }

  void force() {
    const auto& p = widget().props;
    if (working_ || !changes_ || !p.onForce || !p.task.worktreePath) return;
    start([](platform::WeakPtr<AgentTeamTaskDialogState> alive, ForceWorktreeDialog::Props props) -> awaitable<void> {
      const bool forced = co_await showForceWorktreeDialog(alive->context(), std::move(props));
      if (forced && alive && alive->mounted()) kit::closeDialogRouteOf(alive->context(), std::any());
    }(weak_.weak(), ForceWorktreeDialog::Props{.title = p.task.spec.title,
                                               .worktreePath = *p.task.worktreePath,
                                               .changes = changes_->entries(),
                                               .onForce = p.onForce}));
  }

  engine::TextEditingController name_;
  engine::FocusNode cancelFocus_{"tarvik.agent_team.task_dialog.cancel"};
  bool working_ = false;
  std::optional<std::string> error_{};
  std::optional<WorktreeHasChanges> changes_{};
  std::optional<std::string> stashRef_{};
  void start(awaitable<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
  }
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<AgentTeamTaskDialogState> weak_{this};
};

class ForceWorktreeDialogState final : public engine::State<ForceWorktreeDialog> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "tarvik.agent_team.dialog");
    // The confirm button follows every change of the input, typed or set.
    typed_ = confirmation_.addListener([this] {
      if (mounted()) setState();
    });
    context().binding().scheduler().addPostFrameCallback([alive = weak_.weak()] {
      auto* self = alive.get();
      if (self && self->mounted() && self->cancelFocus_.context() != nullptr) self->cancelFocus_.requestFocus();
    });
  }
  void dispose() override {
    typed_ = {};
    weak_.invalidate();
    tasks_.reset();
  }

  WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    WidgetList rows{
        dialogLine(p.title, RenewalTokens::primaryText, engine::ValueKey(std::string("team.force.title"))),
        dialogLine(p.worktreePath, engine::Color(0xFF90959B), engine::ValueKey(std::string("team.force.path"))),
        dialogLine("이 워크트리의 커밋하지 않은 변경, 미추적 파일, 무시된 파일과 작업 목록 항목을 삭제합니다. 저장된 체크포인트에 "
                   "없는 파일은 복구할 수 없습니다. 브랜치와 커밋은 유지됩니다.",
                   RenewalTokens::secondaryText),
        dialogLine("확인된 변경 파일 (무시된 폴더는 내부 파일까지 삭제)")};
    appendChangedEntries(rows, p.changes, "team.force");
    rows.push_back(dialogLine("계속하려면 아래에 ‘삭제’를 입력해 주세요.", RenewalTokens::secondaryText));
    rows.push_back(kit::TextField({.key = engine::ValueKey(std::string("team.force.input")),
                                   .controller = &confirmation_,
                                   .enabled = !working_,
                                   .onSubmitted = [this](const std::string&) { confirm(); }}));
    if (error_) rows.push_back(dialogLine(*error_, kTaskDialogError, engine::ValueKey(std::string("team.force.error"))));
    const bool typed = trimmedText(confirmation_.text()) == "삭제";
    WidgetList actions{
        dialogButton("team.force.cancel", "취소", CoreButtonVariant::secondary, [this] { close(); }, !working_,
                     &cancelFocus_),
        dialogButton("team.force.confirm", working_ ? "정리 중…" : "변경 사항 삭제 및 정리", CoreButtonVariant::destructive,
                     [this] { confirm(); }, !working_ && typed)};
    WidgetRef dialog = kit::DialogContent(
        {.key = engine::ValueKey(std::string("team.force.dialog")),
         .title = engine::Text("변경 사항을 버리고 강제로 정리할까요?"),
         .content = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                       .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                       .spacing = 10,
                                       .children = std::move(rows)}),
         .actions = std::move(actions),
         .style = CoreDialogStyle{.panelMaxWidth = 560}});
    dialog = boundedDialog(context, std::move(dialog));
    return taskDialogFrame(std::move(dialog), [this] { close(); });
  }

 private:
  void close() {
    if (working_ || !mounted()) return;
    kit::closeDialogRouteOf(context(), std::any(false));
  }

  void confirm() {
    if (working_ || trimmedText(confirmation_.text()) != "삭제") return;
    setState([&] {
      working_ = true;
      error_.reset();
    });
    start([](platform::WeakPtr<ForceWorktreeDialogState> alive, std::function<awaitable<void>()> action) -> awaitable<void> {
      std::optional<std::string> failure;
      try {
        if (action) co_await platform::runUncancellable(action());
      } catch (const std::exception& error) {
        failure = agentTeamFailureText(error);
      }
      if (!alive || !alive->mounted()) co_return;
      if (!failure) {
        kit::closeDialogRouteOf(alive->context(), std::any(true));
        co_return;
      }
      alive->setState([&] {
        alive->error_ = std::move(failure);
        alive->confirmation_.clear();
        alive->working_ = false;
      });
    }(weak_.weak(), widget().props.onForce));
  }

  engine::TextEditingController confirmation_;
  engine::Subscription typed_{};
  engine::FocusNode cancelFocus_{"tarvik.agent_team.force_dialog.cancel"};
  bool working_ = false;
  std::optional<std::string> error_{};
  void start(awaitable<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
  }
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<ForceWorktreeDialogState> weak_{this};
};

/// The root navigator's context: it outlives the card whose menu opened a dialog.
engine::BuildContext& dialogHost(engine::BuildContext& context) {
  return engine::Navigator::of(context, true).context();
}

/// Runs one controller action from a menu; a failure is told in a dialog of its own. The menu
/// and its card go at once: the root navigator that shows the failure runs it.
void performTaskAction(engine::BuildContext& context, std::function<awaitable<void>()> action) {
  auto& navigator = engine::Navigator::of(context, true);
  auto* element = &navigator.context();
  navigator.start([](engine::BuildContext* element, std::function<awaitable<void>()> action) -> awaitable<void> {
    std::optional<std::string> failure;
    try {
      co_await action();
    } catch (const std::exception& error) {
      failure = agentTeamFailureText(error);
    }
    if (!failure || !element->mounted()) co_return;
    auto route = kit::showDialog(
        [text = *failure](engine::BuildContext&) -> WidgetRef {
          return engine::Builder({.builder = [text](engine::BuildContext& inner) -> WidgetRef {
            return kit::DialogContent(
                {.key = engine::ValueKey(std::string("team.action.failed")),
                 .title = engine::Text("작업을 변경하지 못했습니다"),
                 .content = dialogLine(text, RenewalTokens::secondaryText),
                 .actions = WidgetList{dialogButton("team.action.failed.close", "닫기", CoreButtonVariant::primary,
                                                    [&inner] { kit::closeDialogRouteOf(inner, std::any()); }, true)},
                 .style = CoreDialogStyle{.panelMaxWidth = 480}});
          }});
        },
        *element, kit::ShowDialogOptions{.barrierColor = kTaskDialogBarrier});
    co_await route->popped();
  }(element, std::move(action)));
}

}  // namespace

std::string agentProgramMissingText(std::optional<CodingAgent> agent, const std::string& program) {
  const std::string who = agent ? std::string(codingAgentLabel(*agent)) + " " : std::string();
  return who + "실행 파일(" + program + ")을 찾지 못했어요. 설치한 뒤 다시 시도하거나, 설정 › 에이전트" +
         (agent ? " › " + std::string(codingAgentLabel(*agent)) : std::string()) + "에서 실행 파일 경로를 지정해 주세요.";
}

std::string agentTeamFailureText(const std::exception& error) {
  if (const auto* missing = dynamic_cast<const platform::ProgramNotFound*>(&error)) {
    return agentProgramMissingText(std::nullopt, missing->program());
  }
  if (const auto* state = dynamic_cast<const platform::StateError*>(&error)) return state->message();
  if (const auto* argument = dynamic_cast<const platform::ArgumentError*>(&error)) return argument->what();
  return error.what();
}

AgentTeamHistoryOpener& agentTeamHistoryOpener() {
  static AgentTeamHistoryOpener opener = [](engine::BuildContext& context, AgentTeamController& controller,
                                            std::optional<std::string> runId, std::optional<std::string> taskId) {
    if (auto* navigator = engine::Navigator::maybeOf(context, true)) {
      navigator->start(showAgentHistory(context, controller, std::move(runId), std::move(taskId)));
    }
  };
  return opener;
}

std::vector<Entry> agentTeamTaskActions(engine::BuildContext& context, AgentTeamController& controller,
                                        std::string runId, TeamTaskSnapshot task) {
  auto* element = &context;
  auto* owner = &controller;
  const bool active = isActive(task.status);
  const bool reviewable = task.status == TeamTaskStatus::review || task.status == TeamTaskStatus::completed;
  std::vector<Entry> items;

  const auto& history = agentTeamHistoryOpener();
  items.push_back(Entry{.label = "작업 이력·체크포인트",
                        .onSelected = taskActionCallback([element, owner, runId, taskId = task.id] {
                          if (element->mounted() && agentTeamHistoryOpener()) {
                            agentTeamHistoryOpener()(*element, *owner, runId, taskId);
                          }
                        }),
                        .disabled = !history});
  items.push_back(Entry{.label = {}, .kind = CoreMenuItemKind::divider});
  items.push_back(Entry{.label = "작업 이름 변경…",
                        .icon = taskActionIcon("pencil"),
                        .onSelected = taskActionCallback([element, owner, runId, task] {
                          if (!element->mounted()) return;
                          engine::Navigator::of(*element, true).start(showAgentTeamTaskDialog(
                              dialogHost(*element), {.task = task,
                                         .onConfirm = [owner, runId, taskId = task.id](std::string title) {
                                           return owner->renameTask(runId, taskId, std::move(title));
                                         },
                                         .rename = true}));
                        })});
  auto review = [element, owner, runId, taskId = task.id](bool reviewed) {
    return taskActionCallback([element, owner, runId, taskId, reviewed] {
      if (element->mounted()) {
        performTaskAction(*element, [owner, runId, taskId, reviewed] { return owner->setReviewed(runId, taskId, reviewed); });
      }
    });
  };
  items.push_back(Entry{.label = "상태 변경",
                        .icon = taskActionIcon("circle-check"),
                        .children = std::vector<Entry>{
                            Entry{.label = "검토 완료로 표시",
                                  .onSelected = review(true),
                                  .disabled = task.status == TeamTaskStatus::completed},
                            Entry{.label = "검토 대기로 이동",
                                  .onSelected = review(false),
                                  .disabled = task.status == TeamTaskStatus::review}},
                        .disabled = !reviewable});
  if (active) {
    items.push_back(Entry{.label = "실행 중지",
                          .icon = taskActionIcon("square"),
                          .onSelected = taskActionCallback([element, owner, runId, taskId = task.id] {
                            if (element->mounted()) {
                              performTaskAction(*element, [owner, runId, taskId] { return owner->cancelTask(runId, taskId); });
                            }
                          })});
  }
  items.push_back(Entry{.label = {}, .kind = CoreMenuItemKind::divider});
  Entry removal{.label = task.worktreePath ? "워크트리 정리…" : "작업 기록 삭제…",
                .tone = CoreMenuItemTone::critical,
                .icon = taskActionIcon("trash-2"),
                .onSelected = taskActionCallback([element, owner, runId, task] {
                  if (!element->mounted()) return;
                  // The side slot is looked up when the entry is chosen, and closed after a
                  // successful removal only while it still shows this task.
                  RenewalTaskController* slot = RenewalTaskScope::maybeOf(*element);
                  auto after = [slot, id = "agent-team/" + runId + "/" + task.id] {
                    if (slot != nullptr && slot->value() && slot->value()->id == id) slot->close();
                  };
                  engine::Navigator::of(*element, true).start(showAgentTeamTaskDialog(
                      dialogHost(*element),
                      {.task = task,
                       .onConfirm = [owner, runId, taskId = task.id, after](std::string) -> awaitable<void> {
                         co_await owner->removeTask(runId, taskId);
                         after();
                       },
                       .onForce = [owner, runId, taskId = task.id, after]() -> awaitable<void> {
                         co_await owner->removeTask(runId, taskId, true);
                         after();
                       },
                       .onPreserve = [owner, runId, taskId = task.id,
                                      after]() -> awaitable<std::optional<std::string>> {
                         auto reference = co_await owner->removeTask(runId, taskId, false, true);
                         after();
                         co_return reference;
                       },
                       .rename = false}));
                }),
                .disabled = active};
  if (active) removal.description = "실행을 먼저 중지해 주세요.";
  items.push_back(std::move(removal));
  return items;
}

std::unique_ptr<engine::StateBase> AgentTeamTaskDialog::createState() const {
  return std::make_unique<AgentTeamTaskDialogState>();
}

std::unique_ptr<engine::StateBase> ForceWorktreeDialog::createState() const {
  return std::make_unique<ForceWorktreeDialogState>();
}

awaitable<void> showAgentTeamTaskDialog(engine::BuildContext& context, AgentTeamTaskDialog::Props props) {
  auto route = kit::showDialog([props](engine::BuildContext&) -> WidgetRef { return AgentTeamTaskDialog(props); },
                               context,
                               kit::ShowDialogOptions{.barrierColor = kTaskDialogBarrier, .barrierDismissible = false});
  co_await route->popped();
}

awaitable<bool> showForceWorktreeDialog(engine::BuildContext& context, ForceWorktreeDialog::Props props) {
  auto route = kit::showDialog([props](engine::BuildContext&) -> WidgetRef { return ForceWorktreeDialog(props); },
                               context,
                               kit::ShowDialogOptions{.barrierColor = kTaskDialogBarrier, .barrierDismissible = false});
  const auto result = co_await route->result<bool>();
  co_return result.value_or(false);
}

}  // namespace tarvik
