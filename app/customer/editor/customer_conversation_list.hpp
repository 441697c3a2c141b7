#pragma once

#include "app/cloud/workspace/customer_app_sidebar.hpp"
#include "app/contracts/wire/iso_time.hpp"

#include "engine/foundation/geometry.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// One conversation as the list shows it.
struct CustomerConversationListItem {
  std::string id;
  std::string title;
  Microseconds updatedAt{};
  bool operator==(const CustomerConversationListItem&) const = default;
};

/// A labelled block of the list.
struct CustomerConversationGroup {
  std::string label;
  std::vector<CustomerConversationListItem> items;
  bool operator==(const CustomerConversationGroup&) const = default;
};

/// The conversation column of the customer editors: "새 대화", "대화 검색" with its title
/// search, and the conversations grouped as "고정됨", "오늘", "지난 7일" and older days,
/// each row with a menu to rename, pin or unpin, and delete. It holds only its search,
/// hover and menu state and reports every action through its callbacks; an absent menu
/// action disables that entry.
class CustomerConversationList final : public engine::StatefulWidget {
 public:
  static constexpr double kMenuWidth = 180;
  static constexpr double kMenuHeight = 129;

  struct Props {
    engine::Key key{};
    /// In any order.
    std::vector<CustomerConversationListItem> items{};
    std::optional<std::string> selectedId{};
    Microseconds now{};
    /// None shows "새 대화" disabled.
    std::function<void()> onNew{};
    std::function<void(const std::string&)> onSelect{};
    std::set<std::string> pinnedIds{};
    /// Conversations with a request queued or running: a spinner, and no delete.
    std::set<std::string> activeIds{};
    std::function<void(const std::string&)> onRename{};
    std::function<void(const std::string&)> onPin{};
    std::function<void(const std::string&)> onDelete{};
  };
  explicit CustomerConversationList(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The group of a conversation updated at `updatedAt`, counted in local calendar days
  /// back from `now`: "오늘", "지난 7일" for one to six days, else its local month and day.
  static std::string dayLabel(Microseconds updatedAt, Microseconds now);
  /// Pinned first, then newest first; only titles holding `query` (trimmed, any letter
  /// case) while it is not blank; grouped in the order the groups first appear.
  static std::vector<CustomerConversationGroup> groups(const std::vector<CustomerConversationListItem>& items,
                                                       const std::set<std::string>& pinnedIds, Microseconds now,
                                                       std::string_view query);
  /// Where the menu of a button at `button` opens in an overlay of `overlay` size: below
  /// its right end, kept inside the overlay.
  static engine::Offset menuOrigin(const engine::Rect& button, engine::Size overlay);

  Props props;
};

/// The list for the app sidebar's arguments, unchanged.
CustomerAppSidebar::ListBuilder customerConversationListBuilder();

}  // namespace tarvik
