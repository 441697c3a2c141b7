#pragma once

#include "engine/focus/focus_node.hpp"
#include "engine/services/key_event.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/weak_ptr.hpp"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace tarvik::platform {
class EventLoop;
}

namespace tarvik::engine {

class PlatformDispatcher;
class PointerRouter;

/// Whether focus is shown the keyboard way (a ring on the focused control) or not:
/// pointer input switches to `touch`, key presses back to `traditional`.
enum class FocusHighlightMode { touch, traditional };

/// Keyboard focus of one widget tree: the root scope, the primary focus, the highlight
/// mode, the keys held down, and the delivery of key events (early handlers, then the
/// primary focus and its ancestors, then late handlers). It installs itself as the key
/// handler of `dispatcher` and watches pointer downs on `router` (for the highlight
/// mode); both must outlive it. Focus changes apply on `loop` after the current event.
class FocusManager {
 public:
  FocusManager(PlatformDispatcher& dispatcher, PointerRouter& router, platform::EventLoop& loop);
  ~FocusManager();
  FocusManager(const FocusManager&) = delete;
  FocusManager& operator=(const FocusManager&) = delete;

  /// Where a node's widget is on screen, for directional traversal; the widgets layer
  /// sets it (nodes have no rectangle without it).
  void setRectOf(std::function<Rect(const FocusNode&)> rectOf) { rectOf_ = std::move(rectOf); }
  Rect rectOf(const FocusNode& node) const { return rectOf_ ? rectOf_(node) : Rect{}; }
  FocusScopeNode& rootScope() { return *rootScope_; }
  FocusNode* primaryFocus() const { return primary_; }

  FocusHighlightMode highlightMode() const { return highlightMode_; }
  [[nodiscard]] platform::Subscription addHighlightModeListener(std::function<void(FocusHighlightMode)> listener);

  using GlobalKeyHandler = std::function<KeyEventResult(const KeyEvent&)>;
  /// Sees every key event before the focused nodes do.
  [[nodiscard]] platform::Subscription addEarlyKeyEventHandler(GlobalKeyHandler handler);
  /// Sees the key events no focused node handled.
  [[nodiscard]] platform::Subscription addLateKeyEventHandler(GlobalKeyHandler handler);
  /// Delivers a key event; true when handled.
  bool handleKeyEvent(const KeyEvent& event);
  /// Keys held down now.
  bool isPressed(LogicalKeyboardKey key) const { return pressed_.count(key) != 0; }
  const std::set<std::uint64_t>& pressedKeyIds() const { return pressedIds_; }

  /// Called when keyboard traversal (Tab, arrows) moves focus to a node, so that what
  /// shows it (a scroll view) can bring it into view. One handler per tree.
  void setTraversalRevealHandler(std::function<void(FocusNode&, bool forward)> handler) {
    revealHandler_ = std::move(handler);
  }
  void revealForTraversal(FocusNode& node, bool forward) {
    if (revealHandler_) revealHandler_(node, forward);
  }

  /// Applies pending focus changes now (they otherwise apply on the loop right after the
  /// event that asked for them).
  void applyFocusChangesIfNeeded();

 private:
  friend class FocusNode;
  friend class FocusScopeNode;
  void requestFocus(FocusNode* node, bool descend);
  void nodeDetached(FocusNode& node);
  void scheduleUpdate();
  void setHighlightMode(FocusHighlightMode mode);
  struct Handlers;

  PlatformDispatcher& dispatcher_;
  PointerRouter& router_;
  platform::EventLoop& loop_;
  std::function<Rect(const FocusNode&)> rectOf_;
  std::unique_ptr<FocusScopeNode> rootScope_;
  FocusNode* primary_ = nullptr;
  FocusNode* pending_ = nullptr;
  bool pendingDescend_ = true;
  std::vector<FocusNode*> lostFocus_;
  bool updateScheduled_ = false;
  FocusHighlightMode highlightMode_ = FocusHighlightMode::touch;
  std::set<LogicalKeyboardKey, bool (*)(const LogicalKeyboardKey&, const LogicalKeyboardKey&)> pressed_;
  std::set<std::uint64_t> pressedIds_;
  std::shared_ptr<Handlers> handlers_;
  platform::Subscription windowFocus_;
  std::function<void(FocusNode&, bool)> revealHandler_;
  platform::WeakPtrFactory<FocusManager> weak_{this};
};

}  // namespace tarvik::engine
