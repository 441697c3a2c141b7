// The create page and the history, conversations and delete dialogs against devcloud.

#include "app/customer/apps/remote/customer_remote_create.hpp"

#include "app/cloud/workspace/customer_field.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/customer/apps/remote/customer_remote_dialogs.hpp"
#include "app/customer/apps/remote/customer_remote_test_support.hpp"
#include "app/customer/apps/remote/customer_remote_workspace.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/widgets/widgets_binding.hpp"

namespace tarvik::remote_test {
namespace {

TEST(CustomerRemoteName, HoldsOneToSixtyUnitsOnceTrimmed) {
  std::string sixtyHangul;
  for (int i = 0; i < 60; ++i) sixtyHangul += "가";
  const struct {
    std::string name;
    bool valid;
  } cases[] = {
      {"", false},
      {"   \t ", false},
      {"동네 빵집", true},
      {std::string(60, 'a'), true},
      {std::string(61, 'a'), false},
      {"  " + std::string(60, 'a') + "  ", true},
      {sixtyHangul, true},
      {sixtyHangul + "가", false},
      // An emoji is two UTF-16 code units.
      {std::string(59, 'a') + "😀", false},
  };
  for (const auto& c : cases) EXPECT_EQ(customerRemoteNameValid(c.name), c.valid) << c.name;
}

class RemoteCreate : public RemoteOverDevcloud {
 protected:
  /// The full-page workspace on the app view, as the hosts show it.
  void showApp(engine::Size size = {1100, 760}) {
    show(CustomerRemoteWorkspace({.controller = controller.get(), .enabled = true, .view = CustomerRemoteView::app}), size);
  }

  engine::TextEditingController& field(const engine::Finder& finder) {
    return *tester.widget<CustomerField>(finder).props.controller;
  }
  void type(const engine::Finder& finder, const std::string& text) {
    field(finder).setText(text);
    settle();
  }
  bool enabled(const std::string& key) { return tester.widget<CustomerButton>(byKey(key)).props.onPressed != nullptr; }

  /// Opens a dialog over the shown tree.
  void open(std::function<awaitable<void>(engine::BuildContext&)> dialog) {
    engine::Element& at = tester.element(byKey("customer.remote.editor"));
    tester.binding().spawn(dialog(at));
    settle();
  }

  /// Loads, opens `appId` and waits for its preview.
  void openReady(const std::string& appId) {
    run(controller->load());
    showApp();
    tester.binding().spawn(controller->open(appId));
    ASSERT_TRUE(until([&] { return controller->previewUrl().has_value(); }));
  }

  void sendAndFinish(const std::string& instruction) {
    ASSERT_TRUE(run(controller->send(instruction)));
    ASSERT_TRUE(until([&] { return !controller->turnActive() && !controller->busy(); }));
    settle();
  }
};

TEST_F(RemoteCreate, TheCreateButtonFollowsTheNameRule) {
  run(controller->load());
  controller->startCreate();
  showApp();
  ASSERT_TRUE(showsKey("customer.remote.create.page"));
  EXPECT_TRUE(shows("어떤 앱을 만들까요?"));
  const auto name = byKey("customer.remote.create.name");
  EXPECT_FALSE(enabled("customer.remote.create.submit")) << "empty at first";
  for (const auto& [text, valid] : {std::pair<std::string, bool>{"    ", false},
                                    {std::string(61, 'a'), false},
                                    {std::string(60, 'a'), true},
                                    {"   " + std::string(60, 'a') + "   ", true}}) {
    type(name, text);
    EXPECT_EQ(enabled("customer.remote.create.submit"), valid) << text.size();
  }
  type(name, "우리 동네 빵집");
  expectGolden("remote_create_form");
}

TEST_F(RemoteCreate, ACreationShowsItsStepsUntilTheAppOpens) {
  builder->setDefaultScript({.queuedFor = 3s, .runningFor = 3s});
  run(controller->load());
  controller->startCreate();
  showApp();
  type(byKey("customer.remote.create.name"), "  동네 빵집 ");
  tester.tap(byKey("customer.remote.create.submit"));
  ASSERT_TRUE(until([&] { return showsKey("customer.remote.create.steps"); }, 2));
  EXPECT_TRUE(shows("동네 빵집 앱을 만들고 있어요"));
  EXPECT_FALSE(showsKey("customer.remote.create.name"));

  const std::vector<std::vector<std::string>> rows = {{"0.now", "1.later", "2.later"},
                                                      {"0.done", "1.now", "2.later"},
                                                      {"0.done", "1.done", "2.now"}};
  for (const auto& states : rows) {
    EXPECT_TRUE(until([&] {
      for (const auto& s : states) {
        if (!showsKey("customer.remote.create.step." + s)) return false;
      }
      return true;
    })) << states[1];
    if (states[1] == "1.now") expectGolden("remote_create_steps");
  }

  // With the app built and its preview still to come, any notice offers a restart.
  ASSERT_EQ(controller->createStep(), 2);
  run(controller->create(""));
  settle();
  ASSERT_TRUE(controller->notice());
  EXPECT_FALSE(controller->notice()->offersRestart);
  EXPECT_TRUE(shows("다시 켜기"));
  expectGolden("remote_create_restart");

  ASSERT_TRUE(until([&] { return showsKey("customer.remote.editor"); }));
  EXPECT_FALSE(showsKey("customer.remote.create.page"));
  ASSERT_TRUE(controller->project());
  EXPECT_EQ(controller->project()->name, "동네 빵집");
}

TEST_F(RemoteCreate, HistoryShowsSavedPointsAndRevertsToAnEarlierOne) {
  const std::string app = builtApp("예약 앱");
  openReady(app);

  // Only the head: "지금" and nothing to revert to.
  open([&](engine::BuildContext& at) { return showCustomerRemoteHistory(at, *controller); });
  ASSERT_TRUE(until([&] { return !controller->savedPoints().empty(); }, 3));
  ASSERT_EQ(controller->savedPoints().size(), 1u);
  EXPECT_TRUE(shows("처음 만든 앱"));
  EXPECT_TRUE(shows("지금"));
  EXPECT_FALSE(shows("이 시점으로 되돌리기"));
  tester.tap(find::text("닫기"));
  settle();
  EXPECT_FALSE(showsKey("customer.remote.history"));

  sendAndFinish("첫 화면에 공지 카드를 넣어 주세요");
  // The header's command opens it too.
  tester.tap(byKey("customer.remote.command.history"));
  settle();
  ASSERT_TRUE(until([&] { return controller->savedPoints().size() == 2; }, 3));
  const std::vector<CustomerRemoteTurn> points = controller->savedPoints();
  EXPECT_TRUE(showsKey("customer.remote.point." + points[0].id));
  EXPECT_TRUE(showsKey("customer.remote.point." + points[1].id));
  EXPECT_TRUE(shows("첫 화면에 공지 카드를 넣어 주세요"));
  expectGolden("remote_history");

  tester.tap(find::text("이 시점으로 되돌리기"));
  ASSERT_TRUE(until([&] { return !showsKey("customer.remote.history"); }, 5));
  ASSERT_TRUE(controller->turn());
  EXPECT_EQ(controller->turn()->kind, "revert");
  ASSERT_TRUE(until([&] { return !controller->turnActive(); }, 5));
  const auto snapshot = run(client->remoteSnapshot());
  ASSERT_EQ(snapshot.projects.size(), 1u);
  EXPECT_EQ(snapshot.projects[0].headCommit, points[1].resultCommit);
}

TEST_F(RemoteCreate, AnEmptyHistoryShowsOnlyItsLine) {
  run(controller->load());
  show(engine::Builder({.builder = [](engine::BuildContext&) -> engine::WidgetRef {
    return engine::SizedBox({.key = engine::ValueKey(std::string("customer.remote.editor"))});
  }}));
  open([&](engine::BuildContext& at) { return showCustomerRemoteHistory(at, *controller); });
  EXPECT_TRUE(shows("변경 기록"));
  EXPECT_TRUE(shows("고친 내용이 여기에 쌓여요."));
  EXPECT_TRUE(shows("닫기"));
  EXPECT_FALSE(shows("이 시점으로 되돌리기"));
  expectGolden("remote_history_empty");
}

TEST_F(RemoteCreate, ConversationsSwitchTheThreadAndClose) {
  const std::string app = builtApp("예약 앱");
  openReady(app);
  open([&](engine::BuildContext& at) { return showCustomerRemoteConversations(at, *controller); });
  EXPECT_TRUE(shows("아직 대화가 없어요."));
  tester.tap(find::text("닫기"));
  settle();

  sendAndFinish("예약 버튼을 크게 해 주세요");
  const std::optional<std::string> first = controller->conversationId();
  ASSERT_TRUE(first);
  controller->newConversation();
  sendAndFinish("가격표를 넣어 주세요");
  ASSERT_EQ(controller->conversations().size(), 2u);
  ASSERT_NE(controller->conversationId(), first);

  open([&](engine::BuildContext& at) { return showCustomerRemoteConversations(at, *controller); });
  for (const auto& conversation : controller->conversations()) {
    const auto button = byKey("customer.remote.conversation." + conversation.id);
    ASSERT_TRUE(tester.exists(button));
    EXPECT_EQ(tester.widget<CustomerButton>(button).props.quiet, conversation.id != controller->conversationId());
  }
  expectGolden("remote_conversations");
  tester.tap(byKey("customer.remote.conversation." + *first));
  settle();
  EXPECT_EQ(controller->conversationId(), first);
  EXPECT_FALSE(showsKey("customer.remote.conversations"));
}

TEST_F(RemoteCreate, DeleteSendsTheNameAsTypedAndClosingClearsTheNotice) {
  builtApp("예약 앱");
  show(CustomerRemoteWorkspace({.controller = controller.get(), .enabled = true}));
  ASSERT_TRUE(until([&] { return showsKey("customer.remote.list"); }, 3));
  ASSERT_TRUE(controller->snapshot() && controller->snapshot()->projects.size() == 1);
  const std::string app = controller->snapshot()->projects[0].id;

  tester.tap(find::text("지우기"));
  settle();
  ASSERT_TRUE(showsKey("customer.remote.delete"));
  const auto nameField = find::byType<CustomerField>();
  for (const auto& [text, matches] : {std::pair<std::string, bool>{"", false},
                                      {"예약", false},
                                      {"예약  앱", false},
                                      {"예약 앱", true},
                                      {"예약 앱 ", true}}) {
    type(nameField, text);
    EXPECT_EQ(enabled("customer.remote.delete.confirm"), matches) << text;
  }

  // The trailing space goes to the service, which holds the user to what was typed.
  tester.tap(byKey("customer.remote.delete.confirm"));
  ASSERT_TRUE(until([&] { return controller->notice().has_value() && !controller->busy(); }, 3));
  ASSERT_EQ(relay->deleteNames, std::vector<std::string>{"예약 앱 "});
  EXPECT_TRUE(showsKey("customer.remote.delete")) << "a failed deletion keeps the dialog";
  EXPECT_EQ(field(nameField).text(), "예약 앱 ");
  expectGolden("remote_delete_refused");

  tester.tap(find::text("닫기"));
  settle();
  EXPECT_FALSE(showsKey("customer.remote.delete"));
  EXPECT_FALSE(controller->notice());

  tester.tap(find::text("지우기"));
  settle();
  type(nameField, "예약 앱");
  tester.tap(byKey("customer.remote.delete.confirm"));
  ASSERT_TRUE(until([&] { return !showsKey("customer.remote.delete"); }, 3));
  EXPECT_FALSE(showsKey("customer.remote.project." + app));
  EXPECT_TRUE(shows("아직 풀스택 앱이 없어요"));
}

}  // namespace
}  // namespace tarvik::remote_test
