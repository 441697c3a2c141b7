#pragma once

#include "app/customer/records/customer_conversation.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvik {

/// What the app sidebar hands its conversation list, unchanged.
struct CustomerConversationListArgs {
  std::vector<CustomerConversation> conversations{};
  std::optional<std::string> selectedConversationId{};
  Microseconds now{};
  std::function<void()> onNewConversation{};
  std::function<void(std::string)> onSelectConversation{};
  std::set<std::string> pinnedIds{};
  std::set<std::string> busyIds{};
  std::function<void(std::string)> onRename{};
  std::function<void(std::string)> onPin{};
  std::function<void(std::string)> onDelete{};
};

/// The left column of the editor pages, 260 wide: "내 앱" back to the apps (never shown as
/// selected), the app's avatar and name, a divider, and the app's conversation list below.
class CustomerAppSidebar final : public engine::StatelessWidget {
 public:
  static constexpr double kWidth = 260;
  using ListBuilder = std::function<engine::WidgetRef(engine::BuildContext&, const CustomerConversationListArgs&)>;

  struct Props {
    engine::Key key{};
    std::string appName{};
    std::function<void()> onBack{};
    CustomerConversationListArgs list{};
    /// Builds the conversation list; none shows a placeholder naming it.
    ListBuilder listBuilder{};
  };
  explicit CustomerAppSidebar(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  /// The avatar's letter: the first grapheme of the name, "앱" for an empty name.
  static std::string avatarLetter(const std::string& appName);
  Props props;
};

}  // namespace tarvik
