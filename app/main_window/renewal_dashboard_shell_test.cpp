// The window's own pages placed by the window itself: dashboard, task board and task panel
// built by their page builders, driven through the window's state and operations.

#include "app/main_window/renewal_board_page.hpp"
#include "app/main_window/renewal_dashboard.hpp"
#include "app/main_window/renewal_shell_test_support.hpp"
#include "app/main_window/renewal_task_panel.hpp"

#include "app/design/components/form/text_field.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "platform/async/awaitable.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace renewal_pages_in_shell_test {

namespace find = engine::find;

struct PagesHarness : renewal_test::ShellHarness {
  PagesHarness() {
    props.dashboardPageBuilder = renewalDashboardPageBuilder();
    props.boardPageBuilder = renewalBoardPageBuilder();
    props.taskPanelBuilder = renewalTaskPanelBuilder();
  }
  bool shows(const std::string& text) { return tester.exists(find::text(text)); }
};

TEST(RenewalPagesInShell, TheBoardKeepsItsSearchAndListSwitchInTheWindow) {
  PagesHarness h;
  h.show();
  ASSERT_TRUE(h.shows("오늘 확인할 일이 2건 있어요"));  // "검토 대기" and "실패"
  EXPECT_TRUE(h.has("renewal.tasks.panel"));         // a wide window docks the panel

  h.tap("renewal.dashboard.board");
  ASSERT_TRUE(h.has("renewal.board.search"));
  h.tap("renewal.board.view-toggle");
  EXPECT_TRUE(h.has("renewal.board.grouped-list"));
  h.tester.enterText(find::byKey(renewal_test::keyOf("renewal.board.search")), "결제");
  h.settle();
  EXPECT_TRUE(h.shows("1개 세션"));

  // Away and back: the window kept the search text and the list switch.
  h.tap("renewal.nav.home");
  h.tap("renewal.nav.board");
  EXPECT_TRUE(h.has("renewal.board.grouped-list"));
  const auto& field = h.tester.widget<kit::TextField>(find::byKey(renewal_test::keyOf("renewal.board.search")));
  ASSERT_NE(field.props.controller, nullptr);
  EXPECT_EQ(field.props.controller->text(), "결제");
  EXPECT_TRUE(h.shows("1개 세션"));

  // The panel's board button leads to the board; its close button folds the panel.
  h.tap("renewal.nav.home");
  h.tap("renewal.tasks.board");
  EXPECT_TRUE(h.has("renewal.board.search"));
  h.tap("renewal.tasks.close");
  EXPECT_FALSE(h.has("renewal.tasks.panel"));
}

awaitable<bool> chatChosen() { co_return true; }
awaitable<bool> folderOpened() { co_return false; }

TEST(RenewalPagesInShell, AddingAFolderShowsTheNewAppPageOnlyWhenChatWasChosen) {
  PagesHarness h;
  h.props.onAddProject = [] { return folderOpened(); };
  h.show();
  h.tap("renewal.dashboard.addFolder");
  h.tester.runAsync([] { return false; }, std::chrono::milliseconds(50));
  h.settle();
  EXPECT_EQ(h.created["새 앱"], 0);

  h.props.onAddProject = [] { return chatChosen(); };
  h.refresh();
  h.tap("renewal.dashboard.addFolder");
  h.tester.runAsync([&] { return h.created["새 앱"] > 0; }, std::chrono::milliseconds(2000));
  h.settle();
  EXPECT_EQ(h.created["새 앱"], 1);
}

}  // namespace renewal_pages_in_shell_test
}  // namespace tarvik
