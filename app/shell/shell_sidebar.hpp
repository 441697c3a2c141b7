#pragma once

#include "engine/widgets/framework.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

struct TarvikSidebarConversation {
  std::string key;
  std::optional<std::string> status;
  std::string title;
  bool operator==(const TarvikSidebarConversation&) const = default;
};

/// One recency group of the chat sidebar: "오늘", "지난 7일", "이전 대화" or "대화".
struct TarvikConversationGroup {
  std::string name;
  std::vector<TarvikSidebarConversation> conversations;
  bool operator==(const TarvikConversationGroup&) const = default;
};

/// The conversations whose lower-cased title contains the trimmed, lower-cased `query`,
/// grouped by their date against local midnight of `now` and of seven days before: today
/// (also the future) "오늘", before today "지난 7일", before that "이전 대화", no date
/// "대화". Groups in that order, empty ones left out, conversations in the given order.
std::vector<TarvikConversationGroup> groupConversations(
    const std::vector<TarvikSidebarConversation>& conversations,
    const std::map<std::string, std::chrono::system_clock::time_point>& dates, const std::string& query,
    std::chrono::system_clock::time_point now);

/// The top of both sidebars: "앱 목록" back to the apps, then the identity view or the
/// folder's avatar and title, then a divider. 260 wide.
class TarvikAppSidebarHeader final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string title{};
    std::function<void()> onBack{};
    engine::WidgetRef identity{};
  };
  explicit TarvikAppSidebarHeader(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The chat-mode sidebar: the header, "새 대화", "대화 검색" with its field, and the open
/// folder's conversations grouped by recency. Only the search field is its own state;
/// hiding the field clears the query.
class TarvikSidebar final : public engine::StatefulWidget {
 public:
  static constexpr double kWidth = 260;

  struct Props {
    engine::Key key{};
    std::string title{};
    std::function<void()> onNewConversation{};
    std::function<void()> onBack{};
    std::vector<TarvikSidebarConversation> conversations{};
    std::optional<std::string> selectedKey{};
    std::map<std::string, std::chrono::system_clock::time_point> dates{};
    std::function<void(std::string key)> onOpen{};
    /// The time the groups are computed against; the clock when empty (tests fix it).
    std::function<std::chrono::system_clock::time_point()> now{};
  };
  explicit TarvikSidebar(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
