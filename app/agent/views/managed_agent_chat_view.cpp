#include "app/agent/views/managed_agent_chat_view.hpp"

#include "app/agent/managed_agent_status.hpp"
#include "app/agent/managed_proposal_diff.hpp"
#include "app/agent/views/managed_file_review_page.hpp"
#include "app/agent/views/managed_handoff_flow.hpp"
#include "app/agent/views/managed_handoff_notice.hpp"
#include "app/agent/views/managed_text.hpp"
#include "app/builder/views/workspace_chat_feedback.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/badge.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/layout/shrink_wrap_scroll.hpp"
#include "app/design/components/overlay/popover.hpp"
#include "app/design/components/page/route_page_route.hpp"
#include "app/views/approval_summary.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_chat_composer.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/overlays/navigator.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/selection.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <algorithm>

namespace tarvik {
namespace {

using engine::WidgetList;
using engine::WidgetRef;

constexpr const char* kChatSendFailed = "요청을 보내지 못했어요. 선택한 코드와 세션 상태를 다시 확인해 주세요.";
constexpr const char* kChatStopFailed = "세션 정리를 마치지 못했어요. 다시 중지해 주세요.";
constexpr const char* kChatReadFailed = "선택한 코드를 읽지 못했어요. 편집기에서 다시 선택해 주세요.";
constexpr const char* kChatFeedbackOnly = "화면 피드백을 반영해 주세요";
constexpr engine::Color kChatBubble = engine::Color(0xFF2B2F36);
constexpr engine::Color kChatPanelLine = engine::Color(0xFF2A2D33);

engine::Key chatKey(const std::string& key) { return engine::ValueKey(key); }

std::string chatTrim(const std::string& text) {
  const auto* ws = " \t\r\n\f\v";
  auto begin = text.find_first_not_of(ws);
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(ws) - begin + 1);
}

struct LatestTurn {
  std::vector<ManagedFileProposal> all;
  std::vector<ManagedFileProposal> pending;
  std::vector<ManagedProposalDiff> pendingDiffs;
  std::vector<ManagedProposalDiff> diffs;
  int applied = 0;
  int rejected = 0;
  int failedOrHeld = 0;
  int applying = 0;
  std::size_t distinctPaths = 0;
};

LatestTurn latestTurnOf(const ManagedAgentConversation& c, const ManagedAgentFileBridge* bridge) {
  LatestTurn out;
  if (!bridge) return out;
  std::vector<std::string> paths;
  for (auto& p : bridge->proposals()) {
    if (p.context.sessionId != c.id || p.context.turnNumber != c.turnNumber) continue;
    auto diff = ManagedProposalDiff::of(p);
    if (p.pending()) {
      out.pending.push_back(p);
      out.pendingDiffs.push_back(diff);
    }
    out.applied += p.phase == ManagedEditPhase::applied;
    out.rejected += p.phase == ManagedEditPhase::rejected;
    out.failedOrHeld += p.phase == ManagedEditPhase::failed || p.phase == ManagedEditPhase::held;
    out.applying += p.phase == ManagedEditPhase::applying;
    for (const auto& reviewed : p.review.paths()) {
      if (std::find(paths.begin(), paths.end(), reviewed.relativePath) == paths.end()) paths.push_back(reviewed.relativePath);
    }
    out.diffs.push_back(std::move(diff));
    out.all.push_back(std::move(p));
  }
  out.distinctPaths = paths.size();
  return out;
}

std::optional<std::string> lineStats(const std::vector<ManagedProposalDiff>& diffs, bool spaced) {
  std::size_t added = 0;
  std::size_t removed = 0;
  for (const auto& d : diffs) {
    if (!d.textual) return std::nullopt;
    added += d.added();
    removed += d.removed();
  }
  return (spaced ? " (+" : "+") + std::to_string(added) + " -" + std::to_string(removed) + (spaced ? ")" : "");
}

class ManagedAgentChatViewState final : public engine::State<ManagedAgentChatView> {
 public:
  void initState() override {
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "managed.chat");
    listen();
    if (onScreenPanel(widget())) scheduleRead();
  }
  void didUpdateWidget(const ManagedAgentChatView& old) override {
    const auto& now = widget().props;
    if (old.props.sessionId != now.sessionId || old.props.bridge != now.bridge) presented_.clear();
    if (old.props.host != now.host || old.props.bridge != now.bridge) listen();
    if (old.props.editorIdentity == now.editorIdentity) {
      if (onScreenPanel(widget()) && !onScreenPanel(old) && !base_) scheduleRead();
    } else {
      ++readGeneration_;
      reading_ = false;
      base_.reset();
      if (onScreenPanel(widget())) scheduleRead();
    }
  }
  void dispose() override {
    ++readGeneration_;
    hostListening_ = {};
    bridgeListening_ = {};
    tasks_.reset();
    sessionMenu_.dispose();
    baseMenu_.dispose();
  }
  WidgetRef build(engine::BuildContext& context) override;

 private:
  static bool onScreenPanel(const ManagedAgentChatView& w) { return w.props.codePanel && w.props.panelShown; }
  std::shared_ptr<const ManagedAgentConversation> conversation() const {
    return widget().props.host ? widget().props.host->conversation(widget().props.sessionId) : nullptr;
  }
  void listen() {
    hostListening_ = {};
    bridgeListening_ = {};
    auto redraw = [alive = weak_.weak()] {
      if (alive && alive->mounted()) alive->setState();
    };
    if (widget().props.host) hostListening_ = widget().props.host->addListener(redraw);
    if (widget().props.bridge) bridgeListening_ = widget().props.bridge->addListener(redraw);
  }
  void scheduleRead() {
    context().binding().scheduler().addPostFrameCallback([alive = weak_.weak()] {
      if (alive && alive->mounted()) alive->read();
    });
  }

  void send();
  static awaitable<void> runSend(platform::WeakPtr<ManagedAgentChatViewState> self, std::string text,
                                 std::optional<ManagedEditorContext> base);
  void stop();
  static awaitable<void> runStop(platform::WeakPtr<ManagedAgentChatViewState> self);
  void read();
  static awaitable<void> runRead(platform::WeakPtr<ManagedAgentChatViewState> self, int generation);
  void retry();
  void openReview();
  void openHandoff(bool revising) {
    auto* host = widget().props.host;
    if (!host) return;
    tasks_->spawn(showManagedHandoff(context(), *host, widget().props.sessionId, widget().props.bridge,
                                     widget().props.onSelect, revising));
  }
  void decideAll(const std::vector<ManagedFileProposal>& pending, bool allow) {
    for (const auto& p : pending) widget().props.bridge->decide(p.id, allow);
  }

  WidgetRef messageList(const ManagedAgentConversation& c, WidgetRef approval);
  WidgetRef approvalElement(const ManagedAgentConversation& c);
  WidgetRef errorLine(const ManagedAgentConversation& c);
  WidgetRef sessionMenu(const ManagedAgentConversation& c);
  WidgetRef baseChip();
  WidgetRef feedbackTray(const ManagedAgentConversation& c, double maxHeight);
  WidgetRef chatPage(const ManagedAgentConversation& c);
  WidgetRef codePanel(const ManagedAgentConversation& c);

  engine::TextEditingController input_;
  engine::FocusNode inputFocus_{"managed.chat.input"};
  engine::ScrollController scroll_;
  kit::PopoverController sessionMenu_;
  kit::PopoverController baseMenu_;
  std::set<std::string> presented_;
  std::optional<ManagedEditorContext> base_;
  bool reading_ = false;
  int readGeneration_ = 0;
  bool sending_ = false;
  bool stopping_ = false;
  std::optional<std::string> localError_;
  /// The height the view was given in its latest layout; the tray takes a share of it.
  double availableHeight_ = engine::kInfinity;
  platform::Subscription hostListening_;
  platform::Subscription bridgeListening_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<ManagedAgentChatViewState> weak_{this};
};

// ---- actions -----------------------------------------------------------------------------

void ManagedAgentChatViewState::send() {
  if (sending_ || reading_) return;
  auto c = conversation();
  auto* host = widget().props.host;
  if (!c || !host) return;
  const auto text = chatTrim(input_.text());
  const auto& feedback = c->pendingScreenFeedback;
  if ((text.empty() && !feedback) || (feedback && feedback->message().isTooLarge()) || !host->canSend(*c)) return;
  setState([&] {
    sending_ = true;
    localError_.reset();
  });
  tasks_->spawn(runSend(weak_.weak(), text, base_));
}

awaitable<void> ManagedAgentChatViewState::runSend(platform::WeakPtr<ManagedAgentChatViewState> self, std::string text,
                                                   std::optional<ManagedEditorContext> base) {
  // Started on the loop's next turn: the view may have left the tree by then.
  if (!self || !self->mounted()) co_return;
  bool failed = false;
  try {
    if (base && self->widget().props.validate) co_await self->widget().props.validate(*base);
    if (!self || !self->mounted()) co_return;
    auto c = self->conversation();
    auto feedback = c ? c->pendingScreenFeedback : std::nullopt;
    const bool nothing = (text.empty() && !feedback) || (feedback && feedback->message().isTooLarge());
    if (!nothing) {
      if (chatTrim(self->input_.text()) == text) self->input_.clear();
      auto* host = self->widget().props.host;
      std::string id = self->widget().props.sessionId;
      std::string message = text.empty() ? std::string(kChatFeedbackOnly) : text;
      auto sending = host->send(std::move(id), std::move(message), base, feedback);
      co_await std::move(sending);
      if (self && self->mounted()) {
        auto after = self->conversation();
        if (after && after->phase == ManagedAgentPhase::failed && self->input_.text().empty()) self->input_.setText(text);
      }
    }
  } catch (...) {
    failed = true;
  }
  if (!self || !self->mounted()) co_return;
  self->setState([&] {
    if (failed) {
      self->localError_ = kChatSendFailed;
      if (self->input_.text().empty()) self->input_.setText(text);
    }
    self->sending_ = false;
  });
}

void ManagedAgentChatViewState::stop() {
  if (stopping_ || !widget().props.host) return;
  setState([&] { stopping_ = true; });
  tasks_->spawn(runStop(weak_.weak()));
}

awaitable<void> ManagedAgentChatViewState::runStop(platform::WeakPtr<ManagedAgentChatViewState> self) {
  // Started on the loop's next turn: the view may have left the tree by then.
  if (!self || !self->mounted()) co_return;
  bool failed = false;
  try {
    co_await self->widget().props.host->stop(self->widget().props.sessionId);
  } catch (...) {
    failed = true;
  }
  if (!self || !self->mounted()) co_return;
  self->setState([&] {
    if (failed) self->localError_ = kChatStopFailed;
    self->stopping_ = false;
  });
}

void ManagedAgentChatViewState::read() {
  if (reading_ || !widget().props.capture) return;
  const int generation = ++readGeneration_;
  setState([&] { reading_ = true; });
  tasks_->spawn(runRead(weak_.weak(), generation));
}

awaitable<void> ManagedAgentChatViewState::runRead(platform::WeakPtr<ManagedAgentChatViewState> self, int generation) {
  // Started on the loop's next turn: the view may have left the tree by then.
  if (!self || !self->mounted()) co_return;
  std::optional<ManagedEditorContext> result;
  bool failed = false;
  try {
    result = co_await self->widget().props.capture();
  } catch (...) {
    failed = true;
  }
  if (!self || !self->mounted() || generation != self->readGeneration_) co_return;
  self->setState([&] {
    if (failed) {
      self->localError_ = kChatReadFailed;
    } else {
      self->base_ = std::move(result);
      self->localError_.reset();
    }
    self->reading_ = false;
  });
}

void ManagedAgentChatViewState::retry() {
  auto c = conversation();
  if (!c || c->phase != ManagedAgentPhase::idle || sending_) return;
  auto last = std::find_if(c->messages.rbegin(), c->messages.rend(), [](const auto& m) { return m.fromUser; });
  if (last == c->messages.rend()) return;
  input_.setText(last->text);
  inputFocus_.requestFocus();
}

void ManagedAgentChatViewState::openReview() {
  auto* bridge = widget().props.bridge;
  if (!bridge) return;
  ManagedAgentChatView::PresentedCallback presented = [alive = weak_.weak()](const std::set<std::string>& ids) {
    if (alive && alive->mounted()) alive->setState([&] { alive->presented_.insert(ids.begin(), ids.end()); });
  };
  if (widget().props.onOpenReview) {
    widget().props.onOpenReview(std::move(presented));
    return;
  }
  auto c = conversation();
  auto first = c ? std::find_if(c->messages.begin(), c->messages.end(), [](const auto& m) { return m.fromUser; })
                 : std::vector<ManagedAgentMessage>::const_iterator{};
  std::string title = c && first != c->messages.end() ? first->text : "변경 검토";
  const bool panel = widget().props.codePanel;
  auto& navigator = engine::Navigator::of(context());
  navigator.push(std::make_shared<kit::RoutePageRoute>(
      [bridge, id = widget().props.sessionId, title, presented, panel,
       nav = &navigator](engine::BuildContext&) -> WidgetRef {
        return ManagedFileReviewPage({.bridge = bridge,
                                      .sessionId = id,
                                      .title = title,
                                      .onPresented = presented,
                                      .onReturn = panel ? std::function<void()>([nav] { nav->pop(); }) : nullptr});
      }));
}

// ---- parts -------------------------------------------------------------------------------

WidgetRef ManagedAgentChatViewState::approvalElement(const ManagedAgentConversation& c) {
  const bool panel = widget().props.codePanel;
  auto turn = latestTurnOf(c, widget().props.bridge);
  if (turn.all.empty()) return nullptr;
  const std::string prefix = panel ? "managed.code." : "managed.chat.";
  if (!turn.pending.empty()) {
    std::vector<std::string> lines;
    bool allOpened = true;
    for (std::size_t i = 0; i < turn.pending.size(); ++i) {
      lines.push_back(turn.pendingDiffs[i].status + "  " + turn.pendingDiffs[i].path);
      // A change whose diff could not be read was never really opened.
      allOpened = allOpened && presented_.contains(turn.pending[i].id) && turn.pendingDiffs[i].readable;
    }
    auto pending = turn.pending;
    return views::TarvikChangeApprovalSummary(
        {.key = chatKey(prefix + "approval"),
         .lines = std::move(lines),
         .gate = views::TarvikApprovalGate{allOpened, static_cast<int>(pending.size())},
         .stats = lineStats(turn.pendingDiffs, false),
         .onReview = [this] { openReview(); },
         .onApprove = [this, pending] { decideAll(pending, true); },
         .onReject = [this, pending] { decideAll(pending, false); },
         .approveKey = chatKey(prefix + "approve"),
         .reviewKey = chatKey(prefix + "review"),
         .rejectKey = chatKey(prefix + "reject"),
         .width = panel ? std::optional<double>(320) : std::nullopt});
  }
  const auto count = std::to_string(turn.all.size());
  if (panel) {
    return managedText("파일 변경 " + count + "건 · 적용 " + std::to_string(turn.applied) + " · 거절 " +
                           std::to_string(turn.rejected) + " · 실패 " + std::to_string(turn.failedOrHeld),
                       {.color = kManagedSecondaryColor, .size = 12});
  }
  auto reviewButton = [this] {
    return views::TarvikButton({.key = chatKey("managed.chat.review"),
                                .label = "변경 보기",
                                .onPressed = [this] { openReview(); },
                                .height = 32});
  };
  const auto total = static_cast<int>(turn.all.size());
  if (turn.applied == total) {
    std::string title = "파일 " + std::to_string(turn.distinctPaths) + "개를 바꿨어요";
    if (turn.distinctPaths == turn.all.size()) title += lineStats(turn.diffs, true).value_or("");
    return views::TarvikAlert({.key = chatKey("managed.chat.applied"),
                               .title = std::move(title),
                               .message = std::string("실제 파일에 적용했어요. 변경 내용을 확인할 수 있어요."),
                               .tone = views::TarvikAlertTone::success,
                               .action = reviewButton()});
  }
  if (turn.rejected == total) {
    const bool idle = c.phase == ManagedAgentPhase::idle;
    return views::TarvikAlert(
        {.key = chatKey("managed.chat.rejected"),
         .title = "변경을 거절했어요. 파일은 그대로예요",
         .message = c.provider.label + " 세션에서 원하는 방향을 적어 다시 요청할 수 있어요.",
         .tone = views::TarvikAlertTone::info,
         .action = views::TarvikButton({.key = chatKey("managed.chat.retry"),
                                        .label = "다시 지시",
                                        .onPressed = idle && !sending_ ? std::function<void()>([this] { retry(); }) : nullptr,
                                        .height = 32})});
  }
  return views::TarvikAlert(
      {.key = chatKey("managed.chat.change-status"),
       .title = turn.applying > 0 ? "파일 변경을 적용하고 있어요" : "파일 변경 결과를 확인해 주세요",
       .message = "적용 " + std::to_string(turn.applied) + " · 거절 " + std::to_string(turn.rejected) + " · 실패 " +
                  std::to_string(turn.failedOrHeld) + " · 적용 중 " + std::to_string(turn.applying),
       .tone = turn.failedOrHeld > 0 ? views::TarvikAlertTone::warning : views::TarvikAlertTone::info,
       .action = reviewButton()});
}

WidgetRef ManagedAgentChatViewState::messageList(const ManagedAgentConversation& c, WidgetRef approval) {
  const bool panel = widget().props.codePanel;
  WidgetList items;
  if (c.handoff) {
    items.push_back(ManagedHandoffNotice({.host = widget().props.host,
                                          .sessionId = c.id,
                                          .onSelect = widget().props.onSelect,
                                          .onOpenDialog = [this](bool revising) { openHandoff(revising); }}));
  }
  for (const auto& m : c.messages) {
    WidgetRef line = managedText(m.text, {.size = panel ? 13.0 : 14.0});
    if (m.fromUser) {
      line = engine::Container({.padding = engine::EdgeInsets::symmetric(12, 8),
                                .decoration = engine::BoxDecoration{.color = kChatBubble,
                                                                    .borderRadius = engine::BorderRadius::circular(12)},
                                .child = std::move(line)});
      line = engine::Align({.alignment = panel ? engine::Alignment::centerLeft() : engine::Alignment::centerRight(),
                            .child = std::move(line)});
    }
    if (m.feedback) {
      items.push_back(WorkspaceChatFeedbackCard({.key = chatKey("managed.chat.feedback." + m.id), .feedback = *m.feedback}));
    }
    items.push_back(engine::KeyedSubtree({.key = chatKey("managed.chat.message." + m.id), .child = std::move(line)}));
  }
  if (approval) items.push_back(std::move(approval));
  return engine::SingleChildScrollView(
      {.controller = &scroll_,
       .child = engine::SelectionArea(
           {.child = engine::Padding({.padding = engine::EdgeInsets::symmetric(panel ? 12 : 16, 12),
                                      .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                               .spacing = 12,
                                                               .children = std::move(items)})})})});
}

WidgetRef ManagedAgentChatViewState::errorLine(const ManagedAgentConversation& c) {
  const auto& text = localError_ ? localError_ : c.errorText;
  if (!text) return nullptr;
  return engine::KeyedSubtree(
      {.key = chatKey("managed.chat.error"),
       .child = engine::Padding({.padding = engine::EdgeInsets::symmetric(16, 4),
                                 .child = managedText(*text, {.color = kManagedFailureColor, .size = 13})})});
}

WidgetRef ManagedAgentChatViewState::sessionMenu(const ManagedAgentConversation& c) {
  auto* host = widget().props.host;
  auto entry = [this](std::string key, std::string label, std::function<void()> action, bool danger = false) {
    return views::TarvikButton({.key = key.empty() ? engine::Key{} : chatKey(key),
                                .label = std::move(label),
                                .onPressed = action ? std::function<void()>([this, action] {
                                  sessionMenu_.close();
                                  action();
                                })
                                                    : nullptr,
                                .danger = danger,
                                .quiet = true,
                                .height = 32,
                                .expand = true,
                                .listStyle = true});
  };
  WidgetList entries{managedText("Tarvik AI", {.size = 13, .weight = engine::FontWeight::w600}),
                     managedText(managedAgentStatus(c), {.color = kManagedSecondaryColor, .size = 12}),
                     entry("managed.chat.new", "새 세션", widget().props.onNewSession ? widget().props.onNewSession : [] {})};
  if (!c.stopping && !c.shutDown && host && host->hasHandoffTarget(c)) {
    entries.push_back(entry("managed.handoff.open", "다른 에이전트로 이어서 하기",
                            host->canHandoff(c) ? std::function<void()>([this] { openHandoff(false); }) : nullptr));
  }
  entries.push_back(entry("managed.chat.builder", "현재 앱 수정 대화",
                          widget().props.onBuilderChat ? widget().props.onBuilderChat : [] {}));
  if (c.startFuture.has_value() || !c.shutDown) {
    entries.push_back(entry("managed.chat.stop", stopping_ ? "정리 중…" : "중지",
                            stopping_ ? nullptr : std::function<void()>([this] { stop(); }), true));
  }
  return kit::Popover(
      {.placement = CorePopoverPlacement::topEnd,
       .controller = &sessionMenu_,
       .trigger = CorePopoverTrigger::manual,
       .content = engine::SizedBox({.width = 220,
                                    .child = engine::Padding({.padding = engine::EdgeInsets::all(8),
                                                              .child = engine::Column(
                                                                  {.mainAxisSize = engine::MainAxisSize::min,
                                                                   .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                   .spacing = 2,
                                                                   .children = std::move(entries)})})}),
       .child = views::TarvikButton({.key = chatKey("managed.chat.actions"),
                                     .onPressed = [this] { sessionMenu_.toggle(); },
                                     .quiet = true,
                                     .height = 32,
                                     .leading = kit::Icon({.name = IconName{"lucide", "ellipsis"},
                                                           .style = CoreIconStyle{.size = 16}})})});
}

WidgetRef ManagedAgentChatViewState::baseChip() {
  auto item = [this](std::string key, std::string label, std::function<void()> action) {
    return views::TarvikButton({.key = chatKey(key),
                                .label = std::move(label),
                                .onPressed = [this, action] {
                                  baseMenu_.close();
                                  action();
                                },
                                .quiet = true,
                                .height = 32,
                                .expand = true,
                                .listStyle = true});
  };
  return kit::Popover(
      {.placement = CorePopoverPlacement::bottomStart,
       .controller = &baseMenu_,
       .trigger = CorePopoverTrigger::manual,
       .content = engine::SizedBox(
           {.width = 200,
            .child = engine::Padding(
                {.padding = engine::EdgeInsets::all(6),
                 .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                          .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                          .children = {item("managed.code.context.reread", "선택 영역 새로 읽기", [this] { read(); }),
                                                       item("managed.code.context.clear", "기준 비우기",
                                                            [this] { setState([&] { base_.reset(); }); })}})})}),
       .child = views::TarvikButton({.key = chatKey("managed.code.context"),
                                     .label = "기준: " + base_->label(),
                                     .onPressed = [this] { baseMenu_.toggle(); },
                                     .height = 32})});
}

WidgetRef ManagedAgentChatViewState::feedbackTray(const ManagedAgentConversation& c, double maxHeight) {
  if (!c.pendingScreenFeedback) return nullptr;
  auto* host = widget().props.host;
  const auto id = c.id;
  return engine::Padding(
      {.padding = engine::EdgeInsets::symmetric(12, 4),
       .child = kit::ShrinkWrapScrollView(
           {.maxHeight = maxHeight,
            .child = WorkspaceChatFeedbackTray(
                {.feedback = *c.pendingScreenFeedback,
                 .onIncludeContext = [host, id](bool on) { host->includeScreenFeedbackContext(id, on); },
                 .onRemove = [host, id](int number) { host->removeScreenFeedbackItem(id, number); },
                 .onClear = [host, id] { host->clearScreenFeedback(id); }})})});
}

WidgetRef ManagedAgentChatViewState::chatPage(const ManagedAgentConversation& c) {
  auto* host = widget().props.host;
  const bool hasFeedback = c.pendingScreenFeedback.has_value();
  const bool tooLarge = hasFeedback && c.pendingScreenFeedback->message().isTooLarge();
  std::string placeholder = managedHandoffPlaceholder(c).value_or(
      hasFeedback ? "추가로 알려 줄 내용이 있나요? (선택)" : "할 일을 적어 주세요");
  WidgetList column;
  if (base_) column.push_back(engine::Align({.alignment = engine::Alignment::centerLeft(), .child = baseChip()}));
  column.push_back(engine::Expanded({.child = messageList(c, approvalElement(c))}));
  if (auto line = errorLine(c)) column.push_back(std::move(line));
  if (auto tray = feedbackTray(c, availableHeight_ < engine::kInfinity ? availableHeight_ * 0.5 : 320)) {
    column.push_back(std::move(tray));
  }
  column.push_back(engine::Padding(
      {.padding = engine::EdgeInsets::all(12),
       .child = views::TarvikChatComposer({.controller = &input_,
                                           .focusNode = &inputFocus_,
                                           .onSend = [this](const std::string&) { send(); },
                                           .placeholderText = std::move(placeholder),
                                           .busy = sending_ || !host || !host->canSend(c),
                                           .allowEmpty = hasFeedback,
                                           .blocked = tooLarge,
                                           .accessory = sessionMenu(c),
                                           .fieldKey = chatKey("managed.chat.input"),
                                           .sendKey = chatKey("tarvik.workspace_chat.send")})}));
  return engine::Center(
      {.child = engine::ConstrainedBox({.constraints = engine::BoxConstraints{.maxWidth = 760},
                                        .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                 .children = std::move(column)})})});
}

WidgetRef ManagedAgentChatViewState::codePanel(const ManagedAgentConversation& c) {
  auto* host = widget().props.host;
  const bool canSend = host && host->canSend(c);
  WidgetList header{managedText("AI", {.size = 14, .weight = engine::FontWeight::w600}),
                    kit::Badge({.tone = CoreBadgeTone::info,
                                .size = CoreComponentSize::sm,
                                .label = engine::Text("Tarvik AI"),
                                .showDot = true}),
                    engine::Spacer()};
  if (host && host->hasHandoffTarget(c)) {
    header.push_back(views::TarvikButton(
        {.key = chatKey("managed.code.handoff.open"),
         .label = "이어서 하기",
         .onPressed = host->canHandoff(c) ? std::function<void()>([this] { openHandoff(false); }) : nullptr,
         .quiet = true,
         .height = 32}));
  }
  WidgetList column{engine::Padding({.padding = engine::EdgeInsets::symmetric(12, 10),
                                     .child = engine::Row({.spacing = 8, .children = std::move(header)})}),
                    engine::SizedBox({.height = 1, .child = engine::ColoredBox({.color = kChatPanelLine})})};
  WidgetRef baseRow = base_ ? baseChip()
                            : views::TarvikButton({.key = chatKey("managed.code.capture"),
                                                   .label = reading_ ? "기준 코드 읽는 중…" : "선택 영역 읽기",
                                                   .onPressed = reading_ ? nullptr : std::function<void()>([this] { read(); }),
                                                   .height = 32});
  column.push_back(engine::Padding({.padding = engine::EdgeInsets::symmetric(12, 8),
                                    .child = engine::Align({.alignment = engine::Alignment::centerLeft(), .child = baseRow})}));
  column.push_back(engine::Expanded({.child = messageList(c, approvalElement(c))}));
  if (auto line = errorLine(c)) column.push_back(std::move(line));
  if (auto tray = feedbackTray(c, availableHeight_ < engine::kInfinity ? availableHeight_ * 0.45 : 260)) {
    column.push_back(std::move(tray));
  }
  const bool sendEnabled = canSend && !sending_ && !reading_;
  column.push_back(engine::Padding(
      {.padding = engine::EdgeInsets::all(12),
       .child = engine::Column(
           {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
            .spacing = 8,
            .children = {kit::TextField({.key = chatKey("managed.chat.input"),
                                         .controller = &input_,
                                         .focusNode = &inputFocus_,
                                         .enabled = canSend && !sending_,
                                         .maxLines = 6,
                                         .minLines = 1,
                                         .hintText = managedHandoffPlaceholder(c).value_or(
                                             "이 파일에 대해 묻거나 고쳐 달라고 하세요")}),
                         engine::Align({.alignment = engine::Alignment::centerRight(),
                                        .child = views::TarvikButton(
                                            {.key = chatKey("managed.code.send"),
                                             .label = "보내기",
                                             .onPressed = sendEnabled ? std::function<void()>([this] { send(); }) : nullptr,
                                             .primary = true,
                                             .height = 32})})}})}));
  return engine::KeyedSubtree(
      {.key = chatKey("managed.code.panel"),
       .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = std::move(column)})});
}

WidgetRef ManagedAgentChatViewState::build(engine::BuildContext&) {
  return engine::LayoutBuilder({.builder = [this](engine::BuildContext&, const engine::BoxConstraints& constraints) -> WidgetRef {
    auto c = conversation();
    if (!c) return engine::SizedBox({});
    availableHeight_ = constraints.maxHeight;
    return widget().props.codePanel ? codePanel(*c) : chatPage(*c);
  }});
}

}  // namespace

std::unique_ptr<engine::StateBase> ManagedAgentChatView::createState() const {
  return std::make_unique<ManagedAgentChatViewState>();
}

}  // namespace tarvik
