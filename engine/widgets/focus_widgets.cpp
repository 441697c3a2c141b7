#include "engine/widgets/focus_widgets.hpp"

#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

namespace tarvik::engine {

namespace {

/// Publishes the focus node of a Focus widget to the widgets below.
class FocusMarker final : public InheritedWidget {
 public:
  FocusMarker(FocusNode* node, WidgetRef child) : node(node), child_(std::move(child)) {}
  const WidgetRef& child() const override { return child_; }
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const FocusMarker&>(old).node != node;
  }
  FocusNode* node;

 private:
  WidgetRef child_;
};

FocusNode* parentNodeOf(Element& context) {
  const FocusMarker* m = context.getInheritedWidgetOfExactType<FocusMarker>();
  return m ? m->node : nullptr;
}

// Runs in every build of every focus widget: a look-up, not a walk up the tree.
std::optional<double> orderFor(Element& context) {
  if (const auto* o = context.getInheritedWidgetOfExactType<FocusTraversalOrder>()) return o->props.order;
  return std::nullopt;
}

/// The shared state of Focus and FocusScope: attaches the node where the widget sits.
template <class W, class N>
class FocusStateBase : public State<W> {
 protected:
  virtual N* givenNode() const = 0;
  virtual void configure(N& node) const = 0;
  virtual bool autofocus() const = 0;
  virtual const std::function<void(bool)>& onFocusChange() const = 0;

  void initState() override {
    takeNode();
    if (autofocus()) scheduleAutofocus();
  }
  void didUpdateWidget(const W& old) override {
    (void)old;
    if (givenNode() != (owned_ ? nullptr : node_)) {
      release();
      takeNode();
    }
  }
  void dispose() override { release(); }

  N& node() { return *node_; }
  void place() {
    Element& ctx = this->context();
    FocusManager& manager = ctx.binding().focusManager();
    node_->attach(&ctx, manager);
    FocusNode* parent = parentNodeOf(ctx);
    node_->reparent(parent ? parent : &manager.rootScope());
    node_->traversalOrder = orderFor(ctx);
    configure(*node_);
  }

 private:
  void takeNode() {
    if (N* given = givenNode()) {
      node_ = given;
    } else {
      owned_ = std::make_unique<N>();
      node_ = owned_.get();
    }
    hadFocus_ = node_->hasFocus();
    listening_ = node_->addListener([this] {
      const bool has = node_->hasFocus();
      if (has == hadFocus_) return;
      hadFocus_ = has;
      if (this->mounted()) this->setState();  // the semantics flag follows
      if (onFocusChange()) onFocusChange()(has);
    });
  }
  void release() {
    listening_ = {};
    if (owned_) {
      owned_.reset();
    } else if (node_) {
      Element* taker = node_->context();
      node_->detach();
      // Another focus widget took the node meanwhile (the same node in a subtree built
      // anew, whose old state goes after the new one placed it): it attaches it again in
      // its next build, the next frame, so that a click then still focuses the node.
      if (taker && taker != &this->context()) taker->markNeedsBuild();
    }
    node_ = nullptr;
  }
  void scheduleAutofocus() {
    auto alive = weak_.weak();
    this->context().binding().scheduler().addPostFrameCallback([this, alive] {
      if (!alive || !node_ || !this->mounted()) return;
      FocusScopeNode* scope = node_->enclosingScope();
      if (!scope || !scope->focusedChild()) node_->requestFocus();
    });
  }

  N* node_ = nullptr;
  std::unique_ptr<N> owned_;
  platform::Subscription listening_;
  bool hadFocus_ = false;
  platform::WeakPtrFactory<FocusStateBase> weak_{this};
};

class FocusState final : public FocusStateBase<Focus, FocusNode> {
 public:
  WidgetRef build(BuildContext&) override {
    place();
    WidgetRef child = widget().props.child;
    if (widget().props.includeSemantics) {
      FocusNode* n = &node();
      child = Semantics({.properties = {.focusable = n->canRequestFocus(), .focused = n->hasFocus()},
                         .actions = {{SemanticsAction::focus, [n] { n->requestFocus(); }}},
                         .mergeOnly = true,
                         .child = child});
    }
    return FocusMarker(&node(), child);
  }

 protected:
  FocusNode* givenNode() const override { return widget().props.focusNode; }
  bool autofocus() const override { return widget().props.autofocus; }
  const std::function<void(bool)>& onFocusChange() const override { return widget().props.onFocusChange; }
  void configure(FocusNode& n) const override {
    const auto& p = widget().props;
    if (p.canRequestFocus) n.setCanRequestFocus(*p.canRequestFocus);
    if (p.skipTraversal) n.setSkipTraversal(*p.skipTraversal);
    if (p.descendantsAreFocusable) n.setDescendantsAreFocusable(*p.descendantsAreFocusable);
    if (p.descendantsAreTraversable) n.setDescendantsAreTraversable(*p.descendantsAreTraversable);
    if (p.onKeyEvent || !p.focusNode) n.onKeyEvent = p.onKeyEvent;
    if (!p.debugLabel.empty()) n.setDebugLabel(p.debugLabel);
  }
};

class FocusScopeState final : public FocusStateBase<FocusScope, FocusScopeNode> {
 public:
  WidgetRef build(BuildContext&) override {
    place();
    return FocusMarker(&node(), widget().props.child);
  }

 protected:
  FocusScopeNode* givenNode() const override { return widget().props.node; }
  bool autofocus() const override { return widget().props.autofocus; }
  const std::function<void(bool)>& onFocusChange() const override { return widget().props.onFocusChange; }
  void configure(FocusScopeNode& n) const override {
    const auto& p = widget().props;
    if (p.canRequestFocus) n.setCanRequestFocus(*p.canRequestFocus);
    if (p.onKeyEvent || !p.node) n.onKeyEvent = p.onKeyEvent;
    if (!p.debugLabel.empty()) n.setDebugLabel(p.debugLabel);
  }
};

class FocusTraversalGroupState final : public State<FocusTraversalGroup> {
 public:
  void initState() override { node_.setDebugLabel("FocusTraversalGroup"); }
  WidgetRef build(BuildContext&) override {
    const auto& p = widget().props;
    node_.traversalPolicy = p.policy ? p.policy : std::make_shared<ReadingOrderTraversalPolicy>();
    return Focus({.focusNode = &node_,
                  .canRequestFocus = false,
                  .skipTraversal = true,
                  .descendantsAreFocusable = p.descendantsAreFocusable,
                  .descendantsAreTraversable = p.descendantsAreTraversable,
                  .includeSemantics = false,
                  .child = p.child});
  }

 private:
  FocusNode node_;
};

}  // namespace

std::unique_ptr<StateBase> Focus::createState() const { return std::make_unique<FocusState>(); }
std::unique_ptr<StateBase> FocusScope::createState() const { return std::make_unique<FocusScopeState>(); }
std::unique_ptr<StateBase> FocusTraversalGroup::createState() const {
  return std::make_unique<FocusTraversalGroupState>();
}

FocusNode* Focus::maybeOf(BuildContext& context) { return parentNodeOf(context); }

FocusNode& Focus::of(BuildContext& context) {
  if (FocusNode* n = parentNodeOf(context)) return *n;
  return context.binding().focusManager().rootScope();
}

FocusScopeNode& FocusScope::of(BuildContext& context) {
  FocusNode* n = parentNodeOf(context);
  if (n && n->isScope()) return static_cast<FocusScopeNode&>(*n);
  if (n)
    if (FocusScopeNode* s = n->enclosingScope()) return *s;
  return context.binding().focusManager().rootScope();
}

WidgetRef ExcludeFocus::build(BuildContext&) const {
  return Focus({.canRequestFocus = false,
                .skipTraversal = true,
                .descendantsAreFocusable = !props.excluding,
                .includeSemantics = false,
                .child = props.child});
}

}  // namespace tarvik::engine
