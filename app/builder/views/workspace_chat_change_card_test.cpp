#include "app/builder/views/workspace_chat_change_card.hpp"

#include "app/design/components/display/badge.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "engine/animation/reduced_motion.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using engine::find::byKey;
using engine::find::text;

engine::Key cardTestKey(const std::string& suffix) { return engine::ValueKey("tarvik.workspace_chat.change." + suffix); }

const WorkspaceEdit kCardEdit{.directory = "/p",
                              .before = {{"lib/main.dart", "old"}},
                              .after = {{"lib/main.dart", "new"}, {"lib/settings.dart", "added"}},
                              .reply = "done"};

TEST(WorkspaceChatChangeCard, ListsModifiedThenAddedInWriteOrder) {
  EXPECT_EQ(WorkspaceChatChangeCard::fileLines(kCardEdit), "M  lib/main.dart\nA  lib/settings.dart");
}

class ChangeCardTest : public ::testing::Test {
 protected:
  ChangeCardTest() {
    views::registerTarvikIcons();
    registerBuilderIcons();
  }
  void show(WorkspaceChatChangeCard::Props props) {
    tester.pumpWidget(views::look_test::lookPage(engine::SizedBox({.width = 480, .child = WorkspaceChatChangeCard(props)}),
                                                 1.0, {512, 150}));
    tester.pumpAndSettle();
  }
  engine::WidgetTester tester{{512, 150}};
  engine::ReducedMotion::Scope motion{true};
};

TEST_F(ChangeCardTest, AppliedAndUndoneLooks) {
  int toggles = 0;
  show({.edit = kCardEdit, .canToggle = true, .onToggle = [&] { ++toggles; }});
  EXPECT_TRUE(tester.exists(text("파일에 반영됨")));
  EXPECT_TRUE(tester.widget<kit::Badge>(byKey(cardTestKey("badge"))).props.showDot);
  views::look_test::expectLookGolden(tester, "change_card_applied", 1.0);
  tester.tap(byKey(cardTestKey("toggle")));
  EXPECT_EQ(toggles, 1);

  show({.edit = kCardEdit, .undone = true, .canToggle = true});
  EXPECT_TRUE(tester.exists(text("이 변경을 되돌렸어요")));
  EXPECT_TRUE(tester.exists(text("다시 적용")));
  EXPECT_FALSE(tester.widget<kit::Badge>(byKey(cardTestKey("badge"))).props.showDot);
  EXPECT_FALSE(static_cast<bool>(tester.widget<views::TarvikButton>(byKey(cardTestKey("toggle"))).props.onPressed))
      << "no action while a request runs: disabled";
  views::look_test::expectLookGolden(tester, "change_card_undone", 1.0);

  show({.edit = kCardEdit});
  EXPECT_FALSE(tester.exists(byKey(cardTestKey("toggle"))));
}

}  // namespace
}  // namespace tarvik
