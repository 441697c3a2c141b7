// The conversation list in the app sidebar driven by a conversations controller against
// devcloud on loopback, on the tester's loop and fake clock.

#include "app/customer/editor/customer_conversation_list.hpp"
#include "app/customer/editor/customer_conversation_rename_dialog.hpp"

#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/workspace/customer_app_sidebar.hpp"
#include "app/cloud/workspace/customer_devcloud_test_support.hpp"
#include "app/customer/controllers/customer_conversations_controller.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

namespace tarvik {
namespace customer_conversation_list_loopback_test {

using engine::Size;
using engine::WidgetTester;
namespace find = engine::find;

engine::Key keyOf(const std::string& name) { return engine::ValueKey(name); }

class SidebarOverDevcloud : public testing::CustomerDevcloudTest {
 protected:
  SidebarOverDevcloud() : CustomerDevcloudTest({700, 640}) {}

  void SetUp() override {
    ::setenv("TZ", "KST-9", 1);
    ::tzset();
    views::registerTarvikIcons();
    startDevcloud("tarvik-conversation-list");
    client = makeClient();
    ASSERT_TRUE(signInByEmail(*client, "owner@example.com"));
    const std::string projectId = run(client->startFromBase()).projects.at(0).id;
    conversations = std::make_unique<CustomerConversationsController>(*client, projectId);
  }

  void TearDown() override {
    tester.pumpWidget(engine::SizedBox({}));
    conversations->dispose();
    conversations.reset();
    run(client->dispose());
    stopDevcloud();
  }

  /// The sidebar as an editor builds it from the controller, in the product's app root.
  void show() {
    CustomerConversationsController* c = conversations.get();
    WidgetTester* t = &tester;
    auto sidebar = [c, t](engine::BuildContext& context) -> engine::WidgetRef {
      CustomerConversationListArgs args{.conversations = c->conversations(),
                                        .selectedConversationId = c->selectedId(),
                                        .now = std::chrono::time_point_cast<std::chrono::microseconds>(
                                            t->clock().wallNow())};
      for (const auto& conversation : c->conversations()) {
        if (conversation.pinned) args.pinnedIds.insert(conversation.id);
        if (conversation.active) args.busyIds.insert(conversation.id);
      }
      auto loop = &t->loop();
      args.onNewConversation = [c, loop] { loop->spawn([](CustomerConversationsController* cc) -> awaitable<void> {
                                             co_await cc->create();
                                           }(c)); };
      args.onSelectConversation = [c, loop](std::string id) { loop->spawn(c->select(std::move(id))); };
      args.onPin = [c, loop](std::string id) {
        bool pinned = false;
        for (const auto& conversation : c->conversations()) {
          if (conversation.id == id) pinned = conversation.pinned;
        }
        loop->spawn([](CustomerConversationsController* cc, std::string i, bool p) -> awaitable<void> {
          co_await cc->pin(std::move(i), p);
        }(c, std::move(id), !pinned));
      };
      args.onDelete = [c, loop](std::string id) {
        loop->spawn([](CustomerConversationsController* cc, std::string i) -> awaitable<void> {
          co_await cc->remove(std::move(i));
        }(c, std::move(id)));
      };
      engine::BuildContext* at = &context;
      args.onRename = [c, loop, at](std::string id) {
        std::string title;
        for (const auto& conversation : c->conversations()) {
          if (conversation.id == id) title = conversation.title;
        }
        loop->spawn([](CustomerConversationsController* cc, engine::BuildContext* where, std::string i,
                       std::string current) -> awaitable<void> {
          const auto renamed = co_await showCustomerConversationRenameDialog(*where, std::move(current));
          if (renamed) co_await cc->rename(std::move(i), *renamed);
        }(c, at, std::move(id), std::move(title)));
      };
      return CustomerAppSidebar({.appName = "민아네 카페",
                                 .list = std::move(args),
                                 .listBuilder = customerConversationListBuilder()});
    };
    tester.pumpWidget(kit::KuvoApp(
        {.home = engine::Align({.alignment = engine::Alignment::topLeft(),
                                .child = engine::SizedBox(
                                    {.height = 600,
                                     .child = engine::ListenableBuilder(
                                         {.listenable = c,
                                          .builder = [sidebar](engine::BuildContext& context, const engine::WidgetRef&) {
                                            return sidebar(context);
                                          }})})}),
         .theme = views::TarvikTheme::dark(),
         .darkTheme = views::TarvikTheme::dark(),
         .themeMode = CoreThemeMode::dark}));
    tester.pumpAndSettle();
  }

  bool until(const std::function<bool()>& done) {
    const bool reached = tester.runAsync([&] { return done() && !conversations->busy(); },
                                          std::chrono::seconds(5));
    tester.pumpAndSettle();
    return reached;
  }

  void openMenu(const std::string& id) {
    tester.hover(tester.getCenter(find::byKey(keyOf("editor.conversation." + id))));
    tester.pumpAndSettle();
    tester.tap(find::byKey(keyOf("editor.conversation.menu." + id)));
    tester.pumpAndSettle();
  }

  const CustomerConversation* conversation(const std::string& id) {
    for (const auto& c : conversations->conversations()) {
      if (c.id == id) return &c;
    }
    return nullptr;
  }

  std::unique_ptr<CustomerServerService> client;
  std::unique_ptr<CustomerConversationsController> conversations;
};

TEST_F(SidebarOverDevcloud, RowsSelectPinRenameAndDeleteThroughTheController) {
  show();
  tester.loop().spawn(conversations->refresh());
  ASSERT_TRUE(until([&] { return !conversations->loading(); }));
  tester.tap(find::byKey(keyOf("editor.conversation.new")));
  ASSERT_TRUE(until([&] { return conversations->conversations().size() == 1; }));
  const std::string first = conversations->conversations().at(0).id;
  tester.tap(find::byKey(keyOf("editor.conversation.new")));
  ASSERT_TRUE(until([&] { return conversations->conversations().size() == 2; }));
  std::string second;
  for (const auto& c : conversations->conversations()) {
    if (c.id != first) second = c.id;
  }
  EXPECT_EQ(conversations->selectedId(), second);
  EXPECT_TRUE(tester.exists(find::text("오늘")));

  tester.tap(find::byKey(keyOf("editor.conversation." + first)));
  ASSERT_TRUE(until([&] { return conversations->selected() && conversations->selected()->id == first; }));

  openMenu(first);
  tester.tap(find::text("고정"));
  ASSERT_TRUE(until([&] { return conversation(first) && conversation(first)->pinned; }));
  EXPECT_TRUE(tester.exists(find::text("고정됨")));

  openMenu(first);
  tester.tap(find::text("이름 바꾸기"));
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.exists(find::text("대화 이름 바꾸기")));
  tester.enterText(find::byKey(keyOf("editor.conversation.rename-field")), "  메뉴판 사진 바꾸기 ");
  tester.tap(find::text("저장"));
  ASSERT_TRUE(until([&] { return conversation(first) && conversation(first)->title == "메뉴판 사진 바꾸기"; }));
  EXPECT_FALSE(tester.exists(find::text("대화 이름 바꾸기")));
  EXPECT_TRUE(tester.exists(find::text("메뉴판 사진 바꾸기")));

  openMenu(second);
  tester.tap(find::text("삭제"));
  ASSERT_TRUE(until([&] { return conversations->conversations().size() == 1; }));
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("editor.conversation." + second))));
  EXPECT_EQ(conversations->selectedId(), first);
}

}  // namespace customer_conversation_list_loopback_test
}  // namespace tarvik
