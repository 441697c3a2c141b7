#include "app/views/approval_summary.hpp"

#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_look_test_support.hpp"

#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvik::views {
namespace approval_summary_test {

using engine::ValueKey;
namespace find = engine::find;

const std::vector<std::string> kLines = {"M lib/main.dart  +12 −3", "A lib/pages/order_page.dart  +88",
                                         "D lib/legacy/cart_widget_that_is_no_longer_used_anywhere.dart  −140"};

TarvikChangeApprovalSummary summary(std::vector<std::string> lines, TarvikApprovalGate gate, int* approved = nullptr,
                                    int* reviewed = nullptr, int* rejected = nullptr) {
  return TarvikChangeApprovalSummary({.lines = std::move(lines),
                                      .gate = gate,
                                      .stats = "+100 −143",
                                      .onReview = [reviewed] { if (reviewed) ++*reviewed; },
                                      .onApprove = [approved] { if (approved) ++*approved; },
                                      .onReject = [rejected] { if (rejected) ++*rejected; },
                                      .approveKey = ValueKey("approve"),
                                      .reviewKey = ValueKey("review"),
                                      .rejectKey = ValueKey("reject"),
                                      .width = 320});
}

TEST(TarvikChangeApprovalSummary, AllowFollowsTheGateAndTheLines) {
  const std::string noChanges = "승인할 변경이 없습니다 — 승인 대기 상태와 맞지 않습니다.";
  const std::string openAll = "승인 대상 변경 전체를 열어야 승인할 수 있습니다.";
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    TarvikApprovalGate gate;
    bool approveEnabled;
    std::optional<std::string> notice;
  };
  const std::vector<Case> cases = {
      {"blocked until every change is opened", kLines, {.allOpened = false, .pendingCount = 3}, false, openAll},
      {"allowed", kLines, {.allOpened = true, .pendingCount = 3}, true, std::nullopt},
      {"no lines disable allow even when the gate allows", {}, {.allOpened = true, .pendingCount = 3}, false, noChanges},
      {"no pending changes", kLines, {.allOpened = true, .pendingCount = 0}, false, noChanges},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int approved = 0, reviewed = 0, rejected = 0;
    engine::WidgetTester t({400, 300});
    t.pumpWidget(look_test::lookPage(summary(c.lines, c.gate, &approved, &reviewed, &rejected), 1.0, {400, 300}));
    EXPECT_EQ(static_cast<bool>(t.widget<TarvikButton>(find::byKey(ValueKey("approve"))).props.onPressed),
              c.approveEnabled);
    if (c.notice) {
      EXPECT_TRUE(t.exists(find::text(*c.notice)));
    } else {
      EXPECT_FALSE(t.exists(find::text(openAll)));
      EXPECT_FALSE(t.exists(find::text(noChanges)));
    }
    // Reject and review answer whatever the gate says; allow only when enabled.
    for (const char* key : {"approve", "review", "reject"}) {
      t.tap(find::byKey(ValueKey(key)));
      t.pump();
    }
    EXPECT_EQ(approved, c.approveEnabled ? 1 : 0);
    EXPECT_EQ(reviewed, 1);
    EXPECT_EQ(rejected, 1);
  }
}

TEST(TarvikChangeApprovalSummaryGoldens, BlockedAllowedEmpty) {
  for (const double scale : look_test::kTextScales) {
    SCOPED_TRACE(scale);
    engine::WidgetTester t({380, scale > 1 ? 660.0 : 560.0});
    t.pumpWidget(look_test::lookPage(
        engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                        .crossAxisAlignment = engine::CrossAxisAlignment::start,
                        .spacing = 16,
                        .children = {summary(kLines, {.allOpened = false, .pendingCount = 3}),
                                     summary(kLines, {.allOpened = true, .pendingCount = 3}),
                                     summary({}, {.allOpened = true, .pendingCount = 0})}}),
        scale, {380, scale > 1 ? 660.0 : 560.0}));
    t.pumpAndSettle();
    look_test::expectLookGolden(t, "approval_summary", scale);
  }
}

}  // namespace approval_summary_test
}  // namespace tarvik::views
