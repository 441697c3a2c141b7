#pragma once

#include "app/views/board/board_drag_controller.hpp"
#include "app/views/board/drag_session.hpp"
#include "app/views/board/flexi_board_model.hpp"
#include "app/views/board/flexi_board_scope.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace tarvik {

/// What the board view knows of one board: ids and card ids in order. The card values
/// stay with the typed `FlexiBoard` that builds this view.
struct BoardViewShape {
  struct Column {
    std::string id;
    std::vector<std::string> cardIds;
  };
  std::string id;
  std::string title;
  std::vector<Column> columns;
};

/// The untyped body of `FlexiBoard`: canvases, columns, card slots, the drop slot and the
/// drag feedback, driven by one drag session that the view owns.
class FlexiBoardView final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<BoardViewShape> boards;
    std::optional<std::string> activeBoardId;
    FlexiBoardLayout layout = FlexiBoardLayout::single;
    FlexiBoardPhysics physics;
    FlexiBoardTheme theme;
    std::function<engine::WidgetRef(engine::BuildContext&, const std::string& cardId, FlexiBoardCardDragDetails)>
        cardBuilder;
    std::function<engine::WidgetRef(engine::BuildContext&, const std::string& boardId, int columnIndex)>
        columnHeaderBuilder;
    std::function<engine::WidgetRef(engine::BuildContext&, const std::string& boardId, int columnIndex)>
        emptyColumnBuilder;
    /// One tab of the tabs arrangement; none draws the default tab.
    std::function<engine::WidgetRef(engine::BuildContext&, const std::string& boardId, bool isActive,
                                    bool isDropTarget)>
        tabBuilder;
    /// Published in the board's `FlexiBoardScope`: the owner's typed configuration and
    /// the identity of its workspace's boards.
    std::shared_ptr<const void> config;
    std::type_index configType = std::type_index(typeid(void));
    std::vector<const void*> workspaceIdentity;
    /// Whether the policy refuses the dragged card at this target (false when the card is
    /// gone from the workspace).
    std::function<bool(const DragSession&, const std::string& boardId, const std::string& columnId, int index)>
        refuses;
    /// The owner's report for a release, run after the session has ended; none when
    /// nothing is to be reported.
    std::function<std::function<void()>(const DragSession&)> commit;
    /// Observes the view's session (tests and benchmarks).
    std::function<void(DragSession&)> onSession;
    /// Receives column-reorder requests; without one a header's long press does nothing.
    std::function<void(const FlexiBoardColumnReorder&)> onColumnReorder;
  };
  explicit FlexiBoardView(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The view's box in window coordinates, or none while it has no laid-out box.
std::optional<engine::Rect> globalRectOf(const engine::Element* element);

/// The kanban board, generic over the card value. It never changes the workspace it is
/// given: an accepted drop that changes a card's place is reported to `onCardMoved`.
template <class T>
struct FlexiBoardProps {
  FlexiBoardWorkspace<T> workspace;
  FlexiBoardLayout layout = FlexiBoardLayout::single;
  FlexiBoardPhysics physics;
  FlexiBoardPolicies<T> policies;
  FlexiBoardTheme theme;
  std::function<engine::WidgetRef(engine::BuildContext&, const FlexiBoardCard<T>&, FlexiBoardCardDragDetails)>
      cardBuilder;
  std::function<engine::WidgetRef(engine::BuildContext&, const FlexiBoardColumn<T>&)> columnHeaderBuilder;
  std::function<engine::WidgetRef(engine::BuildContext&, const FlexiBoardColumn<T>&)> emptyColumnBuilder;
  std::function<void(const FlexiBoardMove<T>&)> onCardMoved;
  std::function<void(DragSession&)> onSession;
  std::function<void(const FlexiBoardColumnReorder&)> onColumnReorder;
  /// Draws a tab of the tabs arrangement instead of the default tab.
  std::function<engine::WidgetRef(engine::BuildContext&, const FlexiBoardBoard<T>&, bool isActive, bool isDropTarget)>
      tabBuilder{};
};

template <class T>
engine::WidgetRef FlexiBoard(FlexiBoardProps<T> p) {
  auto shared = std::make_shared<const FlexiBoardProps<T>>(std::move(p));
  // Cards by id (the first of an id wins, as in `findCardInWorkspace`): every built card
  // is looked up, and a scan of a large board per card would dominate a frame.
  auto cardsById = std::make_shared<std::unordered_map<std::string_view, const FlexiBoardCard<T>*>>();
  FlexiBoardView::Props view;
  for (const auto& board : shared->workspace.boards) {
    BoardViewShape shape{board->id, board->title, {}};
    for (const auto& column : board->columns) {
      BoardViewShape::Column c{column->id, {}};
      for (const auto& card : column->cards) {
        c.cardIds.push_back(card.id);
        cardsById->emplace(card.id, &card);
      }
      shape.columns.push_back(std::move(c));
    }
    view.boards.push_back(std::move(shape));
  }
  view.activeBoardId = shared->workspace.activeBoardId;
  view.config = shared;
  view.configType = std::type_index(typeid(FlexiBoardProps<T>));
  for (const auto& board : shared->workspace.boards) view.workspaceIdentity.push_back(board.get());
  if (shared->tabBuilder) {
    view.tabBuilder = [shared](engine::BuildContext& context, const std::string& boardId, bool isActive,
                               bool isDropTarget) {
      return shared->tabBuilder(context, *shared->workspace.boardById(boardId), isActive, isDropTarget);
    };
  }
  view.layout = shared->layout;
  view.physics = shared->physics;
  view.theme = shared->theme;
  auto columnOf = [shared](const std::string& boardId, int index) -> const FlexiBoardColumn<T>& {
    return *shared->workspace.boardById(boardId)->columns[static_cast<std::size_t>(index)];
  };
  view.cardBuilder = [shared, cardsById](engine::BuildContext& context, const std::string& cardId,
                                          FlexiBoardCardDragDetails d) {
    const auto it = cardsById->find(cardId);
    return it != cardsById->end() ? shared->cardBuilder(context, *it->second, d) : engine::WidgetRef{};
  };
  view.columnHeaderBuilder = [shared, columnOf](engine::BuildContext& context, const std::string& boardId, int i) {
    return shared->columnHeaderBuilder(context, columnOf(boardId, i));
  };
  view.emptyColumnBuilder = [shared, columnOf](engine::BuildContext& context, const std::string& boardId, int i) {
    return shared->emptyColumnBuilder(context, columnOf(boardId, i));
  };
  view.refuses = [shared](const DragSession& session, const std::string& boardId, const std::string& columnId,
                          int index) {
    auto card = findCardInWorkspace(shared->workspace.boards, *session.cardId());
    if (!card) return false;
    const bool sameColumn = *session.fromBoardId() == boardId && *session.fromColumnId() == columnId;
    const FlexiBoardMove<T> move{
        *card,     *session.fromBoardId(), boardId, *session.fromColumnId(), columnId, *session.fromIndex(),
        settledDropIndex(sameColumn, *session.fromIndex(), index, shared->physics.keepSourceCard)};
    return !shared->policies.accepts(move, shared->workspace);
  };
  view.commit = commitMovesTo<T>([shared]() -> const FlexiBoardWorkspace<T>& { return shared->workspace; },
                                 [shared]() -> const FlexiBoardPolicies<T>& { return shared->policies; },
                                 shared->physics.keepSourceCard, shared->onCardMoved);
  view.onSession = shared->onSession;
  view.onColumnReorder = shared->onColumnReorder;
  return std::make_shared<FlexiBoardView>(std::move(view));
}

}  // namespace tarvik
