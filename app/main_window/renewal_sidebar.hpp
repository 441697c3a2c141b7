#pragma once

#include "app/main_window/renewal_navigation.hpp"
#include "app/main_window/renewal_session.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// The main window's left column outside the workbench: every destination under its
/// section headings with the current one marked, the count of sessions waiting for the
/// user, the settings entry, the way back to the workspace, and at the bottom the company
/// budget card or a panel about the selected project. It holds no state; its width is the
/// frame's.
class RenewalSidebar final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    RenewalDestination destination = RenewalDestination::home;
    bool compact = false;
    /// Not owned; read during the build.
    const std::vector<RenewalSession>* sessions = nullptr;
    int projectCount = 0;
    std::optional<std::string> folder{};
    engine::WidgetRef usageCard{};
    std::function<void(RenewalDestination)> onGo{};
    std::function<void()> onSettings{};
    std::function<void()> onReturnFromAccount{};
  };
  explicit RenewalSidebar(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  /// The destinations that have a row of their own, in order.
  static std::vector<RenewalDestination> rows();
  /// The sessions in the first board column: those waiting for the user.
  static int waitingCount(const std::vector<RenewalSession>& sessions);
  Props props;
};

}  // namespace tarvik
