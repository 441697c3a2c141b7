#include "engine/focus/focus_node.hpp"

#include "engine/focus/focus_manager.hpp"

#include <algorithm>

namespace tarvik::engine {

FocusNode::FocusNode(std::string debugLabel) : debugLabel_(std::move(debugLabel)) {}

FocusNode::~FocusNode() { detach(); }

bool FocusNode::ancestorsAllowFocus() const {
  for (FocusNode* p = parent_; p; p = p->parent_)
    if (!p->descendantsAreFocusable_) return false;
  return true;
}

bool FocusNode::canRequestFocus() const { return canRequestFocus_ && ancestorsAllowFocus(); }

void FocusNode::setCanRequestFocus(bool v) {
  if (v == canRequestFocus_) return;
  canRequestFocus_ = v;
  if (!v && hasPrimaryFocus()) unfocus();
}

void FocusNode::setDescendantsAreFocusable(bool v) {
  if (v == descendantsAreFocusable_) return;
  descendantsAreFocusable_ = v;
  if (!v && hasFocus() && !hasPrimaryFocus()) unfocus();
}

bool FocusNode::hasPrimaryFocus() const { return manager_ && manager_->primaryFocus() == this; }

bool FocusNode::hasFocus() const {
  if (!manager_) return false;
  for (FocusNode* n = manager_->primaryFocus(); n; n = n->parent_)
    if (n == this) return true;
  return false;
}

void FocusNode::requestFocus() {
  if (manager_) manager_->requestFocus(this, true);
}

void FocusNode::unfocus(UnfocusDisposition disposition) {
  if (!manager_ || !hasFocus()) return;
  FocusScopeNode* scope = disposition == UnfocusDisposition::scope && isScope() && parent_
                              ? parent_->enclosingScope()
                              : enclosingScope();
  if (!scope) scope = &manager_->rootScope();
  if (disposition == UnfocusDisposition::scope) {
    // The scope forgets what it focused, so the focus stays on the scope itself.
    scope->history_.clear();
    manager_->requestFocus(scope, false);
    return;
  }
  auto isBelowThis = [this](const FocusNode* n) {
    for (; n; n = n->parent_)
      if (n == this) return true;
    return false;
  };
  std::erase_if(scope->history_, isBelowThis);
  for (auto it = scope->history_.rbegin(); it != scope->history_.rend(); ++it) {
    if ((*it)->canRequestFocus()) {
      manager_->requestFocus(*it, true);
      return;
    }
  }
  manager_->requestFocus(scope, false);
}

FocusScopeNode* FocusNode::enclosingScope() const {
  for (FocusNode* p = parent_; p; p = p->parent_)
    if (p->isScope()) return static_cast<FocusScopeNode*>(p);
  return nullptr;
}

Rect FocusNode::rect() const { return manager_ ? manager_->rectOf(*this) : Rect{}; }

std::vector<FocusNode*> FocusNode::traversalDescendants() const {
  std::vector<FocusNode*> out;
  if (!descendantsAreFocusable_ || !descendantsAreTraversable_) return out;
  for (FocusNode* c : children_) {
    if (c->canRequestFocus_ && !c->skipTraversal_) out.push_back(c);
    auto below = c->traversalDescendants();
    out.insert(out.end(), below.begin(), below.end());
  }
  return out;
}

void FocusNode::attach(Element* context, FocusManager& manager) {
  context_ = context;
  manager_ = &manager;
}

void FocusNode::reparent(FocusNode* parent) {
  if (parent == parent_ || parent == this) return;
  const bool hadFocus = hasFocus();
  if (parent_) parent_->removeChild(this);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  // A focused node moved under another scope: that scope now remembers it.
  if (hadFocus && manager_) manager_->requestFocus(manager_->primaryFocus(), false);
}

void FocusNode::removeChild(FocusNode* child) { std::erase(children_, child); }

void FocusNode::detach() {
  if (manager_) manager_->nodeDetached(*this);
  if (parent_) parent_->removeChild(this);
  parent_ = nullptr;
  for (FocusNode* c : children_) c->parent_ = nullptr;
  children_.clear();
  context_ = nullptr;
  manager_ = nullptr;
}

FocusScopeNode::~FocusScopeNode() { history_.clear(); }

FocusNode* FocusScopeNode::focusedChild() const { return history_.empty() ? nullptr : history_.back(); }

void FocusScopeNode::remember(FocusNode* node) {
  std::erase(history_, node);
  history_.push_back(node);
}

void FocusScopeNode::forget(FocusNode* node) { std::erase(history_, node); }

}  // namespace tarvik::engine
