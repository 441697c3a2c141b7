#pragma once

#include "app/views/approval_gate.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::views {

/// The card that shows an agent's pending changes with the three decisions: allow (only
/// while the gate allows and there are lines), view changes and reject (always).
class TarvikChangeApprovalSummary final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    /// One line per pending change, as the caller formats it.
    std::vector<std::string> lines;
    TarvikApprovalGate gate;
    /// The caller's line-count summary of the changes.
    std::optional<std::string> stats;
    std::function<void()> onReview{};
    std::function<void()> onApprove{};
    std::function<void()> onReject{};
    engine::Key approveKey{};
    engine::Key reviewKey{};
    engine::Key rejectKey{};
    /// None: as wide as the content (inline in a conversation).
    std::optional<double> width;
  };
  explicit TarvikChangeApprovalSummary(Props p) : engine::StatelessWidget(p.key), props(std::move(p)) {}

  bool approveEnabled() const { return props.gate.canApprove() && !props.lines.empty(); }
  /// The line under the buttons, if any.
  std::optional<std::string> notice() const;

  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::views
