#include "app/views/board/board_drag_controller.hpp"

#include "platform/async/clock.hpp"

namespace tarvik {

namespace {
constexpr double kPressSlop = 18;
}

BoardCardPress::BoardCardPress(platform::Clock& clock, std::chrono::milliseconds delay, StartDrag startDrag)
    : clock_(clock), delay_(delay), startDrag_(std::move(startDrag)) {}

void BoardCardPress::pointerDown(int pointer, engine::Offset position) {
  pointer_ = pointer;
  pressPosition_ = position;
  dragging_ = false;
  cancelled_ = false;
  // A timer, also for a zero delay, so the drag starts after this event is handled.
  timer_ = clock_.callAfter(delay_, [this, pointer, position] {
    if (pointer_ != pointer || cancelled_ || !pressPosition_) return;
    if (startDrag_(pointer, position)) dragging_ = true;
  });
}

void BoardCardPress::pointerMove(int pointer, engine::Offset position) {
  if (pointer_ != pointer || dragging_ || !pressPosition_) return;
  if ((position - *pressPosition_).distance() > kPressSlop) {
    cancelled_ = true;
    pointer_.reset();
    pressPosition_.reset();
    timer_ = {};
  }
}

void BoardCardPress::pointerUp(int pointer) { release(pointer); }

void BoardCardPress::pointerCancel(int pointer) {
  if (pointer_ != pointer) return;
  cancelled_ = true;
  pointer_.reset();
  pressPosition_.reset();
  dragging_ = false;
  timer_ = {};
}

void BoardCardPress::release(int pointer) {
  if (pointer_ != pointer) return;
  if (!dragging_) cancelled_ = true;
  pointer_.reset();
  pressPosition_.reset();
  dragging_ = false;
  timer_ = {};
}

BoardDragController::BoardDragController(DragSession& session, DropRegistry& registry, Commit commit,
                                         Announce announce)
    : session_(session), registry_(registry), commit_(std::move(commit)), announce_(std::move(announce)) {}

bool BoardDragController::startDrag(const std::string& cardId, const std::string& boardId,
                                    const std::string& columnId, int index, std::optional<engine::Size> measured,
                                    engine::Offset pressPosition, int pointer) {
  if (session_.active()) return false;
  session_.start(cardId, boardId, columnId, measured.value_or(engine::Size{240, 64}), pressPosition, index, pointer);
  // The card's own place is where the drag starts, never a target of it.
  hover_ = Place{boardId, columnId, index};
  say(CoreDragAnnouncement::pickedUp);
  return true;
}

void BoardDragController::say(CoreDragAnnouncement announcement) const {
  if (announce_) announce_(announcement);
}

void BoardDragController::followHover() {
  if (!session_.active() || !session_.hoverBoardId() || !session_.hoverColumnId() || !session_.hoverIndex()) return;
  Place place{*session_.hoverBoardId(), *session_.hoverColumnId(), *session_.hoverIndex()};
  if (place == hover_) return;
  hover_ = std::move(place);
  // Every new place a release would land on is said, also one right after another.
  if (!session_.rejected() && commit_ && commit_(session_)) say(CoreDragAnnouncement::enteredTarget);
}

bool BoardDragController::drives(int pointer) const {
  return session_.active() && (!session_.pointer() || *session_.pointer() == pointer);
}

void BoardDragController::pointerMove(int pointer, engine::Offset position) {
  if (!drives(pointer)) return;
  session_.updatePosition(position);
  registry_.handlePointer(position);
  followHover();
}

void BoardDragController::pointerUp(int pointer, engine::Offset position) {
  if (!drives(pointer)) return;
  pointerMove(pointer, position);
  registry_.stopAll();
  std::function<void()> report = commit_ ? commit_(session_) : nullptr;
  hover_.reset();
  session_.end();
  say(CoreDragAnnouncement::dropped);
  if (report) report();
}

void BoardDragController::pointerCancel(int pointer) {
  if (!drives(pointer)) return;
  registry_.stopAll();
  hover_.reset();
  session_.end();
  say(CoreDragAnnouncement::cancelled);
}

}  // namespace tarvik
