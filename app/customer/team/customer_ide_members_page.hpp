#pragma once

#include "app/contracts/wire/iso_time.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>
#include <string>

namespace tarvik {

class CustomerIdeMembersController;
class CustomerIdeWorkspaceController;

/// How long ago `at` was, in whole units: "지금", minutes, hours, "어제" for exactly one
/// day, then days; "접속 기록 없음" without a time.
std::string customerIdeLastSeen(const std::optional<Microseconds>& at, Microseconds now);

/// The members page of the open team workspace, for its admin only: a members controller
/// is made per user and workspace, and dropped with them.
class CustomerIdeMembersWorkspacePage final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Must outlive the view.
    CustomerIdeWorkspaceController* workspaces = nullptr;
  };
  explicit CustomerIdeMembersWorkspacePage(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// Members with their roles and switches beside the chosen member's permissions, pending
/// invitations, and customer accounts; loads the snapshot once when first shown.
class CustomerIdeMembersPage final : public engine::StatefulWidget {
 public:
  /// From this body width the inspector stands beside the roster.
  static constexpr double kSideBySideWidth = 1000;
  struct Props {
    engine::Key key{};
    CustomerIdeMembersController* controller = nullptr;
  };
  explicit CustomerIdeMembersPage(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
