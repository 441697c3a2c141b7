#include "app/views/approval_gate.hpp"

namespace tarvik::views {

std::optional<std::string> TarvikApprovalGate::blockedReason() const {
  if (pendingCount < 1) return kTarvikApprovalNothingPending;
  if (allOpened) return std::nullopt;
  return "승인 대상 변경 전체를 열어야 승인할 수 있습니다.";
}

}  // namespace tarvik::views
