#pragma once

#include "app/main_window/renewal_session.hpp"
#include "app/views/board/flexi_board_model.hpp"

#include "engine/painting/color.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

/// What the window does with a card, handed to every page that lists cards: open it (the
/// window remembers it as selected and, unless it is an agent-team task, switches to the
/// workspace first), open a folder as the current app, open the agent settings.
struct RenewalSessionActions {
  std::function<void(const RenewalSession&)> open{};
  std::function<void(const std::string& path)> openWorktree{};
  std::function<void()> agentSettings{};
};

/// `child` with the card's session menu, whose entries run `actions`.
engine::WidgetRef renewalSessionMenuAround(const RenewalSession& session, const RenewalSessionActions& actions,
                                          engine::WidgetRef child);
/// The view `builder` makes, given the callback that opens the card's session menu.
engine::WidgetRef renewalSessionMenuBuilt(const RenewalSession& session, const RenewalSessionActions& actions,
                                         std::function<engine::WidgetRef(std::function<void()> openMenu)> builder);

/// The manual card order of the board: per column index, card ids in the order the user
/// dragged them into. Ids of cards that are gone or moved to another column are skipped.
using RenewalColumnOrder = std::map<int, std::vector<std::string>>;

/// The cards of `sessions` in column `column`, in manual order: the ordered ids first, then
/// the cards never ordered, in list order. A later card with an id seen before replaces
/// the earlier one in its place.
std::vector<RenewalSession> renewalOrderedColumn(const std::vector<RenewalSession>& sessions,
                                                 const RenewalColumnOrder& order, int column);

using RenewalBoardCard = std::shared_ptr<const RenewalSession>;
using RenewalBoardWorkspace = FlexiBoardWorkspace<RenewalBoardCard>;
using RenewalBoardMove = FlexiBoardMove<RenewalBoardCard>;

/// The one-board workspace "sessions" ("작업 보드") with the four status columns, each
/// holding the manually ordered cards of `sessions` whose card id is in `visibleIds`.
RenewalBoardWorkspace renewalBoardWorkspace(const std::vector<RenewalSession>& sessions,
                                            const RenewalColumnOrder& order, const std::set<std::string>& visibleIds);

/// A drag is accepted only within the card's own status column, from the index where the
/// card really is.
bool renewalBoardAccepts(const RenewalBoardMove& move, const RenewalBoardWorkspace& workspace);

/// The column's new manual order after an accepted move: the visible cards take the
/// visible positions in their new order, hidden cards keep theirs. Returns the column index
/// and its full id list.
std::pair<int, std::vector<std::string>> renewalBoardReorder(const RenewalBoardMove& move,
                                                             const RenewalBoardWorkspace& workspace,
                                                             const std::vector<RenewalSession>& sessions,
                                                             const RenewalColumnOrder& order);

/// The colour of a column's tag.
engine::Color renewalColumnColor(RenewalColumnTone tone);

/// The column width for a board `width` wide: a quarter of what is left after the edges,
/// at least 200.
double renewalBoardColumnWidth(double width);

/// The task board: the shown cards in four status columns; cards can be dragged within
/// their column, which reports the column's new order to `onReorder` (the window stores
/// it). A card's status never changes here.
class RenewalTaskBoard final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Every card of the window, in list order; the manual order covers them all.
    std::vector<RenewalSession> sessions{};
    /// The cards that pass the page's filters.
    std::vector<RenewalSession> visible{};
    RenewalColumnOrder columnOrder{};
    std::function<void(int column, std::vector<std::string> ids)> onReorder{};
    RenewalSessionActions actions{};
  };
  explicit RenewalTaskBoard(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
