#include "app/views/approval_gate.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarvik::views {
namespace approval_gate_test {

TEST(TarvikApprovalGate, ApprovesOnlyWithPendingChangesAllOpened) {
  const std::string noChanges = "승인할 변경이 없습니다 — 승인 대기 상태와 맞지 않습니다.";
  const std::string openAll = "승인 대상 변경 전체를 열어야 승인할 수 있습니다.";
  struct Case {
    bool allOpened;
    int pendingCount;
    bool canApprove;
    bool isEmpty;
    std::optional<std::string> reason;
  };
  for (const Case& c : {Case{true, 0, false, true, noChanges}, Case{false, 0, false, true, noChanges},
                        Case{true, -1, false, true, noChanges}, Case{false, 2, false, false, openAll},
                        Case{true, 1, true, false, std::nullopt}, Case{true, 5, true, false, std::nullopt}}) {
    SCOPED_TRACE(testing::Message() << "allOpened " << c.allOpened << ", pending " << c.pendingCount);
    const TarvikApprovalGate gate{.allOpened = c.allOpened, .pendingCount = c.pendingCount};
    EXPECT_EQ(gate.canApprove(), c.canApprove);
    EXPECT_EQ(gate.isEmpty(), c.isEmpty);
    EXPECT_EQ(gate.blockedReason(), c.reason);
  }
}

}  // namespace approval_gate_test
}  // namespace tarvik::views
