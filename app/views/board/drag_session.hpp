#pragma once

#include "app/views/board/flexi_board_model.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/foundation/geometry.hpp"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

/// The one drag of a board: where the dragged card came from and where it would land.
/// Every change notifies listeners; `updateHover` only when something differs.
class DragSession final : public engine::ChangeNotifier {
 public:
  bool active() const { return active_; }
  const std::optional<std::string>& cardId() const { return cardId_; }
  const std::optional<std::string>& fromBoardId() const { return fromBoardId_; }
  const std::optional<std::string>& fromColumnId() const { return fromColumnId_; }
  std::optional<int> fromIndex() const { return fromIndex_; }
  const std::optional<std::string>& hoverBoardId() const { return hoverBoardId_; }
  const std::optional<std::string>& hoverColumnId() const { return hoverColumnId_; }
  std::optional<int> hoverIndex() const { return hoverIndex_; }
  std::optional<engine::Offset> position() const { return position_; }
  std::optional<engine::Size> size() const { return size_; }
  std::optional<int> pointer() const { return pointer_; }
  bool rejected() const { return rejected_; }

  /// Starts a drag; the hover target begins at the card's own place.
  void start(std::string cardId, std::string boardId, std::string columnId, engine::Size size,
             engine::Offset position, int index, int pointer);
  void updatePosition(engine::Offset position);
  void updateHover(const std::string& boardId, const std::string& columnId, int index, bool rejected);
  /// Back to idle.
  void end();

 private:
  bool active_ = false;
  std::optional<std::string> cardId_;
  std::optional<std::string> fromBoardId_;
  std::optional<std::string> fromColumnId_;
  std::optional<int> fromIndex_;
  std::optional<std::string> hoverBoardId_;
  std::optional<std::string> hoverColumnId_;
  std::optional<int> hoverIndex_;
  std::optional<engine::Offset> position_;
  std::optional<engine::Size> size_;
  std::optional<int> pointer_;
  bool rejected_ = false;
};

/// Routes the dragged pointer to the canvases of a board. Canvases register under the id
/// of the board they show; `owner` names the registering canvas, so that one canvas
/// unregistering never removes the handlers a later canvas put under the same id.
/// Handlers are called on a snapshot, so they may register or unregister while they run.
class DropRegistry {
 public:
  using PointerHandler = std::function<void(engine::Offset)>;
  using StopHandler = std::function<void()>;

  void registerBoard(const std::string& boardId, const void* owner, PointerHandler pointerHandler,
                     StopHandler stopHandler);
  void unregisterBoard(const std::string& boardId, const void* owner);
  void handlePointer(engine::Offset position) const;
  void stopAll() const;
  void clear();
  bool empty() const { return pointerHandlers_.empty() && stopHandlers_.empty(); }

 private:
  template <class F>
  struct Entry {
    std::string boardId;
    const void* owner;
    F handler;
  };
  std::vector<Entry<PointerHandler>> pointerHandlers_;
  std::vector<Entry<StopHandler>> stopHandlers_;
};

/// The insertion index a drop would use, counted after the card has left its list. While
/// the dragged card stays visible in its own column, the index shown under the pointer
/// still counts the card itself, so a downward move in that column lands one lower.
int settledDropIndex(bool sameColumn, int fromIndex, int hoverIndex, bool keepSourceCard);

/// The move a release would report, or none while the session lacks a source, a hover
/// target or a card that is still in the workspace.
template <class T>
std::optional<FlexiBoardMove<T>> buildMoveFromSession(const DragSession& session, const FlexiBoardWorkspace<T>& workspace,
                                                      bool keepSourceCard) {
  if (!session.active() || !session.cardId() || !session.fromBoardId() || !session.fromColumnId() ||
      !session.fromIndex() || !session.hoverBoardId() || !session.hoverColumnId() || !session.hoverIndex()) {
    return std::nullopt;
  }
  auto card = findCardInWorkspace(workspace.boards, *session.cardId());
  if (!card) return std::nullopt;
  const bool sameColumn =
      *session.fromBoardId() == *session.hoverBoardId() && *session.fromColumnId() == *session.hoverColumnId();
  return FlexiBoardMove<T>{std::move(*card),
                           *session.fromBoardId(),
                           *session.hoverBoardId(),
                           *session.fromColumnId(),
                           *session.hoverColumnId(),
                           *session.fromIndex(),
                           settledDropIndex(sameColumn, *session.fromIndex(), *session.hoverIndex(), keepSourceCard)};
}

/// Whether a release of the session should be reported to the owner: the policy accepts
/// the move and it changes the card's place.
template <class T>
std::optional<FlexiBoardMove<T>> committedMove(const DragSession& session, const FlexiBoardWorkspace<T>& workspace,
                                               const FlexiBoardPolicies<T>& policies, bool keepSourceCard) {
  auto move = buildMoveFromSession(session, workspace, keepSourceCard);
  if (!move || !policies.accepts(*move, workspace)) return std::nullopt;
  if (move->fromBoardId == move->toBoardId && move->fromColumnId == move->toColumnId &&
      move->fromIndex == move->toIndex) {
    return std::nullopt;
  }
  return move;
}

}  // namespace tarvik
