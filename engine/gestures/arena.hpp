#pragma once

#include <map>
#include <memory>
#include <vector>

namespace tarvik::engine {

enum class GestureDisposition { accepted, rejected };

/// A participant of the gesture arena: it is told whether it won or lost a pointer.
class GestureArenaMember {
 public:
  virtual ~GestureArenaMember() = default;
  virtual void acceptGesture(int pointer) = 0;
  virtual void rejectGesture(int pointer) = 0;
};

class GestureArenaManager;

/// A member's ticket in the arena of one pointer.
class GestureArenaEntry {
 public:
  GestureArenaEntry() = default;
  GestureArenaEntry(GestureArenaManager* arena, int pointer, GestureArenaMember* member)
      : arena_(arena), pointer_(pointer), member_(member) {}
  /// Claims (accepted) or gives up (rejected) the pointer.
  void resolve(GestureDisposition disposition) const;
  int pointer() const { return pointer_; }

 private:
  GestureArenaManager* arena_ = nullptr;
  int pointer_ = 0;
  GestureArenaMember* member_ = nullptr;
};

/// Decides which recognizer gets each pointer. Every recognizer that saw a pointer go
/// down joins its arena; the arena closes once the down event was dispatched. A member
/// that accepts wins (at once when the arena is closed, at closing otherwise); the last
/// member left wins; when the pointer goes up the arena is swept and, unless held, its
/// first member wins. A member may hold the arena open past the up (a double tap waiting
/// for the second tap) and release it later.
class GestureArenaManager {
 public:
  GestureArenaEntry add(int pointer, GestureArenaMember* member);
  void close(int pointer);
  void sweep(int pointer);
  void hold(int pointer);
  void release(int pointer);
  /// Removes a member that goes away from every arena, without telling it anything.
  void forget(GestureArenaMember* member);
  bool hasArena(int pointer) const { return arenas_.count(pointer) != 0; }

 private:
  friend class GestureArenaEntry;
  struct Arena {
    std::vector<GestureArenaMember*> members;
    bool isOpen = true;
    bool isHeld = false;
    bool hasPendingSweep = false;
    GestureArenaMember* eagerWinner = nullptr;
  };
  void resolve(int pointer, GestureArenaMember* member, GestureDisposition disposition);
  void tryToResolve(int pointer);
  void resolveByDefault(int pointer);
  void resolveInFavorOf(int pointer, GestureArenaMember* member);
  std::map<int, Arena> arenas_;
};

}  // namespace tarvik::engine
