#include "app/agent/views/managed_file_review_page.hpp"

#include "app/agent/views/managed_review_test_support.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/overlays/overlay.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using engine::find::byKey;
using engine::find::text;
using engine::find::textContaining;

engine::Key reviewTestKey(const std::string& suffix) { return engine::ValueKey("managed.review." + suffix); }

class ReviewPageTest : public ::testing::Test {
 protected:
  ReviewPageTest() { views::registerTarvikIcons(); }
  ~ReviewPageTest() override { tester.pumpWidget(engine::SizedBox({})); }

  void show(double width = 900, double height = 560, bool withReturn = false) {
    tester.host().setSize({width, height}, 1.0);
    // The rows' tooltips need an overlay; the entry stays, so the page keeps its state.
    if (!entry) entry = std::make_shared<engine::OverlayEntry>([this](engine::BuildContext&) { return page; });
    page = (ManagedFileReviewPage({.bridge = bridge.bridge.get(),
                               .sessionId = "S",
                               .title = "예약 화면 고치기",
                               .onPresented = [this](const std::set<std::string>& ids) { presented.push_back(ids); },
                               .onReturn = withReturn ? std::function<void()>([this] { ++returns; }) : nullptr}));
    entry->markNeedsBuild();
    tester.pumpWidget(views::look_test::lookRoot(engine::Overlay({.initialEntries = {entry}}), 1.0, {width, height}));
    tester.pumpAndSettle();
  }
  bool enabled(const std::string& key) {
    return static_cast<bool>(tester.widget<views::TarvikButton>(byKey(reviewTestKey(key))).props.onPressed);
  }
  std::vector<std::string> sessionIds() {
    std::vector<std::string> ids;
    for (const auto& p : bridge.bridge->proposals()) {
      if (p.context.sessionId == "S") ids.push_back(p.id);
    }
    return ids;
  }

  engine::WidgetTester tester{{900, 560}};
  engine::ReducedMotion::Scope motion{true};
  testing::ReviewBridgeFixture bridge{tester, ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  std::vector<std::set<std::string>> presented;
  int returns = 0;
  engine::WidgetRef page;
  engine::OverlayEntryRef entry;
};

TEST_F(ReviewPageTest, ASessionWithoutProposalsAndOthersHidden) {
  bridge.propose(WriteFileOperation{"lib/other.dart", "x\n"}, bridge.context("OTHER"));
  show();
  EXPECT_TRUE(tester.exists(text("예약 화면 고치기 · 파일 변경 0건")));
  EXPECT_TRUE(tester.exists(text("파일 0 · +0 −0")));
  EXPECT_TRUE(tester.exists(text("검토할 파일 변경이 없어요.")));
  EXPECT_FALSE(tester.exists(textContaining("other.dart")));
  EXPECT_FALSE(enabled("approve-all"));
  EXPECT_FALSE(enabled("reject-all"));
  EXPECT_FALSE(tester.exists(byKey(reviewTestKey("return"))));
  views::look_test::expectLookGolden(tester, "review_page_empty", 1.0);
}

TEST_F(ReviewPageTest, AllowAllPassesOverASettledRequestAndReportsTheShownSetOnce) {
  bridge.propose(WriteFileOperation{"lib/main.dart", "void main() {\n  runApp(const BookingApp());\n}\n"},
                 bridge.context());
  bridge.propose(WriteFileOperation{"lib/booking.dart", "class Booking {}\n"}, bridge.context());
  auto stopped = bridge.propose(DeleteFileOperation{"lib/logo.png"}, bridge.context());
  show(900, 560, true);
  EXPECT_TRUE(tester.exists(text("예약 화면 고치기 · 파일 변경 3건")));
  EXPECT_TRUE(tester.exists(text("● 승인 필요")));
  ASSERT_EQ(presented.size(), 1u);
  EXPECT_EQ(presented[0].size(), 3u);
  EXPECT_TRUE(tester.exists(text("+0 −0"))) << "a binary change counts no lines";
  views::look_test::expectLookGolden(tester, "review_page_wide", 1.0);

  show(900, 560, true);
  EXPECT_EQ(presented.size(), 1u) << "the same set is not reported again";

  // The agent's session gave up on the third request meanwhile.
  stopped->fail(AgentRequestError(AgentRequestErrorCode::refused, "stopped"));
  tester.tap(byKey(reviewTestKey("approve-all")));
  bridge.settle([&] {
    int applied = 0;
    for (const auto& p : bridge.bridge->proposals()) applied += p.phase == ManagedEditPhase::applied;
    return applied == 2;
  });
  tester.pumpAndSettle();
  EXPECT_EQ(bridge.read("lib/booking.dart"), "class Booking {}\n");
  EXPECT_TRUE(std::filesystem::exists(bridge.root / "lib/logo.png")) << "passed over";
  EXPECT_FALSE(enabled("approve-file")) << "the shown one was applied";
  EXPECT_EQ(tester.findAll(text("적용됨")).size(), 3u) << "two rows and the detail of the shown one";
  tester.tap(byKey(reviewTestKey("return")));
  EXPECT_EQ(returns, 1);
}

TEST_F(ReviewPageTest, ResizingKeepsTheSelectionAndMovesTheParts) {
  bridge.propose(WriteFileOperation{"lib/main.dart", "void main() {}\n"}, bridge.context());
  bridge.propose(WriteFileOperation{"lib/booking.dart", "class Booking {}\n"}, bridge.context());
  show();
  const auto second = sessionIds().at(1);
  tester.tap(byKey(reviewTestKey("file." + second)));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(text("lib/booking.dart")));
  for (double width : {720.0, 680.0, 600.0}) {
    show(width);
    EXPECT_TRUE(tester.exists(text("lib/booking.dart"))) << width;
    const auto actions = tester.getRect(byKey(reviewTestKey("approve-all")));
    const auto heading = tester.getRect(text("예약 화면 고치기 · 파일 변경 2건"));
    EXPECT_EQ(actions.top > heading.bottom, width < 700) << width;
    const auto row = tester.getRect(byKey(reviewTestKey("file." + second)));
    const auto detail = tester.getRect(byKey(reviewTestKey("approve-file")));
    EXPECT_EQ(detail.top > row.bottom, width < 640) << width;
    views::look_test::expectLookGolden(tester, "review_page_" + std::to_string(static_cast<int>(width)), 1.0);
  }
  EXPECT_EQ(presented.size(), 1u);
}

TEST_F(ReviewPageTest, AFailureShowsItsMessageInPlaceOfTheLabel) {
  bridge.changeBeforeApply = true;
  bridge.propose(WriteFileOperation{"lib/main.dart", "void main() {}\n"}, bridge.context());
  show();
  tester.tap(byKey(reviewTestKey("approve-file")));
  bridge.settle([&] { return bridge.bridge->proposals().at(0).phase == ManagedEditPhase::failed; });
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.exists(byKey(reviewTestKey("error"))));
  EXPECT_FALSE(tester.exists(text("● 승인 필요")));
  EXPECT_FALSE(enabled("approve-all"));
  EXPECT_FALSE(enabled("reject-all"));
  EXPECT_EQ(tester.findAll(text("적용 안 됨")).size(), 1u) << "only the row shows the label";
  views::look_test::expectLookGolden(tester, "review_page_failed", 1.0);
}

}  // namespace
}  // namespace tarvik
