#include "app/builder/views/workspace_chat_view.hpp"

#include "app/builder/views/builder_markdown.hpp"
#include "app/builder/views/workspace_chat_change_card.hpp"
#include "app/builder/views/workspace_chat_feedback.hpp"
#include "app/builder/views/workspace_chat_status.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/chat_bubble.hpp"
#include "app/design/components/layout/shrink_wrap_scroll.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_chat_composer.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/scrolling/scroll_position.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/async/weak_ptr.hpp"

namespace tarvik {
namespace {

using engine::WidgetList;
using engine::WidgetRef;
using Phase = WorkspaceChatPhase;

engine::Key chatViewKey(const std::string& suffix) { return engine::ValueKey("tarvik.workspace_chat." + suffix); }

std::string chatViewTrim(const std::string& text) {
  const auto* ws = " \t\r\n\f\v";
  auto begin = text.find_first_not_of(ws);
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(ws) - begin + 1);
}

WidgetRef reply(std::string text) {
  return kit::ChatBubble({.child = BuilderMarkdown({.markdown = std::move(text)}),
                          .variant = CoreChatBubbleVariant::plain,
                          .alignment = CoreChatAlignment::start,
                          .tail = false});
}

WidgetRef userBubble(const std::string& text) {
  engine::TextStyle style = views::tarvikFontStyle(views::kTarvikPretendard);
  style.fontSize = 15;
  style.height = 1.5;
  style.fontWeight = engine::FontWeight::w400;
  style.letterSpacing = -0.01;
  return engine::Align(
      {.alignment = engine::Alignment::centerRight(),
       .child = engine::ConstrainedBox(
           {.constraints = engine::BoxConstraints{.maxWidth = 420},
            .child = kit::ChatBubble({.child = engine::Text({.text = text, .style = style}),
                                      .variant = CoreChatBubbleVariant::neutral,
                                      .alignment = CoreChatAlignment::end,
                                      .tail = false,
                                      .style = CoreChatBubbleStyle{.padding = CoreEdgeInsets::symmetric(14, 10),
                                                                   .borderRadius = CoreBorderRadius::circular(14)}})})});
}

class WorkspaceChatViewState final : public engine::State<WorkspaceChatView> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "tarvik.builder.chat");
    input_ = std::make_unique<engine::TextEditingController>(controller().draft());
    listen();
  }
  void didUpdateWidget(const WorkspaceChatView& old) override {
    if (old.props.controller != widget().props.controller) listen();
  }
  void dispose() override {
    controllerListening_ = {};
    draftListening_ = {};
    tasks_.reset();
  }
  WidgetRef build(engine::BuildContext& context) override;

 private:
  WidgetRef area();
  void addWelcome(WidgetList& items);
  void addTurns(WidgetList& items, const std::vector<WorkspaceChatTurn>& turns, bool busy);
  void addProgress(WidgetList& items, Phase phase, bool lastHasWork) const;
  void addFailure(WidgetList& items, const std::vector<WorkspaceChatTurn>& turns, const std::string& error, bool busy,
                  bool lastHasWork);
  /// The pending feedback's tray over the composer.
  WidgetList bottomArea(bool busy);
  WorkspaceChatController& controller() const { return *widget().props.controller; }
  void listen() {
    seenRevision_ = controller().revision();
    // A typed character changes only the draft, which the composer already shows; the
    // transcript is rebuilt for changes of the conversation.
    controllerListening_ = controller().addListener([alive = weak_.weak()] {
      if (!alive || !alive->mounted() || alive->controller().revision() == alive->seenRevision_) return;
      alive->seenRevision_ = alive->controller().revision();
      alive->setState();
    });
    draftListening_ = input_->addListener([alive = weak_.weak()] {
      if (alive && alive->mounted()) alive->saveDraft();
    });
  }
  void saveDraft() { controller().setDraft(input_->text()); }
  void draft(const std::string& text) {
    input_->setText(text);
    focus_.requestFocus();
  }
  void send(const std::string& text) {
    auto& c = controller();
    const auto trimmed = chatViewTrim(text);
    if (c.isBusy() || (trimmed.empty() && !c.pendingFeedback())) return;
    input_->clear();
    BuilderRequest request{trimmed, widget().props.projectPath, {}, std::nullopt};
    // A request, a retry and a restore change the workspace: each runs to its end even when
    // the view goes.
    start(platform::runUncancellable(c.submit(std::move(request), widget().props.canApply)));
  }
  void retry() {
    auto& c = controller();
    auto turns = c.turns();
    if (turns.empty()) return;
    const auto& last = turns.back();
    if (!last.feedback) {
      BuilderRequest request{last.prompt, widget().props.projectPath, {}, std::nullopt};
      start(platform::runUncancellable(c.retry(widget().props.canApply, std::move(request))));
    } else {
      start(platform::runUncancellable(c.retry(widget().props.canApply)));
    }
  }
  bool cannotRetry(const std::vector<WorkspaceChatTurn>& turns) const {
    return !turns.empty() && turns.back().feedback && !controller().hasRetainedRequest();
  }
  void followEnd() {
    context().binding().scheduler().addPostFrameCallback([alive = weak_.weak()] {
      if (!alive || !alive->mounted() || !alive->scroll_.hasClients()) return;
      auto& position = alive->scroll_.position();
      position.jumpTo(position.maxScrollExtent());
    });
  }

  std::unique_ptr<engine::TextEditingController> input_;
  engine::FocusNode focus_{"tarvik.workspace_chat.input"};
  engine::ScrollController scroll_;
  platform::Subscription controllerListening_;
  platform::Subscription draftListening_;
  /// The height of the chat area in its latest layout; the tray takes a share of it.
  double availableHeight_ = engine::kInfinity;
  std::uint64_t seenRevision_ = 0;
  std::size_t seenTurns_ = 0;
  std::optional<Phase> seenPhase_;
  std::optional<std::string> seenError_;
  void start(awaitable<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
  }
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<WorkspaceChatViewState> weak_{this};
};

WidgetRef WorkspaceChatViewState::build(engine::BuildContext&) {
  return engine::LayoutBuilder({.builder = [this](engine::BuildContext&, const engine::BoxConstraints& constraints) {
    availableHeight_ = constraints.maxHeight;
    return area();
  }});
}

WidgetRef WorkspaceChatViewState::area() {
  auto& c = controller();
  const auto turns = c.turns();
  const auto phase = c.phase();
  const bool busy = phase == Phase::preparing || phase == Phase::planning || phase == Phase::editing;
  const bool lastHasWork = !turns.empty() && (turns.back().feedback || turns.back().edit);
  if (turns.size() != seenTurns_ || phase != seenPhase_ || c.error() != seenError_) {
    seenTurns_ = turns.size();
    seenPhase_ = phase;
    seenError_ = c.error();
    followEnd();
  }

  WidgetList items;
  if (turns.empty()) addWelcome(items);
  addTurns(items, turns, busy);
  if (busy) addProgress(items, phase, lastHasWork);
  if (const auto& error = c.error()) addFailure(items, turns, *error, busy, lastHasWork);
  WidgetList bottom = bottomArea(busy);

  return engine::ColoredBox(
      {.color = engine::Color(0xFF0D1013),
       .child = engine::Center(
           {.child = engine::ConstrainedBox(
                {.constraints = engine::BoxConstraints{.maxWidth = 800},
                 .child = engine::Column(
                     {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                      .children = {engine::Expanded({.child = engine::SingleChildScrollView(
                                                         {.key = chatViewKey("transcript"),
                                                          .controller = &scroll_,
                                                          .child = engine::Padding(
                                                              {.padding = engine::EdgeInsets::only(20, 24, 20, 20),
                                                               .child = engine::Column(
                                                                   {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                    .children = std::move(items)})})})}),
                                   engine::Padding({.padding = engine::EdgeInsets::only(20, 0, 20, 20),
                                                    .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                             .spacing = 10,
                                                                             .children = std::move(bottom)})})}})})})});
}


void WorkspaceChatViewState::addWelcome(WidgetList& items) {
  items.push_back(reply("앱에 대해 질문하거나 바꾸고 싶은 점을 알려 주세요."));
  items.push_back(engine::SizedBox({.height = 10}));
  WidgetList suggestions;
  for (const char* text : {"여기서 뭘 할 수 있어?", "예약 버튼을 초록색으로 바꿔줘", "이 앱의 화면 구조를 설명해줘"}) {
    const std::string s = text;
    suggestions.push_back(views::TarvikButton({.label = s, .onPressed = [this, s] { draft(s); }, .quiet = true, .height = 32}));
  }
  items.push_back(engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(suggestions)}));

}

void WorkspaceChatViewState::addTurns(WidgetList& items, const std::vector<WorkspaceChatTurn>& turns, bool busy) {
  auto& c = controller();
  const auto undoable = c.undoable();
  const auto redoable = c.redoable();
  for (std::size_t i = 0; i < turns.size(); ++i) {
    const auto& turn = turns[i];
    if (turn.feedback) {
      items.push_back(WorkspaceChatFeedbackCard({.feedback = *turn.feedback}));
      if (turn.hasNote()) items.push_back(engine::SizedBox({.height = 8}));
    }
    if (!turn.feedback || turn.hasNote()) items.push_back(userBubble(turn.prompt));
    items.push_back(engine::SizedBox({.height = 14}));
    if (!turn.reply.empty()) items.push_back(reply(turn.reply));
    if (turn.edit) {
      const bool canToggle = undoable == i || redoable == i;
      items.push_back(engine::SizedBox({.height = 14}));
      items.push_back(WorkspaceChatChangeCard(
          {.key = chatViewKey("change." + std::to_string(i)),
           .edit = *turn.edit,
           .undone = turn.undone,
           .canToggle = canToggle,
           .onToggle = busy ? nullptr : std::function<void()>([this, i] {
             start(platform::runUncancellable(
                 controller().restore(i, widget().props.canApply, widget().props.projectPath)));
           })}));
    }
    items.push_back(engine::SizedBox({.height = 20}));
  }
}

void WorkspaceChatViewState::addProgress(WidgetList& items, Phase phase, bool lastHasWork) const {
  if (phase != Phase::editing && !lastHasWork) {
    items.push_back(engine::Semantics({.properties = {.liveRegion = true}, .child = reply("답변을 준비하고 있어요")}));
  } else {
    const int step = phase == Phase::preparing ? 0 : phase == Phase::planning ? 1 : 2;
    items.push_back(WorkspaceChatStatus({.title = step == 0 ? "바꿀 곳을 찾고 있어요" : "화면을 고치고 있어요",
                                         .detail = step == 0 ? "현재 앱 확인 → 변경안 작성 → 파일에 반영"
                                                             : "변경 내용을 저장하고 있어요.",
                                         .warning = false,
                                         .progress = true,
                                         .step = step}));
  }

}

void WorkspaceChatViewState::addFailure(WidgetList& items, const std::vector<WorkspaceChatTurn>& turns,
                                        const std::string& error, bool busy, bool lastHasWork) {
  const bool noRetry = cannotRetry(turns);
  items.push_back(WorkspaceChatStatus({.title = lastHasWork ? "이 수정은 하지 못했어요" : "요청을 완료하지 못했어요",
                                       .detail = error,
                                       .warning = true}));
  items.push_back(engine::SizedBox({.height = 10}));
  WidgetList buttons{views::TarvikButton(
      {.key = chatViewKey("retry"),
       .label = "다시 시도",
       .onPressed = !busy && !turns.empty() && !noRetry ? std::function<void()>([this] { retry(); }) : nullptr,
       .height = 32,
       .leading = kit::Icon({.name = IconName{"lucide", "refresh-cw"}, .style = CoreIconStyle{.size = 14}})})};
  if (!turns.empty() && turns.back().hasNote()) {
    const auto prompt = turns.back().prompt;
    buttons.push_back(views::TarvikButton({.key = chatViewKey("reword"),
                                           .label = "다르게 말해 보기",
                                           .onPressed = [this, prompt] { draft(prompt); },
                                           .quiet = true,
                                           .height = 32}));
  }
  items.push_back(engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(buttons)}));
  if (noRetry) {
    engine::TextStyle note = views::tarvikFontStyle(views::kTarvikPretendard);
    note.color = engine::Color(0xFF90959B);
    note.fontSize = 13;
    note.height = 1.4;
    items.push_back(engine::SizedBox({.height = 8}));
    items.push_back(engine::Text({.key = chatViewKey("retry_unavailable"),
                                  .text = "앱을 다시 켜서 고른 요소가 남아 있지 않아요. 프리뷰에서 요소를 다시 골라 보내 주세요.",
                                  .style = note}));
  }
}

WidgetList WorkspaceChatViewState::bottomArea(bool busy) {
  auto& c = controller();
  const auto& pending = c.pendingFeedback();
  WidgetList bottom;
  if (pending) {
    bottom.push_back(kit::ShrinkWrapScrollView(
        {.maxHeight = availableHeight_ < engine::kInfinity ? availableHeight_ * 0.6 : 360,
         .child = WorkspaceChatFeedbackTray({.feedback = *pending,
                                             .onIncludeContext = [this](bool on) { controller().setFeedbackOptions(on); },
                                             .onRemove = [this](int n) { controller().removeFeedbackItem(n); },
                                             .onClear = [this] { controller().clearFeedback(); }})}));
  }
  const bool tooLarge = pending && pending->message().isTooLarge();
  bottom.push_back(views::TarvikChatComposer(
      {.controller = input_.get(),
       .focusNode = &focus_,
       .onSend = [this](const std::string& text) { send(text); },
       .placeholderText = busy ? "응답을 기다리고 있어요"
                               : pending ? "추가로 알려 줄 내용이 있나요? (선택)" : "궁금한 점이나 바꾸고 싶은 점을 말해 주세요",
       .busy = busy,
       .allowEmpty = pending.has_value(),
       .blocked = tooLarge,
       .fieldKey = chatViewKey("input"),
       .sendKey = chatViewKey("send")}));

  return bottom;
}

}  // namespace

std::unique_ptr<engine::StateBase> WorkspaceChatView::createState() const {
  return std::make_unique<WorkspaceChatViewState>();
}

}  // namespace tarvik
