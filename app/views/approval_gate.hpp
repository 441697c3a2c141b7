#pragma once

#include <optional>
#include <string>

namespace tarvik::views {

/// Whether the user may approve the pending changes of an agent: only when there is at
/// least one and every one of them was opened for review.
struct TarvikApprovalGate {
  bool allOpened = false;
  int pendingCount = 0;

  bool isEmpty() const { return pendingCount < 1; }
  bool canApprove() const { return allOpened && pendingCount > 0; }
  /// Why approval is blocked, for the user; none when it is not.
  std::optional<std::string> blockedReason() const;

  bool operator==(const TarvikApprovalGate&) const = default;
};

/// The notice for a gate or a card without pending changes.
inline constexpr const char* kTarvikApprovalNothingPending = "승인할 변경이 없습니다 — 승인 대기 상태와 맞지 않습니다.";

}  // namespace tarvik::views
