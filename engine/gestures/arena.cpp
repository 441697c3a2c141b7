#include "engine/gestures/arena.hpp"

#include <algorithm>

namespace tarvik::engine {

void GestureArenaEntry::resolve(GestureDisposition disposition) const {
  if (arena_) arena_->resolve(pointer_, member_, disposition);
}

GestureArenaEntry GestureArenaManager::add(int pointer, GestureArenaMember* member) {
  Arena& arena = arenas_[pointer];
  arena.members.push_back(member);
  return GestureArenaEntry(this, pointer, member);
}

void GestureArenaManager::close(int pointer) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  it->second.isOpen = false;
  tryToResolve(pointer);
}

void GestureArenaManager::sweep(int pointer) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  if (it->second.isHeld) {
    it->second.hasPendingSweep = true;
    return;
  }
  Arena arena = std::move(it->second);
  arenas_.erase(it);
  if (arena.members.empty()) return;
  arena.members.front()->acceptGesture(pointer);
  for (std::size_t i = 1; i < arena.members.size(); ++i) arena.members[i]->rejectGesture(pointer);
}

void GestureArenaManager::hold(int pointer) {
  auto it = arenas_.find(pointer);
  if (it != arenas_.end()) it->second.isHeld = true;
}

void GestureArenaManager::release(int pointer) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  it->second.isHeld = false;
  if (it->second.hasPendingSweep) sweep(pointer);
}

void GestureArenaManager::forget(GestureArenaMember* member) {
  std::vector<int> emptied;
  for (auto& [pointer, arena] : arenas_) {
    std::erase(arena.members, member);
    if (arena.eagerWinner == member) arena.eagerWinner = nullptr;
    if (!arena.isOpen) emptied.push_back(pointer);
  }
  for (int p : emptied) tryToResolve(p);
}

void GestureArenaManager::resolve(int pointer, GestureArenaMember* member, GestureDisposition disposition) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;  // already resolved
  Arena& arena = it->second;
  if (std::find(arena.members.begin(), arena.members.end(), member) == arena.members.end()) return;
  if (disposition == GestureDisposition::rejected) {
    std::erase(arena.members, member);
    member->rejectGesture(pointer);
    if (!arena.isOpen) tryToResolve(pointer);
  } else if (arena.isOpen) {
    if (!arena.eagerWinner) arena.eagerWinner = member;
  } else {
    resolveInFavorOf(pointer, member);
  }
}

void GestureArenaManager::tryToResolve(int pointer) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  Arena& arena = it->second;
  if (arena.members.size() == 1) {
    GestureArenaMember* only = arena.members.front();
    arenas_.erase(it);
    only->acceptGesture(pointer);
  } else if (arena.members.empty()) {
    arenas_.erase(it);
  } else if (arena.eagerWinner) {
    resolveInFavorOf(pointer, arena.eagerWinner);
  }
}

void GestureArenaManager::resolveInFavorOf(int pointer, GestureArenaMember* member) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  Arena arena = std::move(it->second);
  arenas_.erase(it);
  for (GestureArenaMember* m : arena.members)
    if (m != member) m->rejectGesture(pointer);
  member->acceptGesture(pointer);
}

}  // namespace tarvik::engine
