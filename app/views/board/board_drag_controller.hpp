#pragma once

#include "app/views/board/drag_session.hpp"
#include "app/views/board/flexi_board_model.hpp"

#include "app/design/core/drag/drag_values.hpp"
#include "engine/foundation/geometry.hpp"
#include "platform/async/subscription.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik::platform {
class Clock;
}

namespace tarvik {

/// The press-and-hold state of one card slot. A press that stays within 18 pixels until
/// `dragStartDelay` has passed starts a drag through `startDrag`; a release, a cancel or a
/// longer travel before then abandons it. The delayed start always runs after the
/// pointer-down event, never within it, even with a zero delay.
class BoardCardPress {
 public:
  /// Called when the hold completes, with the pressing pointer and the press position.
  /// Answers whether a drag started (false while another drag is under way).
  using StartDrag = std::function<bool(int pointer, engine::Offset pressPosition)>;

  BoardCardPress(platform::Clock& clock, std::chrono::milliseconds delay, StartDrag startDrag);

  void pointerDown(int pointer, engine::Offset position);
  void pointerMove(int pointer, engine::Offset position);
  void pointerUp(int pointer);
  void pointerCancel(int pointer);

  bool dragging() const { return dragging_; }
  bool cancelled() const { return cancelled_; }

 private:
  void release(int pointer);

  platform::Clock& clock_;
  std::chrono::milliseconds delay_;
  StartDrag startDrag_;
  std::optional<int> pointer_;
  std::optional<engine::Offset> pressPosition_;
  bool dragging_ = false;
  bool cancelled_ = false;
  platform::Subscription timer_;
};

/// The board side of a drag: it follows the driving pointer, routes it to the canvases
/// through the drop registry and, on release, stops every auto-scroller, asks `commit` for
/// the owner's report, ends the session and only then runs the report, so the owner sees
/// an idle board. Events of other pointers are ignored while a drag runs.
///
/// `announce` hears the drag as a screen reader should: picked up when it starts, over a
/// target each time the pointer reaches a new place where a release would be reported,
/// dropped on release and cancelled on a cancel.
class BoardDragController {
 public:
  /// Answers what to report for a release of the session (nothing: an empty function).
  /// It is also asked as the hover place changes, to tell a target, so it only answers.
  using Commit = std::function<std::function<void()>(const DragSession&)>;
  using Announce = std::function<void(CoreDragAnnouncement)>;

  BoardDragController(DragSession& session, DropRegistry& registry, Commit commit, Announce announce = {});

  /// Starts a drag of the card unless one is already under way; a card view without a
  /// laid-out size counts as 240 x 64.
  bool startDrag(const std::string& cardId, const std::string& boardId, const std::string& columnId, int index,
                 std::optional<engine::Size> measured, engine::Offset pressPosition, int pointer);
  void pointerMove(int pointer, engine::Offset position);
  void pointerUp(int pointer, engine::Offset position);
  void pointerCancel(int pointer);

 private:
  struct Place {
    std::string boardId;
    std::string columnId;
    int index = 0;
    bool operator==(const Place&) const = default;
  };

  bool drives(int pointer) const;
  void say(CoreDragAnnouncement announcement) const;
  void followHover();

  DragSession& session_;
  DropRegistry& registry_;
  Commit commit_;
  Announce announce_;
  // The hover place last looked at.
  std::optional<Place> hover_;
};

/// The commit of a typed board: reports accepted moves that change a card's place.
template <class T>
BoardDragController::Commit commitMovesTo(std::function<const FlexiBoardWorkspace<T>&()> workspace,
                                          std::function<const FlexiBoardPolicies<T>&()> policies, bool keepSourceCard,
                                          std::function<void(const FlexiBoardMove<T>&)> onCardMoved) {
  return [=](const DragSession& session) -> std::function<void()> {
    auto move = committedMove(session, workspace(), policies(), keepSourceCard);
    if (!move || !onCardMoved) return {};
    return [onCardMoved, move = std::move(*move)] { onCardMoved(move); };
  };
}

}  // namespace tarvik
