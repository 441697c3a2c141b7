#include "app/customer/apps/remote/customer_remote_workspace.hpp"

#include "app/cloud/workspace/customer_notice.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/customer/apps/remote/customer_remote_create.hpp"
#include "app/customer/apps/remote/customer_remote_dialogs.hpp"
#include "app/customer/apps/remote/customer_remote_editor.hpp"
#include "app/customer/apps/remote/customer_remote_look.hpp"
#include "app/customer/records/customer_remote_copy.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/weak_ptr.hpp"

#include <tuple>

namespace tarvik {

namespace {

using engine::WidgetRef;

bool turnOf(const CustomerRemoteController& c, const CustomerRemoteProject& app) {
  const auto& turn = c.turn();
  return turn && turn->active() && turn->projectId == app.id;
}

std::optional<std::string> stateLine(const CustomerRemoteController& c, const CustomerRemoteProject& app) {
  if (app.creating()) return "만드는 중이에요";
  if (turnOf(c, app)) return c.turn()->cancelRequested ? "멈추는 중…" : "요청을 처리하는 중이에요";
  if (app.state == "failed") return "만들지 못했어요. 지우고 다시 만들어 주세요.";
  if (app.session) {
    if (app.session->ready()) return "작업 공간이 켜져 있어요";
    if (app.session->starting()) return "작업 공간을 켜는 중이에요";
    if (app.session->suspended()) return "작업 공간이 쉬고 있어요";
  }
  return std::nullopt;
}

WidgetRef appRow(engine::BuildContext& context, CustomerRemoteController& c, const CustomerRemoteProject& app,
                 const std::function<void(const CustomerRemoteProject&)>& onOpen) {
  engine::WidgetList text{customerText(app.name, {.size = 15, .weight = engine::FontWeight::w600})};
  if (auto line = stateLine(c, app)) text.push_back(customerText(*line, {.color = kRemoteGrey, .size = 12}));
  const bool refused = c.refusalCode().has_value();
  engine::WidgetList buttons;
  CustomerRemoteController* controller = &c;
  if (refused && turnOf(c, app)) {
    buttons.push_back(CustomerButton(
        {.key = remoteKey("customer.remote.stop." + app.id),
         .label = "멈추기",
         .onPressed = c.busy() ? std::function<void()>()
                               : std::function<void()>([controller] {
                                   controller->start(remoteDiscard(controller->cancel()));
                                 }),
         .quiet = true}));
  }
  buttons.push_back(CustomerButton({.label = "지우기",
                                    .onPressed = c.busy() ? std::function<void()>()
                                                          : std::function<void()>([controller, app, at = &context] {
                                                              controller->start(showCustomerRemoteDeleteDialog(*at, *controller, app));
                                                            }),
                                    .quiet = true}));
  if (app.state != "failed" && !refused) {
    buttons.push_back(CustomerButton({.label = "열기",
                                      .onPressed = onOpen ? std::function<void()>([onOpen, app] { onOpen(app); })
                                                          : std::function<void()>(),
                                      .primary = true,
                                      .height = 40}));
  }
  return CustomerPanel(
      {.key = remoteKey("customer.remote.project." + app.id),
       .child = engine::Wrap({.alignment = engine::WrapAlignment::spaceBetween,
                              .spacing = 16,
                              .runSpacing = 12,
                              .crossAxisAlignment = engine::WrapCrossAlignment::center,
                              .children = {engine::ConstrainedBox(
                                               {.constraints = engine::BoxConstraints{.maxWidth = 520},
                                                .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                         .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                                         .spacing = 4,
                                                                         .children = std::move(text)})}),
                                           engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                                        .spacing = 8,
                                                        .children = std::move(buttons)})}}),
       .contentInset = engine::EdgeInsets::symmetric(18, 16),
       .bordered = true});
}

class CustomerRemoteWorkspaceState final : public engine::State<CustomerRemoteWorkspace> {
 public:
  void initState() override {
    const auto& p = widget().props;
    pendingCreate_ = p.initialName.has_value() && !p.embedded;
    rememberedName_ = p.initialName;
    listen();
  }

  void didUpdateWidget(const CustomerRemoteWorkspace& old) override {
    if (old.props.controller != widget().props.controller) listen();
  }

  void dispose() override { listener_ = {}; }

  WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    CustomerRemoteController* c = p.controller;
    const bool enabled = p.enabled && c;
    const CustomerRemoteView view = currentView();
    loadOnArrival(enabled, view);
    const bool creationDue = automaticCreation(enabled, view);

    WidgetRef content;
    if (view == CustomerRemoteView::app) {
      content = appView(enabled);
    } else if (p.embedded) {
      content = enabled ? section(true) : WidgetRef(engine::SizedBox({}));
    } else {
      content = fullList(context, enabled, creationDue);
    }
    if (p.embedded) return content;
    return engine::ColoredBox({.color = kRemotePage, .child = std::move(content)});
  }

 private:
  CustomerRemoteView currentView() const { return widget().props.view.value_or(ownView_); }

  void listen() {
    listener_ = {};
    if (CustomerRemoteController* c = widget().props.controller) {
      listener_ = c->addListener([weak = weak_.weak()] {
        if (weak && weak->mounted()) weak->setState();
      });
    }
  }

  std::function<void()> switcher(CustomerRemoteView to) {
    return [weak = weak_.weak(), to] {
      if (weak && weak->mounted()) weak->switchTo(to);
    };
  }

  void switchTo(CustomerRemoteView to) {
    if (!widget().props.view) setState([&] { ownView_ = to; });
    if (widget().props.onViewChanged) widget().props.onViewChanged(to);
  }

  void runCommand(CustomerRemoteCommand command) {
    if (CustomerRemoteController* c = widget().props.controller) {
      CustomerRemoteWorkspace::run(context(), *c, command, switcher(CustomerRemoteView::app));
    }
  }

  // Loads whenever the full page comes to its list, or its controller or flags change.
  void loadOnArrival(bool enabled, CustomerRemoteView view) {
    const auto& p = widget().props;
    const auto inputs = std::make_tuple(p.controller, enabled, view, p.embedded);
    if (loadInputs_ == inputs) return;
    loadInputs_ = inputs;
    const std::uint64_t effect = ++loadEffect_;
    if (p.embedded || !enabled || view != CustomerRemoteView::list) return;
    afterBuild([effect](CustomerRemoteWorkspaceState& self) {
      if (self.loadEffect_ != effect) return;
      self.widget().props.controller->start(load(self.weak_.weak(), *self.widget().props.controller, effect));
    });
  }

  static awaitable<void> load(platform::WeakPtr<CustomerRemoteWorkspaceState> weak, CustomerRemoteController& c,
                              std::uint64_t effect) {
    co_await c.load();
    if (weak && weak->mounted() && weak->loadEffect_ == effect) weak->setState([&] { weak->loadAttempted_ = true; });
  }

  /// Whether the automatic creation starts after this build. It gets one chance: the first
  /// answer that lets creation start either starts it or ends the wait for it.
  bool automaticCreation(bool enabled, CustomerRemoteView view) {
    if (!pendingCreate_ || !widget().props.controller) return false;
    CustomerRemoteController& c = *widget().props.controller;
    const bool mayStart = enabled && c.available().has_value() && !c.loading();
    if (!mayStart) return false;
    if (view != CustomerRemoteView::list || c.available() != true || c.refusalCode()) {
      pendingCreate_ = false;
      return false;
    }
    const std::uint64_t due = ++creationEffect_;
    afterBuild([due](CustomerRemoteWorkspaceState& self) {
      if (!self.pendingCreate_ || self.creationEffect_ != due) return;
      self.pendingCreate_ = false;
      self.runCommand(CustomerRemoteCommand::create);
    });
    return true;
  }

  void afterBuild(std::function<void(CustomerRemoteWorkspaceState&)> run) {
    engine::Scheduler& scheduler = context().binding().scheduler();
    scheduler.scheduleFrame();
    scheduler.addPostFrameCallback([weak = weak_.weak(), run = std::move(run)] {
      if (weak && weak->mounted()) run(*weak);
    });
  }

  WidgetRef appView(bool enabled) {
    const auto& p = widget().props;
    if (!enabled) {
      return engine::Align({.alignment = engine::Alignment::topCenter(),
                            .child = engine::Padding({.padding = engine::EdgeInsets::all(24),
                                                      .child = CustomerNotice({.title = "지금은 풀스택 앱을 쓸 수 없어요",
                                                                               .text = "잠시 후 다시 확인해 주세요. 만든 앱은 그대로 남아 있어요."})})});
    }
    auto weak = weak_.weak();
    return CustomerRemotePage({.controller = p.controller,
                               .onCommand = [weak](CustomerRemoteCommand command) {
                                 if (weak && weak->mounted()) weak->runCommand(command);
                               },
                               .onLeave =
                                   [weak] {
                                     if (!weak || !weak->mounted()) return;
                                     weak->rememberedName_.reset();
                                     CustomerRemoteWorkspace::leave(*weak->widget().props.controller,
                                                                    weak->switcher(CustomerRemoteView::list));
                                   },
                               .previewBuilder = p.previewBuilder,
                               .initialName = rememberedName_.value_or(std::string())});
  }

  WidgetRef section(bool divided) {
    auto weak = weak_.weak();
    return CustomerRemoteSection({.controller = widget().props.controller,
                                  .onCreate =
                                      [weak] {
                                        if (weak && weak->mounted()) weak->runCommand(CustomerRemoteCommand::create);
                                      },
                                  .onOpen =
                                      [weak](const CustomerRemoteProject& app) {
                                        if (!weak || !weak->mounted()) return;
                                        CustomerRemoteController& controller = *weak->widget().props.controller;
                                        controller.start(
                                            CustomerRemoteWorkspace::open(controller, app.id, weak->switcher(CustomerRemoteView::app)));
                                      },
                                  .divided = divided});
  }

  WidgetRef fullList(engine::BuildContext& context, bool enabled, bool creationDue) {
    CustomerRemoteController* c = widget().props.controller;
    const std::optional<bool> available = enabled ? c->available() : std::optional<bool>(false);
    if (!available) {
      if (!c->loading() && loadAttempted_) {
        auto weak = weak_.weak();
        return CustomerRemoteStatus({.key = remoteKey("customer.remote.load_failed"),
                                     .notice = CustomerRemoteCopy::listFailedNotice(),
                                     .onRetry = [weak] {
                                       if (!weak || !weak->mounted()) return;
                                       CustomerRemoteController& controller = *weak->widget().props.controller;
                                       controller.start(controller.load());
                                     }});
      }
      return CustomerRemoteStatus({.key = remoteKey("customer.remote.loading"), .notice = CustomerRemoteCopy::loadingNotice()});
    }
    if (!*available) {
      return CustomerRemoteStatus(
          {.key = remoteKey("customer.remote.unavailable"), .notice = CustomerRemoteCopy::unavailableNotice()});
    }
    if (creationDue) {
      return CustomerRemoteStatus({.key = remoteKey("customer.remote.loading"), .notice = CustomerRemoteCopy::loadingNotice()});
    }
    const double side = engine::MediaQuery::sizeOf(context).width >= 600 ? 36 : 24;
    return engine::SingleChildScrollView(
        {.key = remoteKey("customer.remote.list"),
         .child = engine::Padding({.padding = engine::EdgeInsets::only(side, 30, side, 30), .child = section(false)})});
  }

  CustomerRemoteView ownView_ = CustomerRemoteView::list;
  bool loadAttempted_ = false;
  bool pendingCreate_ = false;
  std::optional<std::string> rememberedName_;
  std::optional<std::tuple<CustomerRemoteController*, bool, CustomerRemoteView, bool>> loadInputs_;
  std::uint64_t loadEffect_ = 0;
  std::uint64_t creationEffect_ = 0;
  platform::Subscription listener_;
  platform::WeakPtrFactory<CustomerRemoteWorkspaceState> weak_{this};
};

class CustomerRemotePageState final : public engine::State<CustomerRemotePage> {
 public:
  void initState() override {
    widget().props.controller->show();
    listen();
  }

  void didUpdateWidget(const CustomerRemotePage& old) override {
    if (old.props.controller == widget().props.controller) return;
    // The old controller is not told to hide: its host disposes it (which ends its poll)
    // as it hands over the new one, and may already have destroyed it.
    widget().props.controller->show();
    listen();
  }

  void dispose() override {
    listener_ = {};
    widget().props.controller->hide();
  }

  WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    CustomerRemoteController& c = *p.controller;
    if (const auto& code = c.refusalCode()) {
      const bool appsExist = c.snapshot() && !c.snapshot()->projects.empty();
      return CustomerRemoteStatus({.key = remoteKey("customer.remote.refused"),
                                   .notice = appsExist ? CustomerRemoteCopy::readOnlyNotice() : CustomerRemoteCopy::refusal(*code),
                                   .onBack = p.onLeave});
    }
    if (!c.available()) return CustomerRemoteStatus({.notice = CustomerRemoteCopy::loadingNotice()});
    if (!*c.available()) {
      return CustomerRemoteStatus(
          {.key = remoteKey("customer.remote.unavailable"), .notice = CustomerRemoteCopy::unavailableNotice()});
    }
    const CustomerRemoteProject* project = c.project();
    if (!c.creatingApp() && project) {
      return CustomerRemoteEditor({.key = remoteKey("customer.remote.editor." + project->id),
                                   .controller = &c,
                                   .onCommand = p.onCommand,
                                   .onLeave = p.onLeave,
                                   .previewBuilder = p.previewBuilder});
    }
    return CustomerRemoteCreate({.controller = &c, .onBack = p.onLeave, .initialName = p.initialName});
  }

 private:
  void listen() {
    listener_ = widget().props.controller->addListener([weak = weak_.weak()] {
      if (weak && weak->mounted()) weak->setState();
    });
  }

  platform::Subscription listener_;
  platform::WeakPtrFactory<CustomerRemotePageState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> CustomerRemoteWorkspace::createState() const {
  return std::make_unique<CustomerRemoteWorkspaceState>();
}

std::unique_ptr<engine::StateBase> CustomerRemotePage::createState() const {
  return std::make_unique<CustomerRemotePageState>();
}

awaitable<void> CustomerRemoteWorkspace::open(CustomerRemoteController& controller, std::string appId,
                                              std::function<void()> shown) {
  if (shown) shown();
  co_await controller.open(std::move(appId));
}

void CustomerRemoteWorkspace::run(engine::BuildContext& context, CustomerRemoteController& controller,
                                  CustomerRemoteCommand command, std::function<void()> shown) {
  using C = CustomerRemoteCommand;
  switch (command) {
    case C::create:
      controller.startCreate();
      if (shown) shown();
      return;
    case C::newConversation:
      controller.newConversation();
      return;
    case C::conversations:
      controller.start(showCustomerRemoteConversations(context, controller));
      return;
    case C::history:
      controller.start(showCustomerRemoteHistory(context, controller));
      return;
    case C::refreshPreview:
      controller.start(controller.refreshPreview());
      return;
    case C::restart:
      controller.start(remoteDiscard(controller.restart()));
      return;
    case C::closeSession:
      controller.start(remoteDiscard(controller.closeSession()));
      return;
    case C::cancelTurn:
      controller.start(remoteDiscard(controller.cancel()));
      return;
  }
}

void CustomerRemoteWorkspace::leave(CustomerRemoteController& controller, const std::function<void()>& left) {
  controller.leave();
  if (left) left();
}

engine::WidgetRef CustomerRemoteSection::build(engine::BuildContext& context) const {
  CustomerRemoteController& c = *props.controller;
  if (c.available() != true) return engine::SizedBox({});
  const bool appsExist = c.snapshot() && !c.snapshot()->projects.empty();
  std::optional<CustomerRemoteNotice> notice;
  if (c.refusalCode()) notice = appsExist ? CustomerRemoteCopy::readOnlyNotice() : CustomerRemoteCopy::unavailableNotice();

  engine::WidgetList children;
  if (props.divided) children.push_back(engine::SizedBox({.height = 24, .child = engine::Center({.child = remoteRule()})}));
  engine::WidgetList top{engine::ConstrainedBox(
      {.constraints = engine::BoxConstraints{.maxWidth = 560},
       .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                .spacing = 4,
                                .children = {customerText("풀스택 앱", {.height = 1.4, .size = 18, .weight = engine::FontWeight::w700}),
                                             customerText("회원 가입 · 데이터 저장까지 되는 앱이에요. 말로 만들고 고치며 바로 확인해요.",
                                                          {.color = kRemoteGrey, .size = 13})}})})};
  if (!c.refusalCode()) {
    top.push_back(CustomerButton({.key = remoteKey("customer.remote.create"),
                                  .label = "풀스택 앱 만들기",
                                  .onPressed = props.onCreate,
                                  .primary = true}));
  }
  children.push_back(engine::Wrap({.alignment = engine::WrapAlignment::spaceBetween,
                                   .spacing = 16,
                                   .runSpacing = 12,
                                   .crossAxisAlignment = engine::WrapCrossAlignment::center,
                                   .children = std::move(top)}));
  if (notice) {
    children.push_back(CustomerNotice({.key = remoteKey("customer.remote.readonly"), .title = notice->title, .text = notice->body}));
  }
  if (appsExist) {
    for (const CustomerRemoteProject& app : c.snapshot()->projects) children.push_back(appRow(context, c, app, props.onOpen));
  } else if (!notice) {
    children.push_back(CustomerPanel(
        {.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                  .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                  .spacing = 4,
                                  .children = {customerText("아직 풀스택 앱이 없어요", {.size = 15, .weight = engine::FontWeight::w600}),
                                               customerText("이름만 정하면 기본 앱을 만들어 드려요. 그다음부터 말로 고치면 돼요.",
                                                            {.color = kRemoteGrey, .size = 13})}}),
         .contentInset = engine::EdgeInsets::symmetric(18, 16),
         .bordered = true}));
  }
  return engine::Column({.key = remoteKey("customer.remote.section"),
                         .mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .spacing = 12,
                         .children = std::move(children)});
}

CustomerWorkspacePages::Builder<CustomerRemoteWorkspaceArgs> customerRemoteWorkspacePage() {
  return [](engine::BuildContext&, const CustomerRemoteWorkspaceArgs& args) -> engine::WidgetRef {
    return CustomerRemoteWorkspace({.controller = args.remote,
                                    .enabled = args.enabled,
                                    .view = args.view,
                                    .onViewChanged = args.onViewChanged,
                                    .previewBuilder = args.previewBuilder,
                                    .embedded = args.section});
  };
}

std::function<void(CustomerRemoteController&, const std::string&, std::function<void()>)> customerOpenRemote(
    boost::asio::any_io_executor /*the controller runs the opening on its own executor*/) {
  return [](CustomerRemoteController& controller, const std::string& appId, std::function<void()> shown) {
    controller.start(CustomerRemoteWorkspace::open(controller, appId, std::move(shown)));
  };
}

std::function<void(engine::BuildContext&, CustomerRemoteController&, CustomerRemoteCommand, std::function<void()>)>
customerRunRemote() {
  return [](engine::BuildContext& context, CustomerRemoteController& controller, CustomerRemoteCommand command,
            std::function<void()> shown) { CustomerRemoteWorkspace::run(context, controller, command, std::move(shown)); };
}

engine::WidgetRef customerRemoteAppsPage(CustomerRemoteController& controller, bool serverAllowed,
                                         const std::optional<std::string>& pendingName,
                                         CustomerPreviewBuilder previewBuilder) {
  return CustomerRemoteWorkspace({.controller = &controller,
                                  .enabled = serverAllowed,
                                  .previewBuilder = std::move(previewBuilder),
                                  .embedded = false,
                                  .initialName = pendingName});
}

}  // namespace tarvik
