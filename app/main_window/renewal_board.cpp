#include "app/main_window/renewal_board.hpp"

#include "app/main_window/renewal_look.hpp"
#include "app/main_window/renewal_session_menu.hpp"
#include "app/views/board/flexi_board_view.hpp"
#include "app/views/tarvik_kanban_card.hpp"

#include "engine/services/mouse_cursor.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/listener.hpp"

#include <algorithm>
#include <string>

namespace tarvik {

engine::WidgetRef renewalSessionMenuAround(const RenewalSession& session, const RenewalSessionActions& actions,
                                          engine::WidgetRef child) {
  RenewalSessionMenu::Props props{.session = session, .child = std::move(child)};
  if (actions.open) props.onOpen = [open = actions.open, session] { open(session); };
  props.onOpenWorktree = actions.openWorktree;
  props.onAgentSettings = actions.agentSettings;
  return RenewalSessionMenu(std::move(props));
}

engine::WidgetRef renewalSessionMenuBuilt(const RenewalSession& session, const RenewalSessionActions& actions,
                                         std::function<engine::WidgetRef(std::function<void()> openMenu)> builder) {
  RenewalSessionMenu::Props props{.session = session, .builder = std::move(builder)};
  if (actions.open) props.onOpen = [open = actions.open, session] { open(session); };
  props.onOpenWorktree = actions.openWorktree;
  props.onAgentSettings = actions.agentSettings;
  return RenewalSessionMenu(std::move(props));
}

std::vector<RenewalSession> renewalOrderedColumn(const std::vector<RenewalSession>& sessions,
                                                 const RenewalColumnOrder& order, int column) {
  // An insertion-ordered map: ids in first-seen order, the latest card of an id.
  std::vector<std::string> ids;
  std::map<std::string, const RenewalSession*> byId;
  for (const auto& session : sessions) {
    if (session.column() != column) continue;
    const std::string id = renewalSessionCardId(session);
    auto [it, fresh] = byId.try_emplace(id, &session);
    if (fresh) {
      ids.push_back(id);
    } else {
      it->second = &session;
    }
  }
  std::vector<RenewalSession> out;
  out.reserve(ids.size());
  if (const auto stored = order.find(column); stored != order.end()) {
    for (const auto& id : stored->second) {
      const auto it = byId.find(id);
      if (it == byId.end() || it->second == nullptr) continue;
      out.push_back(*it->second);
      it->second = nullptr;
    }
  }
  for (const auto& id : ids) {
    if (const RenewalSession* left = byId[id]) out.push_back(*left);
  }
  return out;
}

RenewalBoardWorkspace renewalBoardWorkspace(const std::vector<RenewalSession>& sessions,
                                            const RenewalColumnOrder& order, const std::set<std::string>& visibleIds) {
  std::vector<FlexiBoardColumnRef<RenewalBoardCard>> columns;
  for (const auto& column : renewalBoardColumns()) {
    std::vector<FlexiBoardCard<RenewalBoardCard>> cards;
    for (auto& session : renewalOrderedColumn(sessions, order, column.index)) {
      std::string id = renewalSessionCardId(session);
      if (!visibleIds.contains(id)) continue;
      cards.push_back({.id = std::move(id),
                       .value = std::make_shared<const RenewalSession>(std::move(session)),
                       .columnId = std::nullopt,
                       .boardId = std::nullopt});
    }
    columns.push_back(std::make_shared<const FlexiBoardColumn<RenewalBoardCard>>(
        FlexiBoardColumn<RenewalBoardCard>{std::string(column.id), std::string(column.label), std::move(cards)}));
  }
  auto board = std::make_shared<const FlexiBoardBoard<RenewalBoardCard>>(
      FlexiBoardBoard<RenewalBoardCard>{"sessions", "작업 보드", std::move(columns)});
  return RenewalBoardWorkspace{{std::move(board)}, std::string("sessions")};
}

namespace {

const FlexiBoardColumn<RenewalBoardCard>* boardColumnById(const RenewalBoardWorkspace& workspace,
                                                         const std::string& id) {
  const auto board = workspace.boardById("sessions");
  if (!board) return nullptr;
  for (const auto& column : board->columns) {
    if (column->id == id) return column.get();
  }
  return nullptr;
}

}  // namespace

bool renewalBoardAccepts(const RenewalBoardMove& move, const RenewalBoardWorkspace& workspace) {
  if (move.fromColumnId != move.toColumnId) return false;
  if (!move.card.value || move.fromColumnId != std::to_string(move.card.value->column())) return false;
  const auto* column = boardColumnById(workspace, move.fromColumnId);
  if (column == nullptr || move.fromIndex < 0 || move.fromIndex >= static_cast<int>(column->cards.size())) {
    return false;
  }
  return column->cards[static_cast<std::size_t>(move.fromIndex)].id == move.card.id;
}

std::pair<int, std::vector<std::string>> renewalBoardReorder(const RenewalBoardMove& move,
                                                             const RenewalBoardWorkspace& workspace,
                                                             const std::vector<RenewalSession>& sessions,
                                                             const RenewalColumnOrder& order) {
  const int column = std::stoi(move.fromColumnId);
  std::set<std::string> visible;
  if (const auto* before = boardColumnById(workspace, move.fromColumnId)) {
    for (const auto& card : before->cards) visible.insert(card.id);
  }
  std::vector<std::string> shown;
  const RenewalBoardWorkspace moved = workspace.applyMove(move);
  if (const auto* after = boardColumnById(moved, move.fromColumnId)) {
    for (const auto& card : after->cards) shown.push_back(card.id);
  }
  std::vector<std::string> merged;
  std::size_t next = 0;
  for (const auto& session : renewalOrderedColumn(sessions, order, column)) {
    std::string id = renewalSessionCardId(session);
    if (visible.contains(id) && next < shown.size()) {
      merged.push_back(shown[next++]);
    } else {
      merged.push_back(std::move(id));
    }
  }
  return {column, std::move(merged)};
}

engine::Color renewalColumnColor(RenewalColumnTone tone) {
  switch (tone) {
    case RenewalColumnTone::attention:
      return RenewalTokens::attentionTone;
    case RenewalColumnTone::progress:
      return RenewalTokens::progressTone;
    case RenewalColumnTone::done:
      return RenewalTokens::doneTone;
    case RenewalColumnTone::waiting:
      break;
  }
  return RenewalTokens::neutralTone;
}

double renewalBoardColumnWidth(double width) { return std::max(200.0, (width - 24 - 56) / 4); }

engine::WidgetRef RenewalTaskBoard::build(engine::BuildContext&) const {
  std::set<std::string> visibleIds;
  for (const auto& session : props.visible) visibleIds.insert(renewalSessionCardId(session));
  auto workspace = std::make_shared<const RenewalBoardWorkspace>(
      renewalBoardWorkspace(props.sessions, props.columnOrder, visibleIds));
  auto shared = std::make_shared<const Props>(props);

  return engine::LayoutBuilder({.builder = [workspace, shared](engine::BuildContext&,
                                                               const engine::BoxConstraints& constraints) {
    FlexiBoardPhysics physics;
    physics.dragStartDelay = std::chrono::milliseconds(0);
    physics.autoScrollFastZone = 56;
    physics.autoScrollFastStep = 12;
    physics.autoScrollMediumZone = 96;
    physics.autoScrollMediumStep = 6;
    physics.autoScrollEdgeZone = 140;
    physics.autoScrollSlowStep = 3;
    physics.pageCurve = engine::Curves::easeOutCubic;
    physics.cardSpacing = 10;
    physics.columnSpacing = 14;
    physics.columnWidth = renewalBoardColumnWidth(constraints.maxWidth);

    FlexiBoardTheme theme;
    theme.canvasColor = RenewalTokens::frameBackground.value;
    theme.columnColor = RenewalTokens::barSurface.value;
    theme.headerColor = RenewalTokens::barSurface.value;

    return FlexiBoard<RenewalBoardCard>(
        {.workspace = *workspace,
         .layout = FlexiBoardLayout::single,
         .physics = physics,
         .policies = {[](const RenewalBoardMove& move, const RenewalBoardWorkspace& current) {
           return renewalBoardAccepts(move, current);
         }},
         .theme = theme,
         .cardBuilder = [shared](engine::BuildContext&, const FlexiBoardCard<RenewalBoardCard>& card,
                                 FlexiBoardCardDragDetails) -> engine::WidgetRef {
           const RenewalSession& session = *card.value;
           return renewalSessionMenuBuilt(
               session, shared->actions, [shared, session, id = card.id](std::function<void()> openMenu) {
                 return engine::MouseRegion(
                     {.cursor = engine::SystemMouseCursors::grab,
                      .child = views::TarvikKanbanCard(
                          {.title = session.title,
                           .project = session.projectName,
                           .status = session.status,
                           .onOpen = [open = shared->actions.open, session] {
                             if (open) open(session);
                           },
                           .onMenu = std::move(openMenu),
                           .cardKey = engine::ValueKey("renewal.card." + id),
                           .menuKey = engine::ValueKey("renewal.card.menu." + id),
                           .agentName = session.agentName,
                           .agentLabel = session.agentLabel,
                           .detail = session.detail,
                           .running = session.column() == 1})});
               });
         },
         .columnHeaderBuilder = [](engine::BuildContext&,
                                   const FlexiBoardColumn<RenewalBoardCard>& column) -> engine::WidgetRef {
           const auto& info = renewalBoardColumns()[static_cast<std::size_t>(std::stoi(column.id))];
           return engine::Padding(
               {.padding = engine::EdgeInsets::fromLTRB(14, 12, 14, 10),
                .child = engine::Row({.spacing = 8,
                                      .children = {renewalTag(column.title, {.color = renewalColumnColor(info.tone)}),
                                                   renewalText(std::to_string(column.cards.size()),
                                                               {.color = RenewalTokens::mutedText,
                                                                .maxLines = 1,
                                                                .size = 13})}})});
         },
         .emptyColumnBuilder = [](engine::BuildContext&, const FlexiBoardColumn<RenewalBoardCard>&)
             -> engine::WidgetRef { return engine::SizedBox::shrink(); },
         .onCardMoved = [workspace, shared](const RenewalBoardMove& move) {
           if (!shared->onReorder) return;
           auto [column, ids] = renewalBoardReorder(move, *workspace, shared->sessions, shared->columnOrder);
           shared->onReorder(column, std::move(ids));
         },
         .onSession = {},
         .onColumnReorder = {}});
  }});
}

}  // namespace tarvik
