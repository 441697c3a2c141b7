// Terminals in the bottom pane.

#include "app/shell/tarvik_workbench.hpp"

#include "app/shell/testing/workbench_fixture.hpp"

namespace tarvik {
namespace tarvik_workbench_test {

using namespace std::chrono_literals;
using engine::find::byKey;

TEST_F(TarvikWorkbenchTest, ANewTerminalShowsAHiddenBottomPane) {
  engine::ReducedMotion::Scope motion(true);
  openFolder();
  state().layout().setBottomTab(BottomPaneTab::problems);
  state().layout().hideBottomPane();
  t->pumpAndSettle();
  ASSERT_FALSE(t->exists(byKey(k("tarvik.bottom_pane.close"))));
  state().commands().find("terminal.new")->invokeAllowed();
  t->pumpAndSettle();
  EXPECT_TRUE(t->exists(byKey(k("tarvik.bottom_pane.close"))));
  EXPECT_EQ(state().layout().bottomTab(), BottomPaneTab::terminal);
  ASSERT_TRUE(settleUntil([&] { return state().services().terminals()->runningNames().size() == 1; }));
}

TEST_F(TarvikWorkbenchTest, TheFirstCommandTypedIntoANewTerminalReachesItsShell) {
  engine::ReducedMotion::Scope motion(true);
  openFolder();
  state().commands().find("terminal.new")->invokeAllowed();
  // Typed at once, before the shell is up: nothing is lost and nothing goes elsewhere.
  t->pump();
  t->pump();
  t->typeText("echo made > typed.txt");
  t->sendKeyEvent(engine::LogicalKeyboardKey::enter);
  ASSERT_TRUE(settleUntil([&] { return std::filesystem::exists(root / "typed.txt"); })) << "the command was lost";
  EXPECT_EQ(get("typed.txt"), "made\n");
}

}  // namespace tarvik_workbench_test
}  // namespace tarvik
