// The view-state binding of the conversations controller against devcloud on loopback:
// real session controllers and builds, fake time.

#include "app/customer/controllers/use_customer_conversations.hpp"

#include "app/cloud/customer_controller_test_support.hpp"
#include "app/customer/controllers/customer_conversations_controller.hpp"

namespace tarvik::testing {
namespace {

class ConversationsBinding : public Controller {
 protected:
  /// A signed-in session controller with one app started from the base app.
  CustomerController& sessionWithApp(CustomerServerService& client) {
    auto& session = controllerFor(client);
    signIn(session, "owner@example.com");
    appId = startApp(session);
    return session;
  }

  /// A second session controller on an already signed-in client.
  CustomerController& restoredSession(CustomerServerService& client) {
    auto& session = controllerFor(client);
    run(session.restoreSession());
    EXPECT_EQ(session.loginState(), CustomerLoginState::signedIn);
    return session;
  }

  std::unique_ptr<UseCustomerConversations> binding() {
    return std::make_unique<UseCustomerConversations>(loop.executor(), [this] { ++rebuilds; });
  }

  int lists() const { return cloud->requests("customerConversation/list"); }

  /// Runs the loop until `controller` has read its list and its selected conversation.
  void settle(const CustomerConversationsController& controller) {
    ASSERT_TRUE(runUntil([&] { return !controller.loading() && !controller.loadingConversation(); }));
  }

  /// Runs an edit build of the selected app through `session` to its end.
  void buildToTheEnd(CustomerController& session, std::optional<std::string> conversationId = std::nullopt) {
    devcloud::BuildScript script;
    script.runningFor = 2s;
    builder->enqueue(script);
    loop.spawn(session.edit("메뉴를 추가해 주세요", std::move(conversationId)));
    ASSERT_TRUE(runUntil([&] { return session.building(); }));
    ASSERT_TRUE(drive([&] { return !session.building(); }));
  }

  std::string appId;
  int rebuilds = 0;
};

TEST_F(ConversationsBinding, ABuildEndingRefreshesOnceAndANewSessionControllerTakesTheListenerOver) {
  auto& client = newClient();
  auto& first = sessionWithApp(client);
  auto bound = binding();
  auto* controller = bound->update(first, appId);
  ASSERT_NE(controller, nullptr);
  settle(*controller);
  EXPECT_EQ(lists(), 1);
  EXPECT_GT(rebuilds, 0);

  // The session controller notifies many times during a build; only its end refreshes.
  buildToTheEnd(first);
  ASSERT_TRUE(runUntil([&] { return lists() == 2 && !controller->loading(); }));
  runFor(50ms);
  EXPECT_EQ(lists(), 2);

  // Another session controller object on the same client keeps the controller and takes
  // the listener: the old one's builds no longer refresh, the new one's do.
  auto& second = restoredSession(client);
  second.openProject(appId);
  EXPECT_EQ(bound->update(second, appId), controller);
  buildToTheEnd(first);
  runFor(50ms);
  EXPECT_EQ(lists(), 2);
  buildToTheEnd(second);
  ASSERT_TRUE(runUntil([&] { return lists() == 3; }));
  settle(*controller);
  EXPECT_EQ(bound->controller(), controller);
  EXPECT_EQ(controller->error(), std::nullopt);
}

TEST_F(ConversationsBinding, ANewAppOrClientReplacesTheControllerAndTheOldOnesLateReplyChangesNothing) {
  auto& client = newClient();
  auto& session = sessionWithApp(client);
  const auto firstApp = appId;
  run(client.createConversation(firstApp, "a1"));
  const auto secondApp = startApp(session);

  // The first app's list is on its way when the app changes.
  auto bound = binding();
  ASSERT_NE(bound->update(session, firstApp), nullptr);
  ASSERT_TRUE(runUntil([&] { return lists() == 1; }));
  auto* second = bound->update(session, secondApp);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->projectId(), secondApp);
  ASSERT_TRUE(runUntil([&] { return lists() == 2; }));
  settle(*second);
  runFor(50ms);
  EXPECT_TRUE(second->conversations().empty());
  EXPECT_EQ(second->selectedId(), std::nullopt);
  EXPECT_EQ(bound->update(session, secondApp), second);

  // Another cloud client with the same stored session makes a new controller too, though
  // the app is the one of the controller in place.
  auto& otherSession = restoredSession(newClient());
  auto* third = bound->update(otherSession, secondApp);
  ASSERT_NE(third, nullptr);
  settle(*third);
  EXPECT_EQ(lists(), 3);
  third = bound->update(otherSession, firstApp);
  settle(*third);
  EXPECT_EQ(third->selectedId(), "a1");
  EXPECT_EQ(lists(), 4);
}

TEST_F(ConversationsBinding, TheFirstRefreshPrefersTheConversationOfTheAppsRunningBuild) {
  auto& client = newClient();
  auto& session = sessionWithApp(client);
  run(client.createConversation(appId, "c1"));
  clock.advance(1s);
  run(client.createConversation(appId, "c2"));
  run(client.pinConversation(appId, "c2", true));

  // A build of c1 runs. The server cancels it, and the session controller has not polled
  // since: it still builds, but no conversation is active any more.
  builder->enqueue({.runningFor = 600s});
  loop.spawn(session.edit("색을 바꿔 주세요", "c1"));
  ASSERT_TRUE(runUntil([&] {
    return cloud->requests("customerWorkspace/buildStatus") >= 1 && sleeps.earliestSleeper().has_value();
  }));
  run(client.call("customerWorkspace", "cancelBuild", Json{{"jobId", builder->started().back().jobId}}));
  ASSERT_TRUE(session.isEditing(appId));

  auto preferring = binding();
  auto* controller = preferring->update(session, appId);
  settle(*controller);
  ASSERT_EQ(controller->conversations().size(), 2u);
  EXPECT_EQ(controller->conversations().front().id, "c2");
  EXPECT_FALSE(controller->conversations().back().active);
  EXPECT_EQ(controller->selectedId(), "c1");

  // Once the build is over its conversation is no longer preferred.
  ASSERT_TRUE(drive([&] { return !session.building(); }));
  ASSERT_EQ(session.buildConversationId(), "c1");
  auto plain = binding();
  auto* later = plain->update(session, appId);
  settle(*later);
  EXPECT_EQ(later->selectedId(), "c2");
}

TEST_F(ConversationsBinding, TeardownBeforeTheScheduledRefreshSkipsItAndNoAppIdYieldsNone) {
  auto& session = sessionWithApp(newClient());
  EXPECT_EQ(binding()->update(session, std::nullopt), nullptr);

  const std::pair<const char*, std::function<void(std::unique_ptr<UseCustomerConversations>&)>> teardowns[] = {
      {"no app id", [&](auto& bound) { EXPECT_EQ(bound->update(session, std::nullopt), nullptr); }},
      {"dispose", [](auto& bound) { bound->dispose(); }},
      {"destroyed", [](auto& bound) { bound.reset(); }},
  };
  for (const auto& [name, tearDown] : teardowns) {
    SCOPED_TRACE(name);
    auto bound = binding();
    ASSERT_NE(bound->update(session, appId), nullptr);
    tearDown(bound);
    if (bound) {
      EXPECT_EQ(bound->controller(), nullptr);
    }
    EXPECT_FALSE(session.hasListeners());
    runFor(50ms);
    EXPECT_EQ(lists(), 0);
  }
  EXPECT_EQ(rebuilds, 0);
}

}  // namespace
}  // namespace tarvik::testing
