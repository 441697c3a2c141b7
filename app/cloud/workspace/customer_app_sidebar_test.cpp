#include "app/cloud/workspace/customer_app_sidebar.hpp"

#include "app/cloud/workspace/customer_text.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "app/views/tarvik_navigation_item.hpp"

#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvik {
namespace customer_app_sidebar_test {

using engine::Size;
using engine::WidgetTester;
namespace find = engine::find;

TEST(CustomerAppSidebar, AvatarTakesTheFirstGraphemeOrAppForNoName) {
  const struct {
    const char* name;
    const char* letter;
  } cases[] = {{"", "앱"}, {"민아네 카페", "민"}, {"👩‍🍳 키친", "👩‍🍳"}, {"cafe", "c"}};
  for (const auto& c : cases) EXPECT_EQ(CustomerAppSidebar::avatarLetter(c.name), c.letter) << c.name;
}

TEST(CustomerAppSidebar, BackNeverSelectedAndTheListGetsItsArgumentsUnchanged) {
  views::registerTarvikIcons();
  const Size window{300, 520};
  WidgetTester tester(window);
  int back = 0;
  std::optional<CustomerConversationListArgs> seen;
  CustomerConversationListArgs list;
  CustomerConversation conversation;
  conversation.id = "c1";
  conversation.title = "메뉴 바꾸기";
  list.conversations = {conversation};
  list.selectedConversationId = "c1";
  list.pinnedIds = {"c1"};
  auto sidebar = [&](std::string name, bool withList) {
    CustomerAppSidebar::Props props{.appName = std::move(name), .onBack = [&] { ++back; }, .list = list};
    if (withList) {
      props.listBuilder = [&](engine::BuildContext&, const CustomerConversationListArgs& args) -> engine::WidgetRef {
        seen = args;
        return engine::Center({.child = customerText("대화 목록")});
      };
    }
    return engine::Align({.alignment = engine::Alignment::topLeft(), .child = CustomerAppSidebar(std::move(props))});
  };

  tester.pumpWidget(views::look_test::lookRoot(sidebar("", true), 1.0, window));
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("앱")));
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->selectedConversationId, list.selectedConversationId);
  EXPECT_EQ(seen->pinnedIds, list.pinnedIds);
  EXPECT_EQ(seen->conversations, list.conversations);

  tester.pumpWidget(views::look_test::lookRoot(sidebar("민아네 동네 카페와 베이커리 주문 앱", false), 1.0, window));
  tester.pump();
  const auto& item = tester.widget<views::TarvikNavigationItem>(find::byType<views::TarvikNavigationItem>());
  EXPECT_FALSE(item.props.selected);
  tester.tap(find::byType<views::TarvikNavigationItem>());
  EXPECT_EQ(back, 1);
  EXPECT_EQ(tester.getSize(find::byType<CustomerAppSidebar>()).width, CustomerAppSidebar::kWidth);
  const auto result = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/customer_app_sidebar_dark.png");
  EXPECT_TRUE(result.matches) << result.message;
}

}  // namespace customer_app_sidebar_test
}  // namespace tarvik
