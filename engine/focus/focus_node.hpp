#pragma once

#include "engine/foundation/change_notifier.hpp"
#include "engine/foundation/geometry.hpp"
#include "engine/services/key_event.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::engine {

class Element;
class FocusManager;
class FocusScopeNode;
class FocusTraversalPolicy;

/// What a key handler did with an event: handled stops it; ignored passes it to the
/// next handler up the focus tree; skipRemainingHandlers stops it without handling it
/// (the host then treats it as unhandled).
enum class KeyEventResult { handled, ignored, skipRemainingHandlers };

/// Where focus goes when a node gives it up: to the enclosing scope itself (which then
/// forgets what it had focused), or back to what that scope focused before this node.
enum class UnfocusDisposition { scope, previouslyFocusedChild };

/// One place that can hold keyboard focus. Nodes form a tree that follows the widget
/// tree (each `Focus` widget puts its node under the nearest node above it). A node has
/// focus when it or a node below it is the primary focus; key events go to the primary
/// focus first and then up through its ancestors. Listeners hear every change of
/// `hasFocus`. A node is owned by whoever made it (a state or a caller); destroying it
/// takes it out of the tree, and focus then returns to its scope.
class FocusNode : public ChangeNotifier {
 public:
  using KeyHandler = std::function<KeyEventResult(FocusNode&, const KeyEvent&)>;

  explicit FocusNode(std::string debugLabel = {});
  ~FocusNode() override;

  const std::string& debugLabel() const { return debugLabel_; }
  void setDebugLabel(std::string label) { debugLabel_ = std::move(label); }

  /// Whether this node may become the primary focus (others still pass key events).
  bool canRequestFocus() const;
  void setCanRequestFocus(bool v);
  /// Left out of Tab and arrow traversal (it may still be focused otherwise).
  bool skipTraversal() const { return skipTraversal_; }
  void setSkipTraversal(bool v) { skipTraversal_ = v; }
  /// When false, no node below this one can take focus.
  bool descendantsAreFocusable() const { return descendantsAreFocusable_; }
  void setDescendantsAreFocusable(bool v);
  bool descendantsAreTraversable() const { return descendantsAreTraversable_; }
  void setDescendantsAreTraversable(bool v) { descendantsAreTraversable_ = v; }
  KeyHandler onKeyEvent;

  /// Whether this node or a descendant is the primary focus.
  bool hasFocus() const;
  bool hasPrimaryFocus() const;
  /// Asks for focus (for a scope: for the node it last focused). The change applies on
  /// the loop right after the current event.
  void requestFocus();
  /// Gives up focus, to the place `disposition` says. With `previouslyFocusedChild` the
  /// enclosing scope forgets this node and whatever lies below it, and focus goes to the
  /// latest node it focused before that can still take focus (the scope itself if none).
  void unfocus(UnfocusDisposition disposition = UnfocusDisposition::scope);

  FocusNode* parent() const { return parent_; }
  const std::vector<FocusNode*>& children() const { return children_; }
  /// The nearest scope above this node.
  FocusScopeNode* enclosingScope() const;
  /// Whether this node is a scope.
  virtual bool isScope() const { return false; }
  /// The element that shows this node (for geometry and lookups); null while detached.
  Element* context() const { return context_; }
  FocusManager* manager() const { return manager_; }
  /// The global rectangle of the node's widget (empty without one).
  Rect rect() const;
  /// Nodes that may receive focus during traversal, below this node, in tree order.
  std::vector<FocusNode*> traversalDescendants() const;
  /// A traversal group sets the policy its members are ordered by.
  std::shared_ptr<FocusTraversalPolicy> traversalPolicy;
  /// Ordering key for ordered traversal (set from `FocusTraversalOrder`).
  std::optional<double> traversalOrder;

  // Tree management for the focus widgets.
  void attach(Element* context, FocusManager& manager);
  void reparent(FocusNode* parent);
  void detach();

 protected:
  friend class FocusManager;
  friend class FocusScopeNode;
  void notifyFocusChange() { notifyListeners(); }
  bool ancestorsAllowFocus() const;
  void removeChild(FocusNode* child);
  std::string debugLabel_;
  bool canRequestFocus_ = true;
  bool skipTraversal_ = false;
  bool descendantsAreFocusable_ = true;
  bool descendantsAreTraversable_ = true;
  FocusNode* parent_ = nullptr;
  std::vector<FocusNode*> children_;
  Element* context_ = nullptr;
  FocusManager* manager_ = nullptr;
  bool hadFocus_ = false;
};

/// A node that remembers which of its descendants had focus last, so that focus
/// returns there when the scope gets focus again (a dialog, a panel, a page).
class FocusScopeNode : public FocusNode {
 public:
  using FocusNode::FocusNode;
  ~FocusScopeNode() override;
  bool isScope() const override { return true; }
  /// The descendant focused most recently in this scope (not in nested scopes), if any.
  FocusNode* focusedChild() const;

 private:
  friend class FocusManager;
  friend class FocusNode;
  void remember(FocusNode* node);
  void forget(FocusNode* node);
  std::vector<FocusNode*> history_;
};

}  // namespace tarvik::engine
