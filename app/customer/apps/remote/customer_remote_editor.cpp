#include "app/customer/apps/remote/customer_remote_editor.hpp"

#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/customer/apps/remote/customer_remote_look.hpp"
#include "app/customer/editor/customer_editor.hpp"
#include "app/customer/editor/customer_editor_composer.hpp"
#include "app/customer/editor/customer_editor_notice.hpp"
#include "app/customer/editor/customer_preview_stage.hpp"
#include "app/customer/records/customer_remote_copy.hpp"

#include "app/design/components/display/loading.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/scrolling/scroll_position.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/log.hpp"

#include <string_view>

namespace tarvik {

namespace {

using engine::WidgetRef;

constexpr std::string_view kRemoteLogger = "tarvik.customer.remote";

/// "closeSession" for `CustomerRemoteCommand::closeSession`.
std::string commandName(CustomerRemoteCommand command) {
  const std::string full = toString(command);
  return full.substr(full.find('.') + 1);
}

WidgetRef progressChips(const std::vector<std::string>& lines, engine::Key key = {}) {
  engine::WidgetList chips;
  for (const std::string& line : lines) {
    chips.push_back(engine::Container(
        {.padding = engine::EdgeInsets::symmetric(8, 3),
         .decoration = engine::BoxDecoration{.color = kRemoteChip, .borderRadius = engine::BorderRadius::circular(6)},
         .child = customerText(line, {.color = kRemoteGrey, .height = 1.4, .size = 12})}));
  }
  return engine::Wrap({.key = key, .spacing = 6, .runSpacing = 6, .children = std::move(chips)});
}

WidgetRef runningBlock(const CustomerRemoteTurn& turn, const std::function<void()>& onStop, bool stopping) {
  std::string status = "고치는 중이에요";
  if (turn.cancelRequested || stopping) {
    status = "멈추는 중…";
  } else if (turn.state == "queued") {
    status = "곧 시작해요";
  } else if (turn.kind == "revert") {
    status = "되돌리는 중이에요";
  }
  engine::WidgetList children{customerText(status, {.color = kRemoteBlue, .size = 14, .weight = engine::FontWeight::w600})};
  if (const auto lines = turn.progress(); !lines.empty()) children.push_back(progressChips(lines, remoteKey("customer.remote.progress")));
  if (onStop && !turn.cancelRequested) {
    children.push_back(engine::Align(
        {.alignment = engine::Alignment::centerLeft(),
         .child = CustomerButton({.key = remoteKey("customer.remote.cancel"),
                                  .label = "멈추기",
                                  .onPressed = stopping ? std::function<void()>() : onStop,
                                  .quiet = true,
                                  .height = 32})}));
  }
  return engine::Semantics({.properties = {.liveRegion = true},
                            .container = true,
                            .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                     .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                     .spacing = 8,
                                                     .children = std::move(children)})});
}

WidgetRef endedBlock(const CustomerRemoteTurn& turn) {
  engine::WidgetList children;
  if (const auto lines = turn.progress(); !lines.empty()) children.push_back(progressChips(lines));
  if (turn.failed()) {
    children.push_back(customerText(CustomerRemoteCopy::turnFailure(turn), {.color = kRemoteAmber, .size = 14}));
  } else if (turn.cancelled()) {
    children.push_back(customerText("요청을 멈췄어요.", {.color = kRemoteGrey, .size = 14}));
  } else if (turn.kind == "revert") {
    children.push_back(customerText("이 시점으로 되돌렸어요.", {.color = kRemoteNearWhite, .size = 14}));
  } else {
    children.push_back(customerText(turn.answer().value_or("요청한 내용을 반영했어요. 미리보기에서 확인해 주세요."),
                                    {.color = kRemoteNearWhite, .height = 1.55, .size = 14}));
  }
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .spacing = 8,
                         .children = std::move(children)});
}

class CustomerRemoteThreadState final : public engine::State<CustomerRemoteThread> {
 public:
  WidgetRef build(engine::BuildContext&) override {
    followEndIfThere();
    const auto& p = widget().props;
    return engine::LayoutBuilder(
        {.builder = [this, &p](engine::BuildContext&, const engine::BoxConstraints& constraints) -> WidgetRef {
          engine::WidgetList items;
          if (p.turns.empty()) {
            items.push_back(engine::Padding(
                {.padding = engine::EdgeInsets::symmetric(0, 24),
                 .child = engine::Center({.child = customerText("고치고 싶은 것을 말로 적어 보내면, 미리보기에 바로 반영돼요.",
                                                                {.color = kRemoteGrey, .size = 14})})}));
          }
          const double bubbleWidth = constraints.maxWidth * 0.86;
          for (const CustomerRemoteTurn& turn : p.turns) {
            WidgetRef bubble = engine::Align(
                {.alignment = engine::Alignment::centerRight(),
                 .child = engine::ConstrainedBox(
                     {.constraints = engine::BoxConstraints{.maxWidth = bubbleWidth},
                      .child = engine::Container(
                          {.padding = engine::EdgeInsets::symmetric(14, 10),
                           .decoration = engine::BoxDecoration{.color = kRemoteBubble,
                                                               .borderRadius = engine::BorderRadius::circular(14)},
                           .child = customerText(turn.kind == "revert" ? std::string("이 시점으로 되돌리기") : turn.instruction,
                                                 {.height = 1.5, .size = 14})})})});
            items.push_back(engine::Column(
                {.key = remoteKey("customer.remote.turn." + turn.id),
                 .mainAxisSize = engine::MainAxisSize::min,
                 .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                 .spacing = 8,
                 .children = {std::move(bubble), turn.active() ? runningBlock(turn, p.onStop, p.stopping) : endedBlock(turn)}}));
          }
          for (const WidgetRef& view : p.trailing) items.push_back(view);
          return engine::SingleChildScrollView(
              {.key = remoteKey("customer.remote.thread"),
               .controller = &scroll_,
               .child = engine::Padding({.padding = engine::EdgeInsets::all(16),
                                         .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                  .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                  .spacing = 18,
                                                                  .children = std::move(items)})})});
        }});
  }

 private:
  // The thread is read from its end: keep it there unless the user scrolled up.
  void followEndIfThere() {
    if (scroll_.hasClients()) {
      const engine::ScrollPosition& position = scroll_.position();
      if (position.pixels() < position.maxScrollExtent() - 4) return;
    }
    auto weak = weak_.weak();
    context().binding().scheduler().addPostFrameCallback([weak] {
      if (!weak || !weak->mounted() || !weak->scroll_.hasClients()) return;
      weak->scroll_.jumpTo(weak->scroll_.position().maxScrollExtent());
    });
  }

  engine::ScrollController scroll_;
  platform::WeakPtrFactory<CustomerRemoteThreadState> weak_{this};
};

class CustomerRemoteEditorState final : public engine::State<CustomerRemoteEditor> {
 public:
  WidgetRef build(engine::BuildContext&) override {
    return engine::Column({.key = remoteKey("customer.remote.editor"),
                           .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .children = {header(),
                                        engine::Expanded({.child = engine::LayoutBuilder(
                                                              {.builder = [this](engine::BuildContext&,
                                                                                 const engine::BoxConstraints& constraints) {
                                                                 return body(constraints.maxWidth);
                                                               }})})}});
  }

 private:
  CustomerRemoteController& controller() const { return *widget().props.controller; }

  std::function<void()> command(CustomerRemoteCommand which) {
    auto onCommand = widget().props.onCommand;
    if (!onCommand) return nullptr;
    return [onCommand, which] { onCommand(which); };
  }

  WidgetRef body(double width) {
    if (width >= CustomerRemoteEditor::kSideBySideWidth) {
      return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                          .children = {engine::SizedBox({.width = CustomerRemoteEditor::kConversationWidth, .child = conversation()}),
                                       remoteRule(true), engine::Expanded({.child = stage()})}});
    }
    return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .children = {engine::Expanded({.flex = 5, .child = conversation()}), remoteRule(),
                                        engine::Expanded({.flex = 6, .child = stage()})}});
  }

  WidgetRef header() {
    CustomerRemoteController& c = controller();
    const CustomerRemoteProject* project = c.project();
    engine::WidgetList items{
        CustomerButton({.key = remoteKey("customer.remote.back"), .label = "내 앱으로", .onPressed = widget().props.onLeave, .quiet = true, .height = 36}),
        customerText(project ? project->name : std::string(), {.size = 15, .weight = engine::FontWeight::w700})};
    if (const auto& snapshot = c.snapshot()) {
      const std::int64_t left = snapshot->dailyTurnsLeft();
      items.push_back(customerText(CustomerRemoteCopy::turnsLeft(left), {.color = left > 0 ? kRemoteGrey : kRemoteAmber, .size = 12}));
    }
    for (const CustomerRemoteCommand which : availableCommands(c, true)) {
      if (which == CustomerRemoteCommand::create || which == CustomerRemoteCommand::cancelTurn) continue;
      items.push_back(CustomerButton({.key = remoteKey("customer.remote.command." + commandName(which)),
                                      .label = label(which),
                                      .onPressed = c.busy() ? std::function<void()>() : command(which),
                                      .quiet = true,
                                      .height = 32}));
    }
    return engine::Container(
        {.padding = engine::EdgeInsets::symmetric(16, 10),
         .decoration = engine::BoxDecoration{.border = engine::Border{.bottom = engine::BorderSide{.color = kRemoteLine}}},
         .child = engine::Wrap({.spacing = 8,
                                .runSpacing = 8,
                                .crossAxisAlignment = engine::WrapCrossAlignment::center,
                                .children = std::move(items)})});
  }

  WidgetRef conversation() {
    CustomerRemoteController& c = controller();
    const bool here = c.editingHere();
    engine::WidgetList trailing;
    if (const auto& notice = c.notice()) {
      WidgetRef action;
      if (notice->offersRestart) {
        action = CustomerButton({.label = "다시 켜기",
                                 .onPressed = c.busy() ? std::function<void()>() : command(CustomerRemoteCommand::restart),
                                 .height = 32});
      }
      trailing.push_back(CustomerEditorNotice(
          {.key = remoteKey("customer.remote.error"), .title = notice->title, .body = notice->body, .action = std::move(action)}));
    }
    if (c.connectionLost()) trailing.push_back(customerText(kRemoteConnectionLostText, {.color = kRemoteAmber, .size = 13}));

    const CustomerRemoteProject* project = c.project();
    const bool enabled = project && project->state == "ready" && !c.busy() && !c.turnActive();
    auto weak = weak_.weak();
    return engine::Column(
        {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
         .children = {engine::Expanded({.child = CustomerRemoteThread({.turns = c.thread(),
                                                                       .onStop = here ? command(CustomerRemoteCommand::cancelTurn)
                                                                                      : std::function<void()>(),
                                                                       .stopping = c.busy() && here,
                                                                       .trailing = std::move(trailing)})}),
                      engine::Padding({.padding = engine::EdgeInsets::only(16, 0, 16, 16),
                                       .child = CustomerEditorComposer(
                                           {.controller = &draft_,
                                            .focus = &focus_,
                                            .hint = c.turnActive() ? "요청을 처리하는 중이에요"
                                                                   : "어떻게 고칠까요? 예: 첫 화면에 공지 카드를 넣어 주세요",
                                            .enabled = enabled,
                                            .onSend = [weak] {
                                              if (weak) weak->controller().start(send(weak, weak->draft_.text()));
                                            }})})}});
  }

  static awaitable<void> send(platform::WeakPtr<CustomerRemoteEditorState> weak, std::string text) {
    if (!weak) co_return;
    CustomerRemoteController& c = weak->controller();
    // The message runs to its end even when the editor or the controller goes.
    const bool sent = co_await platform::runUncancellable(c.send(std::move(text)));
    // A failed send keeps the text for another try.
    if (sent && weak && weak->mounted()) weak->draft_.clear();
  }

  WidgetRef stage() {
    CustomerRemoteController& c = controller();
    std::optional<std::string> address = c.previewUrl();
    if (address && !customerPreviewAddressAllowed(*address)) {
      if (refusedAddress_ != address) {
        // The address itself stays out of the log: it may carry credentials.
        refusedAddress_ = address;
        platform::logWarning(kRemoteLogger, "preview address refused: only https, or http on a loopback host, is opened");
      }
      address.reset();
    }
    if (!address) {
      const CustomerRemoteSession* session = c.session() ? &*c.session() : nullptr;
      return engine::ColoredBox(
          {.color = kRemoteStage,
           .child = CustomerRemoteStatus({.notice = CustomerRemoteCopy::session(session, c.waking())
                                                        .value_or(CustomerRemoteCopy::previewOpeningNotice()),
                                          .onRestart = command(CustomerRemoteCommand::restart),
                                          .busy = c.busy()})});
    }
    WidgetRef page;
    if (widget().props.previewBuilder) page = widget().props.previewBuilder(*address, static_cast<int>(c.previewRevision()));
    // A host without a web view still says what the frame is for.
    if (!page) page = engine::Center({.child = customerText("미리보기를 준비하고 있어요", {.color = kRemoteGrey, .size = 14})});
    auto weak = weak_.weak();
    return CustomerPreviewStage({.key = remoteKey("customer.remote.stage"),
                                 .deviceIndex = deviceIndex_,
                                 .onDeviceChanged =
                                     [weak](int index) {
                                       if (weak && weak->mounted()) weak->setState([&] { weak->deviceIndex_ = index; });
                                     },
                                 .child = std::move(page),
                                 .frameKey = remoteKey("customer.remote.device"),
                                 .statusLabel = c.editingHere() ? std::optional<std::string>("고치는 중…") : std::nullopt});
  }

  engine::TextEditingController draft_;
  engine::FocusNode focus_;
  int deviceIndex_ = 0;
  std::optional<std::string> refusedAddress_;
  platform::WeakPtrFactory<CustomerRemoteEditorState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> CustomerRemoteThread::createState() const {
  return std::make_unique<CustomerRemoteThreadState>();
}

std::unique_ptr<engine::StateBase> CustomerRemoteEditor::createState() const {
  return std::make_unique<CustomerRemoteEditorState>();
}

engine::WidgetRef CustomerRemoteStatus::build(engine::BuildContext&) const {
  const CustomerRemoteNotice& notice = props.notice;
  engine::WidgetList items;
  if (notice.inProgress) items.push_back(kit::Loading({}));
  items.push_back(engine::Text({.text = notice.title,
                                .style = customerTextStyle({.height = 1.4, .size = 17, .weight = engine::FontWeight::w700}),
                                .textAlign = engine::TextAlign::center}));
  if (!notice.body.empty()) {
    items.push_back(engine::Text({.text = notice.body,
                                  .style = customerTextStyle({.color = kRemoteGrey, .height = 1.55, .size = 14}),
                                  .textAlign = engine::TextAlign::center}));
  }
  if (notice.offersRestart && props.onRestart) {
    items.push_back(CustomerButton({.key = remoteKey("customer.remote.restart"),
                                    .label = "다시 켜기",
                                    .onPressed = props.busy ? std::function<void()>() : props.onRestart,
                                    .primary = true}));
  }
  if (props.onRetry) {
    items.push_back(CustomerButton({.key = remoteKey("customer.remote.retry"),
                                    .label = "다시 시도",
                                    .onPressed = props.busy ? std::function<void()>() : props.onRetry,
                                    .primary = true}));
  }
  if (props.onBack) {
    items.push_back(CustomerButton(
        {.key = remoteKey("customer.remote.status.back"), .label = "내 앱으로", .onPressed = props.onBack, .quiet = true, .height = 40}));
  }
  WidgetRef panel = engine::Padding(
      {.padding = engine::EdgeInsets::all(24),
       .child = engine::ConstrainedBox(
           {.constraints = engine::BoxConstraints{.maxWidth = 420},
            .child = engine::Semantics({.key = remoteKey("customer.remote.status"),
                                        .properties = {.liveRegion = true},
                                        .container = true,
                                        .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                 .crossAxisAlignment = engine::CrossAxisAlignment::center,
                                                                 .spacing = 10,
                                                                 .children = std::move(items)})})})});
  // Centred while it fits; scrolls when the space is too low for it.
  return engine::LayoutBuilder({.builder = [panel](engine::BuildContext&, const engine::BoxConstraints& constraints) -> WidgetRef {
    return engine::SingleChildScrollView(
        {.child = engine::ConstrainedBox({.constraints = {.minWidth = constraints.maxWidth, .minHeight = constraints.maxHeight},
                                          .child = engine::Center({.child = panel})})});
  }});
}

}  // namespace tarvik
