#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::views {

/// The "계정" page of the settings screen: who is signed in, what the role may do, and
/// sign-out.
class TarvikAdminAccountSection final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string displayName{};
    std::string email{};
    /// Where the identity was confirmed.
    std::string identityNote{};
    std::string roleTitle{};
    std::string roleBadge{};
    /// One line per area of the product the role may use, in order.
    std::vector<std::string> capabilities{};
    /// What local work rests on (an account confirmed by the server, or one restored
    /// offline): shown under "로컬 작업" in place of the page's subtitle. Empty: the
    /// subtitle says that the server confirmed the role.
    std::string localWorkNote{};
    std::function<void()> onSignOut{};
  };
  explicit TarvikAdminAccountSection(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  /// The identity card puts sign-out beside the identity from this width on.
  static constexpr double kSideBySideWidth = 420;
  /// The avatar's character: the first user-perceived character of `displayName`, or "T".
  static std::string avatarText(const std::string& displayName);
  Props props;
};

}  // namespace tarvik::views
