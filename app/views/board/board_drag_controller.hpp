#pragma once

#include "app/views/board/drag_session.hpp"
#include "app/views/board/flexi_board_model.hpp"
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
/// through the drop registry and, on release, reports an accepted move that changes the
/// card's place. Events of other pointers are ignored while a drag runs.
template <class T>
class BoardDragController {
 public:
  struct Config {
    std::function<const FlexiBoardWorkspace<T>&()> workspace;
    std::function<const FlexiBoardPolicies<T>&()> policies;
    std::function<const FlexiBoardPhysics&()> physics;
    std::function<void(const FlexiBoardMove<T>&)> onCardMoved;
  };

  BoardDragController(DragSession& session, DropRegistry& registry, Config config)
      : session_(session), registry_(registry), config_(std::move(config)) {}

  /// Starts a drag of the card unless one is already under way.
  bool startDrag(const std::string& cardId, const std::string& boardId, const std::string& columnId, int index,
                 std::optional<engine::Size> measured, engine::Offset pressPosition, int pointer) {
    if (session_.active()) return false;
    session_.start(cardId, boardId, columnId, measured.value_or(engine::Size{240, 64}), pressPosition, index, pointer);
    return true;
  }

  void pointerMove(int pointer, engine::Offset position) {
    if (!drives(pointer)) return;
    session_.updatePosition(position);
    registry_.handlePointer(position);
  }

  void pointerUp(int pointer, engine::Offset position) {
    if (!drives(pointer)) return;
    pointerMove(pointer, position);
    commitDrop();
  }

  void pointerCancel(int pointer) {
    if (!drives(pointer)) return;
    registry_.stopAll();
    session_.end();
  }

 private:
  bool drives(int pointer) const {
    return session_.active() && (!session_.pointer() || *session_.pointer() == pointer);
  }

  void commitDrop() {
    registry_.stopAll();
    const auto& workspace = config_.workspace();
    auto move = committedMove(session_, workspace, config_.policies(), config_.physics().keepSourceCard);
    session_.end();
    if (move && config_.onCardMoved) config_.onCardMoved(*move);
  }

  DragSession& session_;
  DropRegistry& registry_;
  Config config_;
};

}  // namespace tarvik
