// A stateful view that shows its app's conversations through the binding: it rebuilds
// from the controller and lets it go with itself. The client is a fake with fixed replies.

#include "app/customer/controllers/use_customer_conversations.hpp"

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/in_memory_credential_vault.hpp"
#include "app/customer/controllers/customer_controller_test_support.hpp"
#include "app/customer/controllers/customer_conversations_controller.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

namespace tarvik::testing {
namespace {

using engine::find::text;

/// Answers the conversation list and reads from `listed`; a list waits at `listGate`.
class FixedConversationsService final : public CustomerServerService {
 public:
  using CustomerServerService::CustomerServerService;

  awaitable<std::vector<CustomerConversation>> conversations(std::string) override {
    co_await listGate->pass();
    co_return listed;
  }
  awaitable<CustomerConversation> conversation(std::string, std::string id) override {
    for (const auto& conversation : listed) {
      if (conversation.id == id) co_return conversation;
    }
    throw std::runtime_error("no conversation " + id);
  }

  std::vector<CustomerConversation> listed;
  CallGate* listGate = nullptr;
};

class ConversationsView final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    CustomerController* session = nullptr;
    std::optional<std::string> projectId{};
  };
  explicit ConversationsView(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class ConversationsViewState final : public engine::State<ConversationsView> {
 public:
  void initState() override {
    conversations_.emplace(context().binding().loop().executor(), [this] { setState(); });
  }
  void dispose() override { conversations_->dispose(); }
  engine::WidgetRef build(engine::BuildContext&) override {
    auto* controller = conversations_->update(*widget().props.session, widget().props.projectId);
    if (!controller) return engine::Text("앱 없음");
    if (controller->loading()) return engine::Text("불러오는 중");
    if (!controller->selected()) return engine::Text("대화 없음");
    return engine::Text(controller->selected()->title);
  }
  CustomerConversationsController* controller() const { return conversations_->controller(); }

 private:
  std::optional<UseCustomerConversations> conversations_;
};

std::unique_ptr<engine::StateBase> ConversationsView::createState() const {
  return std::make_unique<ConversationsViewState>();
}

TEST(ConversationsViewBinding, TheViewRebuildsWhenItsControllerNotifiesAndDisposesItWhenItGoes) {
  engine::WidgetTester tester;
  InMemoryCredentialVault vault;
  const std::string base = "http://127.0.0.1:9/";
  CustomerServiceEnvironment environment;
  environment.executor = tester.loop().executor();
  environment.clock = &tester.clock();
  environment.loginPort = 0;
  FixedConversationsService client(
      std::move(environment), std::make_unique<DesktopAnalyticsInstallationStore>(vault, base), base,
      std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::offline), nullptr,
      std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::pending),
      std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::session));
  CallGate listGate(tester.loop().executor());
  client.listGate = &listGate;
  client.listed = {{.id = "c1", .title = "메뉴 고치기", .messages = {}}, {.id = "c2", .title = "색 바꾸기", .messages = {}}};
  CustomerController session(client, tester.loop().executor(), tester.clock());

  tester.pumpWidget(ConversationsView({.session = &session}));
  EXPECT_TRUE(tester.exists(text("앱 없음")));

  tester.pumpWidget(ConversationsView({.session = &session, .projectId = "p1"}));
  EXPECT_TRUE(tester.exists(text("불러오는 중")));
  tester.pump();
  EXPECT_TRUE(tester.exists(text("메뉴 고치기")));

  auto& state = tester.state<ConversationsViewState>(engine::find::byType<ConversationsView>());
  auto* controller = state.controller();
  ASSERT_NE(controller, nullptr);
  tester.loop().runUntilComplete(controller->select("c2"));
  tester.pump();
  EXPECT_TRUE(tester.exists(text("색 바꾸기")));
  EXPECT_TRUE(session.hasListeners());

  // The view goes while a list is on its way: the controller is let go with it, and the
  // late list reaches no one.
  listGate.arm();
  tester.loop().spawn(controller->refresh());
  tester.pump();
  ASSERT_TRUE(listGate.holding());
  tester.pumpWidget(engine::Text("다른 화면"));
  EXPECT_FALSE(session.hasListeners());
  listGate.release();
  tester.pump();
  EXPECT_TRUE(tester.exists(text("다른 화면")));

  session.dispose();
  tester.loop().runUntilComplete(session.closed());
  tester.loop().runUntilComplete(client.dispose());
}

}  // namespace
}  // namespace tarvik::testing
