#include "app/views/board/drag_session.hpp"

#include <algorithm>

namespace tarvik {

void DragSession::start(std::string cardId, std::string boardId, std::string columnId, engine::Size size,
                        engine::Offset position, int index, int pointer) {
  active_ = true;
  cardId_ = std::move(cardId);
  fromBoardId_ = boardId;
  hoverBoardId_ = std::move(boardId);
  fromColumnId_ = columnId;
  hoverColumnId_ = std::move(columnId);
  fromIndex_ = index;
  hoverIndex_ = index;
  position_ = position;
  size_ = size;
  pointer_ = pointer;
  rejected_ = false;
  notifyListeners();
}

void DragSession::updatePosition(engine::Offset position) {
  position_ = position;
  notifyListeners();
}

void DragSession::updateHover(const std::string& boardId, const std::string& columnId, int index, bool rejected) {
  bool changed = false;
  if (hoverBoardId_ != boardId) hoverBoardId_ = boardId, changed = true;
  if (hoverColumnId_ != columnId) hoverColumnId_ = columnId, changed = true;
  if (hoverIndex_ != index) hoverIndex_ = index, changed = true;
  if (rejected_ != rejected) rejected_ = rejected, changed = true;
  if (changed) notifyListeners();
}

void DragSession::end() {
  active_ = false;
  cardId_.reset();
  fromBoardId_.reset();
  fromColumnId_.reset();
  fromIndex_.reset();
  hoverBoardId_.reset();
  hoverColumnId_.reset();
  hoverIndex_.reset();
  position_.reset();
  size_.reset();
  pointer_.reset();
  rejected_ = false;
  notifyListeners();
}

namespace {
template <class E, class F>
void boardPutEntry(std::vector<E>& table, const std::string& boardId, const void* owner, F handler) {
  for (auto& entry : table) {
    if (entry.boardId == boardId) {
      entry.owner = owner;
      entry.handler = std::move(handler);
      return;
    }
  }
  table.push_back(E{boardId, owner, std::move(handler)});
}

template <class E>
void boardDropEntry(std::vector<E>& table, const std::string& boardId, const void* owner) {
  std::erase_if(table, [&](const E& e) { return e.boardId == boardId && e.owner == owner; });
}
}  // namespace

void DropRegistry::registerBoard(const std::string& boardId, const void* owner, PointerHandler pointerHandler,
                                 StopHandler stopHandler) {
  boardPutEntry(pointerHandlers_, boardId, owner, std::move(pointerHandler));
  boardPutEntry(stopHandlers_, boardId, owner, std::move(stopHandler));
}

void DropRegistry::unregisterBoard(const std::string& boardId, const void* owner) {
  boardDropEntry(pointerHandlers_, boardId, owner);
  boardDropEntry(stopHandlers_, boardId, owner);
}

void DropRegistry::handlePointer(engine::Offset position) const {
  const auto snapshot = pointerHandlers_;
  for (const auto& entry : snapshot) entry.handler(position);
}

void DropRegistry::stopAll() const {
  const auto snapshot = stopHandlers_;
  for (const auto& entry : snapshot) entry.handler();
}

void DropRegistry::clear() {
  pointerHandlers_.clear();
  stopHandlers_.clear();
}

int settledDropIndex(bool sameColumn, int fromIndex, int hoverIndex, bool keepSourceCard) {
  if (sameColumn && keepSourceCard && hoverIndex > fromIndex) return hoverIndex - 1;
  return hoverIndex;
}

}  // namespace tarvik
