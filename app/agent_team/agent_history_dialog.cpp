#include "app/agent_team/agent_history_dialog.hpp"

#include "app/agent_team/agent_history_store.hpp"
#include "app/agent_team/agent_team_controller.hpp"
#include "app/design/components/components/control/button.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/design/components/theme/selectable_text.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "engine/overlays/navigator.hpp"
#include "engine/overlays/routes.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/errors.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace tarvik {

namespace {

using engine::BuildContext;
using engine::WidgetList;
using engine::WidgetRef;

constexpr const char* kHistoryNotice =
    "로컬에 기록됩니다. ‘내 계정에 동기화’를 누르면 요청(프롬프트)·실행 출력·파일 내용을 서버로 전송하며, 서버에는 "
    "암호화되어 저장됩니다. 서버 사본은 생성 후 90일이 지나면 삭제되고 계정당 최대 100 MiB·10,000건까지 보관합니다. "
    "‘서버 이력 삭제’를 누르거나 계정을 삭제하면 서버 사본이 지워지며, 이 기기의 로컬 기록은 그대로 남습니다.";

std::string historyLocalTime(std::chrono::sys_time<std::chrono::microseconds> time) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
  const auto micros = (time - seconds).count();
  const std::time_t t = seconds.time_since_epoch().count();
  std::tm local{};
  ::localtime_r(&t, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03lld", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<long long>(micros / 1000));
  std::string result = text;
  if (micros % 1000 != 0) {
    std::snprintf(text, sizeof text, "%03lld", static_cast<long long>(micros % 1000));
    result += text;
  }
  return result;
}

std::optional<std::string> detailText(const AgentHistoryEvent& event, const char* name) {
  const auto found = event.details.find(name);
  if (found == event.details.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

class AgentHistoryDialogState final : public engine::State<AgentHistoryDialog> {
 public:
  void initState() override {
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "team.history");
    busy_ = true;
    tasks_->spawn(runGuarded(weak_.weak(), [](platform::WeakPtr<AgentHistoryDialogState> self) { return load(self); }));
  }
  void dispose() override { tasks_.reset(); }
  WidgetRef build(BuildContext& context) override;

 private:
  using Step = std::function<awaitable<void>(platform::WeakPtr<AgentHistoryDialogState>)>;

  /// Runs one guarded action: nothing while another runs; its failure becomes the error.
  void act(Step step) {
    if (busy_ || !mounted()) return;
    busy_ = true;
    error_.reset();
    message_.reset();
    setState();
    tasks_->spawn(runGuarded(weak_.weak(), std::move(step)));
  }
  static awaitable<void> runGuarded(platform::WeakPtr<AgentHistoryDialogState> self, Step step) {
    std::exception_ptr failure;
    try {
      co_await step(self);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self || !self->mounted()) co_return;
    self->setState([&] {
      if (failure) {
        try {
          std::rethrow_exception(failure);
        } catch (const platform::StateError& error) {
          self->error_ = error.message();
        } catch (...) {
          self->error_ = platform::errorText(failure);
        }
      }
      self->busy_ = false;
    });
  }
  static awaitable<void> load(platform::WeakPtr<AgentHistoryDialogState> self) {
    if (!self || !self->mounted()) co_return;
    auto& store = self->widget().props.controller->historyStore();
    auto events = co_await store.read();
    if (!self || !self->mounted()) co_return;
    const auto& props = self->widget().props;
    if (props.taskId) {
      std::erase_if(events, [&](const AgentHistoryEvent& e) {
        return e.taskId != *props.taskId || e.runId != props.runId.value_or("");
      });
    }
    std::reverse(events.begin(), events.end());
    self->events_ = std::move(events);
  }
  static awaitable<void> checkpoint(platform::WeakPtr<AgentHistoryDialogState> self) {
    // Started on the loop's next turn: the dialog may have closed by then.
    if (!self || !self->mounted()) co_return;
    const auto& props = self->widget().props;
    co_await props.controller->checkpoint(*props.runId, *props.taskId);
    if (!self || !self->mounted()) co_return;
    co_await load(self);
    if (self && self->mounted()) self->message_ = "체크포인트를 로컬에 저장했습니다.";
  }
  static awaitable<void> restore(platform::WeakPtr<AgentHistoryDialogState> self, AgentHistoryEvent event) {
    // Started on the loop's next turn: the dialog may have closed by then.
    if (!self || !self->mounted()) co_return;
    const auto folder = co_await self->widget().props.controller->historyStore().restoreCopy(std::move(event));
    if (self && self->mounted()) self->message_ = "새 폴더에 파일 내용을 복원했습니다.\n" + folder.string();
  }

  std::optional<TeamTaskSnapshot> task() const {
    const auto& props = widget().props;
    if (!props.runId || !props.taskId) return std::nullopt;
    for (const auto& run : props.controller->runs()) {
      if (run.id != *props.runId) continue;
      for (const auto& t : run.tasks) {
        if (t.id == *props.taskId) return t;
      }
    }
    return std::nullopt;
  }

  WidgetList buildButtons();
  WidgetList buildEvents(const engine::TextStyle& subtle);
  void appendDetail(const AgentHistoryEvent& selected, WidgetList& items);

  std::vector<AgentHistoryEvent> events_;
  bool busy_ = false;
  std::optional<std::string> message_;
  std::optional<std::string> error_;
  std::optional<std::string> selectedId_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<AgentHistoryDialogState> weak_{this};
};

WidgetRef AgentHistoryDialogState::build(BuildContext& context) {
  const auto& theme = kit::Theme::of(context);
  auto subtle = kit::CoreTextStyleToToolkit::toValue(
      theme.typography().bodySmall, theme,
      kit::CoreColorToToolkit::toValue(theme.colorScheme().resolve(theme.colorScheme().onSurfaceSubtle())));

  WidgetList body{engine::Wrap({.spacing = 8, .runSpacing = 8, .children = buildButtons()}),
                  engine::Text({.key = engine::ValueKey(std::string("team.history.notice")),
                                .text = kHistoryNotice,
                                .style = subtle})};
  if (busy_) body.push_back(engine::Text({.text = "처리 중…", .style = subtle}));
  if (error_) {
    body.push_back(kit::SelectableText({.key = engine::ValueKey(std::string("team.history.error")), .text = *error_}));
  }
  if (message_) {
    body.push_back(kit::SelectableText({.key = engine::ValueKey(std::string("team.history.message")), .text = *message_}));
  }
  body.push_back(engine::Expanded(
      {.child = engine::SingleChildScrollView(
           {.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                     .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                     .spacing = 10,
                                     .children = buildEvents(subtle)})})}));

  const double height = engine::MediaQuery::sizeOf(context).height * 0.65;
  return engine::PopScope(
      {.canPop = !busy_,
       .child = kit::Dialog(
           {.key = engine::ValueKey(std::string("team.history.dialog")),
            .title = engine::Text("작업 이력"),
            .content = engine::SizedBox({.width = 680,
                                         .height = height,
                                         .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                  .spacing = 10,
                                                                  .children = std::move(body)})}),
            .actions = WidgetList{kit::Button({.key = engine::ValueKey(std::string("team.history.close")),
                                               .child = engine::Text("닫기"),
                                               .onPressed = widget().props.onClose,
                                               .enabled = !busy_,
                                               .variant = CoreButtonVariant::secondary})},
            .open = true,
            .style = CoreDialogStyle{.panelMaxWidth = 760}})});
}

WidgetList AgentHistoryDialogState::buildButtons() {
  auto weak = weak_.weak();
  const auto current = task();
  WidgetList buttons{kit::Button({.key = engine::ValueKey(std::string("team.history.refresh")),
                                  .child = engine::Text("새로고침"),
                                  .onPressed = platform::bindWeak(weak,
                                                                  [](AgentHistoryDialogState& s) {
                                                                    s.act([](auto self) { return load(self); });
                                                                  }),
                                  .enabled = !busy_,
                                  .size = CoreComponentSize::sm})};
  if (current) {
    const bool enabled = !busy_ && !isActive(current->status) && current->worktreePath.has_value();
    buttons.push_back(kit::Button({.key = engine::ValueKey(std::string("team.history.checkpoint")),
                                   .child = engine::Text("체크포인트 만들기"),
                                   .onPressed = platform::bindWeak(weak,
                                                                   [](AgentHistoryDialogState& s) {
                                                                     s.act([](auto self) { return checkpoint(self); });
                                                                   }),
                                   .enabled = enabled,
                                   .size = CoreComponentSize::sm}));
  }
  return buttons;
}

WidgetList AgentHistoryDialogState::buildEvents(const engine::TextStyle& subtle) {
  auto weak = weak_.weak();
  WidgetList items;
  if (events_.empty() && !busy_) items.push_back(engine::Text({.text = "아직 기록된 작업이 없습니다.", .style = subtle}));
  const AgentHistoryEvent* selected = nullptr;
  for (const auto& event : events_) {
    if (selectedId_ && event.id == *selectedId_) selected = &event;
    items.push_back(kit::Button(
        {.key = engine::ValueKey("team.history.event." + event.id),
         .child = engine::Text({.text = AgentHistoryDialog::eventLabel(event), .softWrap = true}),
         .onPressed = platform::bindWeak(weak,
                                         [id = event.id](AgentHistoryDialogState& s) {
                                           s.setState([&] { s.selectedId_ = id; });
                                         }),
         .variant = selectedId_ && event.id == *selectedId_ ? CoreButtonVariant::outline : CoreButtonVariant::ghost,
         .alignment = engine::Alignment::centerLeft(),
         .expand = true}));
  }
  if (selected != nullptr) appendDetail(*selected, items);
  return items;
}

void AgentHistoryDialogState::appendDetail(const AgentHistoryEvent& selected, WidgetList& items) {
  std::string text = selected.label + "\n";
  if (const auto prompt = detailText(selected, "prompt")) {
    text += *prompt;
  } else if (const auto output = detailText(selected, "output")) {
    text += *output;
  }
  items.push_back(kit::SelectableText({.key = engine::ValueKey(std::string("team.history.detail")), .text = text}));
  if (const auto failure = detailText(selected, "checkpointError")) {
    items.push_back(kit::SelectableText({.key = engine::ValueKey(std::string("team.history.checkpointError")),
                                         .text = "파일 체크포인트 없음: " + *failure}));
  }
  if (selected.files) {
    items.push_back(engine::Align(
        {.alignment = engine::Alignment::centerLeft(),
         .child = kit::Button({.key = engine::ValueKey(std::string("team.history.restore")),
                               .child = engine::Text("새 폴더에 파일 복원"),
                               .onPressed = platform::bindWeak(weak_.weak(),
                                                               [event = selected](AgentHistoryDialogState& s) {
                                                                 s.act([event](auto self) { return restore(self, event); });
                                                               }),
                               .enabled = !busy_,
                               .size = CoreComponentSize::sm})}));
  }
}

}  // namespace

std::string AgentHistoryDialog::eventLabel(const AgentHistoryEvent& event) {
  const std::string title = detailText(event, "title").value_or(event.taskId);
  const std::string files = event.files ? std::to_string(event.files->size()) + "개 파일" : "실행 기록";
  return title + " · " + event.label + "\n" + historyLocalTime(event.timestamp) + " · " + files;
}

std::unique_ptr<engine::StateBase> AgentHistoryDialog::createState() const {
  return std::make_unique<AgentHistoryDialogState>();
}

awaitable<void> showAgentHistory(BuildContext& context, AgentTeamController& controller, std::optional<std::string> runId,
                                 std::optional<std::string> taskId) {
  AgentTeamController* owner = &controller;
  auto route = kit::showDialog(
      [owner, runId, taskId](BuildContext&) -> WidgetRef {
        return engine::Builder({.builder = [owner, runId, taskId](BuildContext& c) -> WidgetRef {
          return AgentHistoryDialog({.controller = owner,
                                     .runId = runId,
                                     .taskId = taskId,
                                     .onClose = [&c] { kit::closeDialogRouteOf(c, true); }});
        }});
      },
      context, kit::ShowDialogOptions{.barrierDismissible = false});
  (void)co_await route->result<bool>();
}

}  // namespace tarvik
