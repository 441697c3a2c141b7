#pragma once

#include "app/main_window/renewal_board.hpp"
#include "app/main_window/renewal_session.hpp"

#include "app/design/core/styles/core_badge_style.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

struct RenewalShellPageArgs;

/// A status folded for filtering and badges: "검토 대기" → "확인 대기", "실행 중" and
/// "준비 중" → "진행 중", "중단됨" → "멈춤"; every other text unchanged.
std::string renewalNormalizedStatus(std::string_view status);

/// The board's badge tone of a status, by its folded form.
CoreBadgeTone renewalBoardTone(std::string_view status);

/// The board's status badge: the status unchanged, in its tone, with the tone's dot.
engine::WidgetRef renewalStatusBadge(const std::string& status);

/// The board page's filters. A filter naming an app or agent that has no cards is kept but
/// has no effect until such cards return.
struct RenewalBoardFilter {
  std::string query{};
  std::optional<std::string> project{};
  std::vector<std::string> agents{};
  std::optional<std::string> status{};
};

/// The cards of `sessions` that pass `filter`, in list order: the query (trimmed, any
/// case) inside the title, app name, app folder, detail, worktree or branch; the app; one
/// of the agents; the folded status.
std::vector<RenewalSession> renewalBoardMatches(const std::vector<RenewalSession>& sessions,
                                                const RenewalBoardFilter& filter);

/// The status filter's choices: the six fixed ones, then the folded status of every card
/// not listed yet, in first-seen order.
std::vector<std::string> renewalBoardStatusChoices(const std::vector<RenewalSession>& sessions);

/// The board page's body: the search field and the app, agent and status filters over
/// either the grouped list or the board that `boardBuilder` makes. The filters and
/// collapsed groups live while the body stays shown; the search text is the window's.
class RenewalBoardContent final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<RenewalSession> sessions{};
    bool listView = false;
    /// The search text the field starts from.
    std::string query{};
    std::function<void(const std::string&)> onQueryChanged{};
    std::function<void(const RenewalSession&)> onOpen{};
    std::function<engine::WidgetRef(const std::vector<RenewalSession>& visible)> boardBuilder{};
    /// Wraps a list row (made by the row builder, given the open-menu callback) in the
    /// card's session menu.
    std::function<engine::WidgetRef(const RenewalSession&,
                                    std::function<engine::WidgetRef(std::function<void()> openMenu)> row)>
        menuBuilder{};
  };
  explicit RenewalBoardContent(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The task board destination: header with the list/board switch and "새 세션", then an
/// empty state without cards, else `RenewalBoardContent` over the draggable board.
class RenewalBoardPage final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<RenewalSession> sessions{};
    /// The window's list/board switch and search text.
    bool listView = false;
    std::string query{};
    std::function<void()> onToggleListView{};
    std::function<void(const std::string&)> onQueryChanged{};
    std::function<void()> onNewSession{};
    RenewalSessionActions actions{};
    RenewalColumnOrder columnOrder{};
    std::function<void(int column, std::vector<std::string> ids)> onReorder{};
  };
  explicit RenewalBoardPage(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The window's task board page builder, over the window's cards, list switch, search
/// text, manual order and operations.
std::function<engine::WidgetRef(engine::BuildContext&, const RenewalShellPageArgs&)> renewalBoardPageBuilder();

}  // namespace tarvik
