#pragma once

#include "engine/widgets/framework.hpp"

#include <string>

namespace tarvik::views {

/// How many tasks run, wait for an approval, or ended in an error.
struct TarvikTaskCounts {
  int running = 0;
  int awaitingApproval = 0;
  int errors = 0;

  bool operator==(const TarvikTaskCounts&) const = default;
};

/// The bar along the bottom of the workbench: the open folder's name (its tooltip holds
/// the details), the task counts, and the workbench's cells at the end. One line that
/// scrolls sideways when the window is too narrow for it, rather than clipping the cells.
class TarvikStatusBar final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    /// The open folder's name, or "tarvik" without one.
    std::string leading{};
    TarvikTaskCounts counts{};
    int lockCount = 0;
    /// The language-server, notice and save-state cells and the like, at the end.
    engine::WidgetList cells{};
  };
  explicit TarvikStatusBar(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  /// "실행 중 1 · 승인 대기 2 · 오류 3".
  static std::string countsText(const TarvikTaskCounts& counts);
  /// The tooltip over the folder name: the name, the lock count and the revert policy.
  static std::string details(const std::string& leading, int lockCount);

  static constexpr double kHeight = 28;
  static constexpr double kLeadingMaxWidth = 180;

  Props props;
};

}  // namespace tarvik::views
