#include "app/cloud/workspace/customer_auth_gate.hpp"

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_errors.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/workspace/customer_analytics_scope.hpp"
#include "app/cloud/workspace/customer_artwork.hpp"
#include "app/cloud/workspace/customer_notice.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_session_scope.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/util/kuvo_localizations.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/async/weak_ptr.hpp"

#include "engine/foundation/change_notifier.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <memory>

namespace tarvik {

namespace {

bool gateNameBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// A sign-out, once pressed, runs to its end even when the page or the gate goes with it.
awaitable<void> signOutOnce(CustomerAuthGate::SignOut signOut) {
  co_await platform::runUncancellable(signOut(std::nullopt));
}

class CustomerAuthGateState final : public engine::State<CustomerAuthGate> {
 public:
  void initState() override {
    const CustomerAuthGate::Props& p = widget().props;
    tasks_ = std::make_unique<platform::TaskSet>(p.executor, "customer.gate");
    if (!p.client) {
      if (p.unconfigured) tasks_->spawn(askUnconfigured(weak_.weak(), p.unconfigured));
      return;
    }
    controller_ = std::make_unique<CustomerController>(*p.client, p.executor, *p.clock);
    // Every link waits for this, so a stored session is tried before any link.
    tasks_->spawn(restore(controller_.get(), restored_));
    if (p.loginLinks) tasks_->spawn(listen(weak_.weak(), p.loginLinks));
  }

  void dispose() override {
    weak_.invalidate();
    if (controller_) controller_->dispose();
    tasks_->cancelAll();
    // Closing outlives the gate: it waits for the controller's end, then tells `onClosed`.
    // The service it winds down runs it; it must stay until `onClosed` anyway.
    const auto& p = widget().props;
    UnconfiguredCustomerService* service = p.client ? p.client : p.unconfigured;
    auto closing = close(p.onClosed, std::move(controller_), std::move(tasks_));
    if (service) {
      service->startWindDown(p.executor, std::move(closing));
    } else {
      // Nothing was started without a service: the gate is closed at once.
      if (p.onClosed) p.onClosed();
    }
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    if (!controller_) return unavailable(context);
    return CustomerSessionScope(
        {.notifier = controller_.get(),
         .child = CustomerAnalyticsScope(
             {.client = widget().props.client,
              .child = engine::Builder({.builder = [weak = weak_.weak()](engine::BuildContext& context) -> engine::WidgetRef {
                CustomerController* c = CustomerSessionScope::maybeOf(context);
                if (!weak || !c) return engine::SizedBox({});
                return weak->choose(context, *c);
              }})})});
  }

 private:
  static awaitable<void> restore(CustomerController* controller, platform::SharedResult<void> restored) {
    // The links waiting on it go on however the restore ends, cancelled with the gate too.
    struct Settle {
      platform::SharedResult<void> result;
      ~Settle() {
        if (!result.isReady()) result.set();
      }
    } settle{std::move(restored)};
    co_await controller->restoreSession();
  }

  static awaitable<void> listen(platform::WeakPtr<CustomerAuthGateState> weak, platform::Stream<std::string>* links) {
    for (;;) {
      std::optional<std::string> uri;
      try {
        uri = co_await links->next();
      } catch (const boost::system::system_error& e) {
        if (e.code() == boost::asio::error::operation_aborted) co_return;
        continue;
      } catch (...) {
        // A failing link stream loses no later links.
        continue;
      }
      if (!uri || !weak) co_return;
      // Each link on its own: one that comes while another completes reaches the
      // controller, which ignores it, rather than waiting behind it.
      weak->tasks_->spawn(receive(weak, weak->restored_, std::move(*uri)));
    }
  }

  static awaitable<void> receive(platform::WeakPtr<CustomerAuthGateState> weak, platform::SharedResult<void> restored,
                                 std::string uri) {
    co_await restored.get();
    if (!weak) co_return;
    co_await weak->controller_->receiveLoginLink(std::move(uri));
  }

  // `onClosed` comes first so that, should the loop end before this finishes, it is the
  // last to go: what it holds (the client) outlives the controller.
  static awaitable<void> close(std::function<void()> onClosed, std::unique_ptr<CustomerController> controller,
                               std::unique_ptr<platform::TaskSet> tasks) {
    co_await tasks->drain();
    if (controller) co_await controller->closed();
    controller.reset();
    tasks.reset();
    if (onClosed) onClosed();
  }

  /// What the unconfigured service answers when asked for the stored session: its failure,
  /// in the words the user sees.
  static awaitable<void> askUnconfigured(platform::WeakPtr<CustomerAuthGateState> weak,
                                         UnconfiguredCustomerService* service) {
    std::string failure;
    try {
      co_await service->restore();
    } catch (const CustomerServiceUnavailable& unavailable) {
      failure = unavailable.what();
    }
    if (!weak || failure.empty()) co_return;
    weak->failure_ = std::move(failure);
    weak->answered_.changed();
  }

  engine::WidgetRef unavailable(engine::BuildContext&) {
    // The kit frame keeps its first route: its home follows the service's answer itself.
    auto weak = weak_.weak();
    return customerRoot(engine::ListenableBuilder(
        {.listenable = &answered_,
         .builder = [weak](engine::BuildContext& inner, const engine::WidgetRef&) -> engine::WidgetRef {
           if (!weak) return engine::SizedBox({});
           const CustomerAuthGate::Props& p = weak->widget().props;
           engine::WidgetRef screen = customerServiceUnavailableScreen(weak->failure_, p.unavailableDetail);
           return p.menuBuilder ? p.menuBuilder(inner, std::move(screen)) : screen;
         }}));
  }

  static engine::WidgetRef customerRoot(engine::WidgetRef home) {
    return engine::KeyedSubtree({.key = engine::ValueKey(std::string("customer.gate.customer")),
                                 .child = kit::KuvoApp({.home = std::move(home),
                                                        .title = "Tarvik IDE",
                                                        .theme = views::TarvikTheme::dark(),
                                                        .darkTheme = views::TarvikTheme::dark(),
                                                        .themeMode = CoreThemeMode::system,
                                                        .supportedLocales = kit::programLocales()})});
  }

  engine::WidgetRef choose(engine::BuildContext& context, CustomerController& c) {
    const CustomerAuthGate::Props& p = widget().props;
    const CustomerSnapshot* snapshot = c.snapshot();
    if (c.loginState() == CustomerLoginState::signedIn && snapshot && snapshot->account.role == CustomerRole::admin &&
        !c.browsing()) {
      CustomerAuthGate::SignOut signOut = [&c](std::optional<std::string> confirmation) {
        return c.signOut(std::move(confirmation));
      };
      // Keyed apart from the customer side, so neither inherits the other's app frame.
      return engine::KeyedSubtree(
          {.key = engine::ValueKey(std::string("customer.gate.admin")),
           .child = p.adminBuilder ? p.adminBuilder(context, snapshot->account, std::move(signOut))
                                   : customerAdminPlaceholder(context, snapshot->account, std::move(signOut))});
    }
    // The kit frame keeps its first route, so its home reads the controller itself.
    auto weak = weak_.weak();
    engine::WidgetRef home = engine::Builder({.builder = [weak](engine::BuildContext& inner) -> engine::WidgetRef {
      CustomerController* controller = CustomerSessionScope::maybeOf(inner);
      if (!weak || !controller) return engine::SizedBox({});
      return weak->workspace(inner, *controller);
    }});
    return customerRoot(std::move(home));
  }

  engine::WidgetRef workspace(engine::BuildContext& context, CustomerController& c) {
    const CustomerAuthGate::Props& p = widget().props;
    const CustomerSnapshot* snapshot = c.snapshot();
    engine::WidgetRef workspace = CustomerWorkspace(
        {.key = snapshot ? engine::ValueKey("customer.workspace." + snapshot->account.email) : engine::Key{},
         .server = p.client,
         .controller = &c,
         .previewBuilder = p.previewBuilder,
         .showUpdates = p.showUpdates,
         .pages = p.pages,
         .openUrl = p.openUrl,
         .executor = p.executor,
         .clock = p.clock});
    return p.menuBuilder ? p.menuBuilder(context, std::move(workspace)) : workspace;
  }

  std::unique_ptr<CustomerController> controller_;
  std::unique_ptr<platform::TaskSet> tasks_;
  // Without a client: what the unconfigured service failed with, once it answered.
  std::string failure_;
  struct Answered final : engine::ChangeNotifier {
    void changed() { notifyListeners(); }
  } answered_;
  platform::SharedResult<void> restored_;
  platform::WeakPtrFactory<CustomerAuthGateState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> CustomerAuthGate::createState() const {
  return std::make_unique<CustomerAuthGateState>();
}

engine::WidgetRef customerServiceUnavailableScreen(std::string failure, std::string detail) {
  constexpr engine::Color kPage{0xFF0D0F12};
  constexpr engine::Color kSubtle{0xFFB1B5BA};
  engine::WidgetList card{
      engine::Align({.alignment = engine::Alignment::centerLeft(), .child = CustomerLogo()}),
      engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                      .crossAxisAlignment = engine::CrossAxisAlignment::start,
                      .spacing = 8,
                      .children = {customerText("서비스 주소를 확인해 주세요",
                                                {.height = 1.3, .size = 28, .weight = engine::FontWeight::w700}),
                                   customerText("타르빅은 클라우드 서비스에 로그인한 뒤에 쓸 수 있어요.",
                                                {.color = kSubtle})}})};
  // A known reason is an address setting nobody has tried to reach: the notice names the
  // setting to fix, not a connection that waiting would mend. Without one, the service's
  // own words once it answered.
  if (!detail.empty()) {
    card.push_back(CustomerNotice({.key = engine::ValueKey(std::string("customer.unavailable")),
                                   .title = std::string(kCustomerAddressSettingTitle),
                                   .text = std::move(detail),
                                   .warning = true}));
  } else if (!failure.empty()) {
    card.push_back(CustomerNotice({.key = engine::ValueKey(std::string("customer.unavailable")),
                                   .title = std::move(failure),
                                   .warning = true}));
  }
  return engine::ColoredBox(
      {.color = kPage,
       .child = engine::SingleChildScrollView(
           {.child = engine::Padding(
                {.padding = engine::EdgeInsets::symmetric(24, 48),
                 .child = engine::Center(
                     {.child = engine::SizedBox(
                          {.width = 440,
                           .child = CustomerPanel({.child = engine::Column(
                                                       {.mainAxisSize = engine::MainAxisSize::min,
                                                        .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                        .spacing = 16,
                                                        .children = std::move(card)}),
                                                   .contentInset = engine::EdgeInsets::all(32),
                                                   .radius = 20,
                                                   .bordered = true})})})})})});
}

engine::WidgetRef customerAdminPlaceholder(engine::BuildContext&, const CustomerAccount& account,
                                           CustomerAuthGate::SignOut signOut) {
  const std::string name = gateNameBlank(account.displayName) ? account.email : account.displayName;
  auto pressed = [signOut = std::move(signOut)](engine::BuildContext& context) -> std::function<void()> {
    CustomerController* controller = CustomerSessionScope::maybeOf(context);
    return [signOut, controller] {
      if (controller) controller->start(signOutOnce(signOut));
    };
  };
  engine::WidgetRef page = engine::Builder({.builder = [name, pressed](engine::BuildContext& context) -> engine::WidgetRef {
    return engine::ColoredBox(
        {.color = engine::Color(0xFF0D0F12),
         .child = engine::Center(
             {.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                       .spacing = 16,
                                       .children = {customerText("CustomerAdmin", {.color = engine::Color(0xFF6B7077)}),
                                                    customerText(name, {.size = 18, .weight = engine::FontWeight::w600}),
                                                    CustomerButton({.key = engine::ValueKey(std::string("customer.admin.sign-out")),
                                                                    .label = "로그아웃",
                                                                    .onPressed = pressed(context)})}})})});
  }});
  return kit::KuvoApp({.home = std::move(page),
                       .title = "Tarvik IDE",
                       .theme = views::TarvikTheme::dark(),
                       .darkTheme = views::TarvikTheme::dark(),
                       .themeMode = CoreThemeMode::dark,
                       .supportedLocales = kit::programLocales()});
}

}  // namespace tarvik
