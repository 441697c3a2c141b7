#include "engine/focus/focus_manager.hpp"

#include "engine/gestures/pointer_router.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/log.hpp"

#include <algorithm>
#include <vector>

namespace tarvik::engine {

namespace {
bool keyLess(const LogicalKeyboardKey& a, const LogicalKeyboardKey& b) { return a.keyId < b.keyId; }

std::vector<FocusNode*> pathToRoot(FocusNode* node) {
  std::vector<FocusNode*> out;
  for (FocusNode* n = node; n; n = n->parent()) out.push_back(n);
  return out;
}
}  // namespace

struct FocusManager::Handlers {
  int next = 0;
  std::map<int, GlobalKeyHandler> early;
  std::map<int, GlobalKeyHandler> late;
  std::map<int, std::function<void(FocusHighlightMode)>> mode;
};

FocusManager::FocusManager(PlatformDispatcher& dispatcher, PointerRouter& router, platform::EventLoop& loop)
    : dispatcher_(dispatcher),
      router_(router),
      loop_(loop),
      rootScope_(std::make_unique<FocusScopeNode>("Root Focus Scope")),
      pressed_(keyLess),
      handlers_(std::make_shared<Handlers>()) {
  rootScope_->attach(nullptr, *this);
  dispatcher_.onKeyEvent = [this](const KeyEvent& e) { return handleKeyEvent(e); };
  // Keys held when the window loses focus never report their release to it.
  windowFocus_ = dispatcher_.addWindowFocusListener([this](bool focused) {
    if (focused) return;
    pressed_.clear();
    pressedIds_.clear();
  });
  router_.addGlobalRoute(this, [this](const PointerEvent& e) {
    if (e.kind == PointerEventKind::down) setHighlightMode(FocusHighlightMode::touch);
  });
}

FocusManager::~FocusManager() {
  weak_.invalidate();
  router_.removeGlobalRoute(this);
  dispatcher_.onKeyEvent = nullptr;
  primary_ = nullptr;
  pending_ = nullptr;
  rootScope_->manager_ = nullptr;
}


platform::Subscription FocusManager::addHighlightModeListener(std::function<void(FocusHighlightMode)> listener) {
  const int id = handlers_->next++;
  handlers_->mode.emplace(id, std::move(listener));
  std::weak_ptr<Handlers> weak = handlers_;
  return platform::Subscription([weak, id] {
    if (auto h = weak.lock()) h->mode.erase(id);
  });
}

platform::Subscription FocusManager::addEarlyKeyEventHandler(GlobalKeyHandler handler) {
  const int id = handlers_->next++;
  handlers_->early.emplace(id, std::move(handler));
  std::weak_ptr<Handlers> weak = handlers_;
  return platform::Subscription([weak, id] {
    if (auto h = weak.lock()) h->early.erase(id);
  });
}

platform::Subscription FocusManager::addLateKeyEventHandler(GlobalKeyHandler handler) {
  const int id = handlers_->next++;
  handlers_->late.emplace(id, std::move(handler));
  std::weak_ptr<Handlers> weak = handlers_;
  return platform::Subscription([weak, id] {
    if (auto h = weak.lock()) h->late.erase(id);
  });
}

void FocusManager::setHighlightMode(FocusHighlightMode mode) {
  if (mode == highlightMode_) return;
  highlightMode_ = mode;
  auto copy = handlers_->mode;
  for (auto& [id, l] : copy)
    if (handlers_->mode.count(id)) l(mode);
}

bool FocusManager::handleKeyEvent(const KeyEvent& event) {
  if (event.type == KeyEventType::up) {
    pressed_.erase(event.logicalKey);
    pressedIds_.erase(event.logicalKey.keyId);
  } else {
    pressed_.insert(event.logicalKey);
    pressedIds_.insert(event.logicalKey.keyId);
    setHighlightMode(FocusHighlightMode::traditional);
  }
  // A key press right after a focus request goes to the newly focused node.
  applyFocusChangesIfNeeded();
  auto alive = weak_.weak();
  auto run = [&](std::map<int, GlobalKeyHandler>& handlers) -> std::optional<bool> {
    auto copy = handlers;
    for (auto& [id, h] : copy) {
      if (!alive) return false;
      if (!handlers.count(id)) continue;
      const KeyEventResult r = h(event);
      if (r == KeyEventResult::handled) return true;
      if (r == KeyEventResult::skipRemainingHandlers) return false;
    }
    return std::nullopt;
  };
  if (auto r = run(handlers_->early)) return *r;
  std::vector<FocusNode*> path = pathToRoot(primary_);
  for (std::size_t i = 0; i < path.size(); ++i) {
    FocusNode* node = path[i];
    if (!node->onKeyEvent) continue;
    KeyEventResult r = KeyEventResult::ignored;
    try {
      r = node->onKeyEvent(*node, event);
    } catch (const std::exception& e) {
      platform::logError("tarvik.engine.focus", std::string("key handler failed: ") + e.what());
    }
    if (!alive) return true;
    if (r == KeyEventResult::handled) return true;
    if (r == KeyEventResult::skipRemainingHandlers) return false;
    // Handlers may change the tree; continue only along a path that still holds.
    if (i + 1 < path.size() && node->parent() != path[i + 1]) break;
  }
  if (auto r = run(handlers_->late)) return *r;
  return false;
}

void FocusManager::requestFocus(FocusNode* node, bool descend) {
  if (!node || node->manager_ != this) return;
  pending_ = node;
  pendingDescend_ = descend;
  scheduleUpdate();
}

void FocusManager::scheduleUpdate() {
  if (updateScheduled_) return;
  updateScheduled_ = true;
  auto alive = weak_.weak();
  loop_.post([this, alive] {
    if (!alive) return;
    applyFocusChangesIfNeeded();
  });
}

void FocusManager::applyFocusChangesIfNeeded() {
  if (!updateScheduled_) return;
  updateScheduled_ = false;
  FocusNode* target = pending_;
  pending_ = nullptr;
  if (!target) target = rootScope_.get();
  if (pendingDescend_) {
    while (target->isScope()) {
      FocusNode* child = static_cast<FocusScopeNode*>(target)->focusedChild();
      if (!child || child == target) break;
      target = child;
    }
  }
  pendingDescend_ = true;
  if (!target->canRequestFocus() && target != rootScope_.get()) {
    // A node that cannot take focus leaves it where it is, unless nothing has it.
    if (primary_) return;
    target = rootScope_.get();
  }
  FocusNode* old = primary_;
  // Each scope on the way up remembers the path to the new focus.
  FocusNode* remembered = target;
  for (FocusNode* p = target->parent(); p; p = p->parent()) {
    if (!p->isScope()) continue;
    static_cast<FocusScopeNode*>(p)->remember(remembered);
    remembered = p;
  }
  if (old == target && lostFocus_.empty()) return;
  primary_ = target;
  std::vector<FocusNode*> candidates = std::move(lostFocus_);
  lostFocus_.clear();
  for (FocusNode* n : pathToRoot(old)) candidates.push_back(n);
  for (FocusNode* n : pathToRoot(target)) candidates.push_back(n);
  std::vector<FocusNode*> changed;
  for (FocusNode* n : candidates) {
    if (std::find(changed.begin(), changed.end(), n) != changed.end()) continue;
    const bool has = n->hasFocus();
    if (has == n->hadFocus_) continue;
    n->hadFocus_ = has;
    changed.push_back(n);
  }
  // Notify after every flag is settled; a listener may request focus again, which
  // applies on the next turn. Losers hear first, then winners.
  std::stable_partition(changed.begin(), changed.end(), [](FocusNode* n) { return !n->hadFocus_; });
  auto alive = weak_.weak();
  for (FocusNode* n : changed) {
    if (!alive) return;
    if (n->manager_ != this || n->disposed()) continue;
    n->notifyFocusChange();
  }
}

void FocusManager::nodeDetached(FocusNode& node) {
  if (&node == rootScope_.get()) return;
  std::vector<FocusNode*> subtree;
  std::function<void(FocusNode&)> collect = [&](FocusNode& n) {
    subtree.push_back(&n);
    for (FocusNode* c : n.children_) collect(*c);
  };
  collect(node);
  for (FocusNode* p = node.parent(); p; p = p->parent())
    if (p->isScope())
      for (FocusNode* n : subtree) static_cast<FocusScopeNode*>(p)->forget(n);
  if (pending_ && std::find(subtree.begin(), subtree.end(), pending_) != subtree.end()) pending_ = nullptr;
  for (FocusNode* n : subtree) {
    std::erase(lostFocus_, n);
    n->hadFocus_ = false;
  }
  if (primary_ && std::find(subtree.begin(), subtree.end(), primary_) != subtree.end()) {
    // Focus goes back to the enclosing scope, which hands it to what it focused before;
    // the ancestors hear of their loss when that change applies.
    for (FocusNode* p = node.parent(); p; p = p->parent()) lostFocus_.push_back(p);
    primary_ = nullptr;
    FocusScopeNode* scope = node.enclosingScope();
    requestFocus(scope ? scope : rootScope_.get(), true);
  }
}

}  // namespace tarvik::engine
