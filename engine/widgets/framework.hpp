#pragma once

#include "engine/foundation/change_notifier.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/widgets/widget.hpp"

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarvik::engine {

class BuildOwner;
class InheritedElement;
class RenderObjectElement;
class StateBase;
class WidgetsBinding;

/// Where a child sits in its parent: its index and the sibling element before it.
struct Slot {
  int index = 0;
  Element* previous = nullptr;
  bool operator==(const Slot&) const = default;
};

/// Something that bubbles up the element tree from where it is dispatched.
class Notification {
 public:
  virtual ~Notification() = default;
};

/// An instantiation of a widget at a place in the tree. Elements keep identity (and
/// state) across rebuilds while their widget can be updated; `BuildContext` is the
/// element seen from a build function.
class Element {
 public:
  explicit Element(WidgetRef widget);
  virtual ~Element();
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  /// `initial` until mounted; `active` in the tree; `inactive` once taken out, until the
  /// frame ends (a global key may still move it elsewhere); `defunct` once unmounted.
  enum class Lifecycle { initial, active, inactive, defunct };

  const Widget& widget() const { return *widget_; }
  const WidgetRef& widgetRef() const { return widget_; }
  Element* parent() const { return parent_; }
  int depth() const { return depth_; }
  const Slot& slot() const { return slot_; }
  BuildOwner* owner() const { return owner_; }
  bool mounted() const { return lifecycle_ == Lifecycle::active; }
  bool dirty() const { return dirty_; }
  Lifecycle lifecycle() const { return lifecycle_; }
  WidgetsBinding& binding() const;

  /// The nearest widget of exact type `T` above, registering this element as a
  /// dependant: when that widget changes (and says it should notify), this element
  /// rebuilds.
  template <class T>
  const T* dependOnInheritedWidgetOfExactType() {
    InheritedElement* e = findInherited(std::type_index(typeid(T)));
    if (!e) return nullptr;
    return static_cast<const T*>(dependOn(*e));
  }
  /// The same without registering a dependency.
  template <class T>
  const T* getInheritedWidgetOfExactType() const {
    InheritedElement* e = findInherited(std::type_index(typeid(T)));
    return e ? static_cast<const T*>(inheritedWidgetOf(*e)) : nullptr;
  }
  /// The nearest widget above of exact type `T`, or null; no dependency is registered.
  template <class T>
  const T* findAncestorWidgetOfExactType() const {
    for (Element* e = parent_; e; e = e->parent_)
      if (typeid(e->widget()) == typeid(T)) return static_cast<const T*>(&e->widget());
    return nullptr;
  }
  /// The nearest state above of type `T` (or derived from it), or null.
  template <class T>
  T* findAncestorStateOfType() const {
    for (Element* e = parent_; e; e = e->parent_)
      if (auto* s = dynamic_cast<T*>(e->stateObject())) return s;
    return nullptr;
  }
  /// The render object of this element or of the nearest one below it.
  RenderObject* findRenderObject() const;
  /// The size of this element's render box (after layout).
  Size size() const;
  /// Sends a notification to the ancestors, nearest first, until one handles it.
  void dispatchNotification(const Notification& notification);
  /// Calls `visitor` on each ancestor, nearest first, while it returns true.
  void visitAncestorElements(const std::function<bool(Element&)>& visitor) const;
  /// Calls `visitor` on each child element, in order.
  virtual void visitChildren(const std::function<void(Element&)>& visitor) const { (void)visitor; }

  /// Asks for a rebuild in the next frame.
  void markNeedsBuild();
  /// Rebuilds now if dirty (or always with `force`).
  void rebuild(bool force = false);

  // Tree management (used by the framework and by custom elements).

  /// Puts the element into the tree under `parent` at `slot`: it becomes active, takes its
  /// parent's owner and inherited widgets, and registers its global key. Overrides build
  /// their children after calling this.
  virtual void mount(Element* parent, Slot slot);
  /// Replaces the widget with `newWidget`, one of the same type and key
  /// (`Widget::canUpdate`); overrides update their children or rebuild.
  virtual void update(WidgetRef newWidget);
  /// Leaves the tree for good, at the end of the frame it was deactivated in; the element
  /// is destroyed after this.
  virtual void unmount();
  /// Takes the element out of the tree; it drops its dependencies on inherited widgets.
  virtual void deactivate();
  /// Brings an inactive element back (moved by a global key): it looks up its inherited
  /// widgets again and rebuilds when it had depended on any.
  virtual void activate();
  /// An inherited widget this element depends on changed; the default rebuilds.
  virtual void didChangeDependencies();
  /// Puts the render objects of this subtree into the render tree at `slot`.
  virtual void attachRenderObject(Slot slot);
  /// Takes the render objects of this subtree out of the render tree.
  virtual void detachRenderObject();
  /// Gives up ownership of a child that moves elsewhere (global keys).
  virtual std::unique_ptr<Element> forgetChild(Element& child);
  /// The render object a later sibling's render object is inserted after.
  RenderObject* renderObjectForSlot() const { return findRenderObject(); }

 protected:
  friend class BuildOwner;
  friend class InheritedElement;
  virtual void performRebuild() { dirty_ = false; }
  virtual StateBase* stateObject() const { return nullptr; }
  virtual bool handleNotification(const Notification& n) {
    (void)n;
    return false;
  }
  std::unique_ptr<Element> updateChild(std::unique_ptr<Element> child, const WidgetRef& newWidget, Slot slot);
  std::unique_ptr<Element> inflateWidget(const WidgetRef& widget, Slot slot);
  void deactivateChild(std::unique_ptr<Element> child);
  void updateSlotForChild(Element& child, Slot slot);
  virtual void updateSlot(Slot slot) { slot_ = slot; }
  void activateWithParent(Element* parent, Slot slot);
  InheritedElement* findInherited(std::type_index type) const;
  const Widget* dependOn(InheritedElement& ancestor);
  static const Widget* inheritedWidgetOf(const InheritedElement& e);
  virtual void updateInheritance();

  WidgetRef widget_;
  Element* parent_ = nullptr;
  BuildOwner* owner_ = nullptr;
  Slot slot_;
  int depth_ = 0;
  Lifecycle lifecycle_ = Lifecycle::initial;
  bool dirty_ = true;
  bool inDirtyList_ = false;
  bool hadUnsatisfiedDependencies_ = false;
  std::shared_ptr<const std::unordered_map<std::type_index, InheritedElement*>> inherited_;
  std::unordered_set<InheritedElement*> dependencies_;
};

/// Tracks dirty elements, rebuilds them in depth order, owns elements that were removed
/// until the frame ends (so global keys can move them), and keeps the global key table.
class BuildOwner {
 public:
  explicit BuildOwner(WidgetsBinding* binding = nullptr) : binding_(binding) {}
  /// Called once when the first element of a frame becomes dirty.
  std::function<void()> onBuildScheduled;

  void scheduleBuildFor(Element& element);
  /// Rebuilds every dirty element, parents before children.
  void buildScope();
  /// Unmounts the elements removed during the frame.
  void finalizeTree();
  bool hasDirtyElements() const { return !dirty_.empty(); }
  int lastRebuildCount() const { return lastRebuildCount_; }
  WidgetsBinding* binding() const { return binding_; }

  void registerGlobalKey(const KeyImpl* key, Element& element);
  void unregisterGlobalKey(const KeyImpl* key, Element& element);
  Element* elementForGlobalKey(const KeyImpl* key) const;
  void addInactive(std::unique_ptr<Element> element);
  std::unique_ptr<Element> takeInactive(Element& element);
  void forget(Element& element);

 private:
  WidgetsBinding* binding_;
  std::vector<Element*> dirty_;
  bool buildScheduled_ = false;
  bool building_ = false;
  bool dirtyNeedsSort_ = false;
  std::vector<std::unique_ptr<Element>> inactive_;
  std::unordered_map<const KeyImpl*, Element*> globalKeys_;
  int lastRebuildCount_ = 0;
};

// --- component widgets ---

/// An element that builds one child widget.
class ComponentElement : public Element {
 public:
  using Element::Element;
  void mount(Element* parent, Slot slot) override;
  void visitChildren(const std::function<void(Element&)>& visitor) const override;
  std::unique_ptr<Element> forgetChild(Element& child) override;
  Element* child() const { return child_.get(); }

 protected:
  void performRebuild() override;
  void updateSlot(Slot slot) override;
  virtual WidgetRef build() = 0;
  virtual void firstBuild() { rebuild(); }
  std::unique_ptr<Element> child_;
};

/// A widget described entirely by its configuration and the inherited data it reads.
class StatelessWidget : public Widget {
 public:
  using Widget::Widget;
  virtual WidgetRef build(BuildContext& context) const = 0;
  std::unique_ptr<Element> createElement() const override;
};

class StatefulElement;

/// The mutable part of a stateful widget, kept by its element across rebuilds. It owns
/// what it creates (controllers, subscriptions) and releases it in `dispose`.
class StateBase {
 public:
  virtual ~StateBase() = default;
  virtual void initState() {}
  virtual void didChangeDependencies() {}
  virtual void deactivate() {}
  virtual void activate() {}
  virtual void dispose() {}
  virtual WidgetRef build(BuildContext& context) = 0;
  /// Runs `fn` and rebuilds in the next frame.
  void setState(const std::function<void()>& fn = {});
  bool mounted() const;
  BuildContext& context() const;

 protected:
  friend class StatefulElement;
  virtual void didUpdateWidgetBase(const Widget& oldWidget) { (void)oldWidget; }
  virtual void setWidgetBase(const Widget& w) = 0;
  StatefulElement* element_ = nullptr;
};

/// The state of a widget of type `W`: `widget()` is the current configuration.
template <class W>
class State : public StateBase {
 public:
  const W& widget() const { return *widget_; }

 protected:
  /// Called when the parent rebuilt with a new configuration of the same widget type.
  virtual void didUpdateWidget(const W& oldWidget) { (void)oldWidget; }

 private:
  void didUpdateWidgetBase(const Widget& oldWidget) override { didUpdateWidget(static_cast<const W&>(oldWidget)); }
  void setWidgetBase(const Widget& w) override { widget_ = &static_cast<const W&>(w); }
  const W* widget_ = nullptr;
};

/// A widget whose part that changes over time lives in a `State`.
///
/// The widget itself stays an immutable configuration; `createState` is called once when
/// the widget is first put in the tree, and the state then survives rebuilds in which
/// the parent hands down a new widget of the same type and key (the state sees it as
/// `widget()` after `didUpdateWidget`). A different type or key at that place makes a new
/// element and a new state. Keep in the state what must outlive a rebuild: controllers,
/// subscriptions, animation tickers.
class StatefulWidget : public Widget {
 public:
  using Widget::Widget;
  virtual std::unique_ptr<StateBase> createState() const = 0;
  std::unique_ptr<Element> createElement() const override;
};

/// The element of a `StatefulWidget`: owns its `State` and drives its lifecycle.
///
/// On mount it creates the state, calls `initState` and `didChangeDependencies`, then
/// builds. When either of those throws, the failure is logged and the element shows the
/// error widget in place of the state's build. An update with a new widget calls
/// `didUpdateWidget` and rebuilds; a change of an inherited widget the state depends on
/// calls `didChangeDependencies` before the next build. Deactivation (the element leaves
/// the tree, possibly to move with a global key) calls `deactivate`, reinsertion calls
/// `activate`, and unmounting at the end of the frame calls `dispose`.
class StatefulElement : public ComponentElement {
 public:
  explicit StatefulElement(WidgetRef widget);
  ~StatefulElement() override;
  StateBase& state() const { return *state_; }
  void update(WidgetRef newWidget) override;
  void activate() override;
  void deactivate() override;
  void unmount() override;
  void didChangeDependencies() override;

 protected:
  WidgetRef build() override;
  void firstBuild() override;
  void performRebuild() override;
  StateBase* stateObject() const override { return state_.get(); }

 private:
  std::unique_ptr<StateBase> state_;
  bool didChangeDependencies_ = false;
  std::string setupError_;
};

/// A widget with one child that it hands down unchanged.
class ProxyWidget : public Widget {
 public:
  using Widget::Widget;
  virtual const WidgetRef& child() const = 0;
};

/// The element of a `ProxyWidget`: its child is the widget's child. An update calls
/// `updated` with the widget it replaced, then rebuilds.
class ProxyElement : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  void update(WidgetRef newWidget) override;

 protected:
  WidgetRef build() override { return static_cast<const ProxyWidget&>(widget()).child(); }
  virtual void updated(const ProxyWidget& oldWidget) { (void)oldWidget; }
};

/// Data made available to a subtree, found by type with `dependOnInheritedWidgetOfExactType`.
class InheritedWidget : public ProxyWidget {
 public:
  using ProxyWidget::ProxyWidget;
  /// Whether dependants must rebuild when this widget replaces `oldWidget`.
  virtual bool updateShouldNotify(const InheritedWidget& oldWidget) const = 0;
  std::unique_ptr<Element> createElement() const override;
};

/// The element of an `InheritedWidget`. It keeps the elements that depend on it and,
/// when a new widget says `updateShouldNotify`, has each of them rebuild. The subtree
/// below finds it by type through the table each element inherits from its parent.
class InheritedElement : public ProxyElement {
 public:
  using ProxyElement::ProxyElement;
  void addDependent(Element& e) { dependents_.insert(&e); }
  void removeDependent(Element& e) { dependents_.erase(&e); }
  const std::unordered_set<Element*>& dependents() const { return dependents_; }
  /// Rebuilds every dependant.
  void notifyDependents();
  void deactivate() override;

 protected:
  void updated(const ProxyWidget& oldWidget) override;
  void updateInheritance() override;

 private:
  std::unordered_set<Element*> dependents_;
};

/// An inherited widget whose dependants rebuild whenever its notifier notifies.
class InheritedNotifierBase : public InheritedWidget {
 public:
  using InheritedWidget::InheritedWidget;
  virtual Listenable* listenable() const = 0;
  bool updateShouldNotify(const InheritedWidget& oldWidget) const override {
    return static_cast<const InheritedNotifierBase&>(oldWidget).listenable() != listenable();
  }
  std::unique_ptr<Element> createElement() const override;
};

/// Puts layout data (flex factor, position) on the render object of its child.
class ParentDataWidget : public ProxyWidget {
 public:
  using ProxyWidget::ProxyWidget;
  /// Writes the data; marks the parent for layout when something changed.
  virtual void applyParentData(RenderObject& renderObject) const = 0;
  std::unique_ptr<Element> createElement() const override;
};

/// The element of a `ParentDataWidget`: after each update it writes the widget's data on
/// the nearest render objects below it.
class ParentDataElement : public ProxyElement {
 public:
  using ProxyElement::ProxyElement;

 protected:
  void updated(const ProxyWidget& oldWidget) override;
};

/// The widget shown in place of one whose build failed (a red box with the message).
WidgetRef makeErrorWidget(const std::string& message);

// --- render object widgets ---

/// A widget that configures a render object: the bridge from widgets to rendering.
///
/// Its element calls `createRenderObject` once when mounted and `updateRenderObject`
/// whenever a new widget of the same type and key replaces this one, so the render object
/// (and its layout and paint caches) outlives rebuilds. `updateRenderObject` should set
/// every property from the widget and let the render object mark itself for layout or
/// paint only when a value really changed. Subclasses choose the number of children:
/// `LeafRenderObjectWidget`, `SingleChildRenderObjectWidget`,
/// `MultiChildRenderObjectWidget`.
class RenderObjectWidget : public Widget {
 public:
  using Widget::Widget;
  virtual std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const = 0;
  virtual void updateRenderObject(BuildContext& context, RenderObject& renderObject) const {
    (void)context;
    (void)renderObject;
  }
};

/// The element of a `RenderObjectWidget`: owns the widget's render object while it is
/// detached and places it into the render tree under the render object of the nearest
/// `RenderObjectElement` above (its ancestor), at the position its slot gives.
///
/// Elements between the two (stateless, stateful, inherited) have no render object of
/// their own, so the render tree is the element tree with those left out. Parent data
/// widgets between this element and its ancestor write their data (flex factor,
/// position) onto this render object. On unmount the render object is disposed and
/// destroyed with its subtree.
class RenderObjectElement : public Element {
 public:
  using Element::Element;
  ~RenderObjectElement() override;
  RenderObject* renderObject() const { return renderObject_; }
  void mount(Element* parent, Slot slot) override;
  void update(WidgetRef newWidget) override;
  void unmount() override;
  void attachRenderObject(Slot slot) override;
  void detachRenderObject() override;
  /// Child render object management (called by descendants).
  virtual void insertRenderObjectChild(std::unique_ptr<RenderObject> child, Slot slot);
  virtual void moveRenderObjectChild(RenderObject& child, Slot oldSlot, Slot newSlot);
  virtual std::unique_ptr<RenderObject> removeRenderObjectChild(RenderObject& child, Slot slot);

 protected:
  void performRebuild() override;
  void updateSlot(Slot slot) override;
  RenderObjectElement* ancestorRenderObjectElement() const;
  void applyParentData();
  RenderObject* renderObject_ = nullptr;
  std::unique_ptr<RenderObject> held_;  // owned here while not attached to a parent
  RenderObjectElement* ancestor_ = nullptr;
};

/// A render-object widget with no children (text, an image, a painted box).
class LeafRenderObjectWidget : public RenderObjectWidget {
 public:
  using RenderObjectWidget::RenderObjectWidget;
  std::unique_ptr<Element> createElement() const override;
};

/// A render-object widget with at most one child (padding, alignment, a clip).
class SingleChildRenderObjectWidget : public RenderObjectWidget {
 public:
  using RenderObjectWidget::RenderObjectWidget;
  virtual const WidgetRef& child() const = 0;
  std::unique_ptr<Element> createElement() const override;
};

/// The element of a `SingleChildRenderObjectWidget`: its child's render object becomes
/// the only child of its own.
class SingleChildRenderObjectElement : public RenderObjectElement {
 public:
  using RenderObjectElement::RenderObjectElement;
  void mount(Element* parent, Slot slot) override;
  void update(WidgetRef newWidget) override;
  void visitChildren(const std::function<void(Element&)>& visitor) const override;
  std::unique_ptr<Element> forgetChild(Element& child) override;

 private:
  std::unique_ptr<Element> child_;
};

/// A render-object widget with a list of children (rows, columns, stacks).
class MultiChildRenderObjectWidget : public RenderObjectWidget {
 public:
  using RenderObjectWidget::RenderObjectWidget;
  virtual const WidgetList& children() const = 0;
  std::unique_ptr<Element> createElement() const override;
};

/// The element of a `MultiChildRenderObjectWidget`: one child element per widget, their
/// render objects in the same order under its own.
class MultiChildRenderObjectElement : public RenderObjectElement {
 public:
  using RenderObjectElement::RenderObjectElement;
  void mount(Element* parent, Slot slot) override;
  void update(WidgetRef newWidget) override;
  void visitChildren(const std::function<void(Element&)>& visitor) const override;
  std::unique_ptr<Element> forgetChild(Element& child) override;

 protected:
  /// Reconciles children with new widgets: keeps elements whose type and key match,
  /// moves keyed elements to their new places, and creates or removes the rest.
  void updateChildren(const WidgetList& newWidgets);
  std::vector<std::unique_ptr<Element>> children_;
  std::vector<std::unique_ptr<Element>>* updating_ = nullptr;
  std::unordered_map<Key, std::unique_ptr<Element>>* updatingKeyed_ = nullptr;
};

/// The root of an element tree, holding the render view's child.
class RootElement : public RenderObjectElement {
 public:
  explicit RootElement(RenderObject& rootRenderObject);
  /// Makes this the active root of `owner`'s tree and builds the child widget, if any.
  void mountRoot(BuildOwner& owner);
  /// Shows `child` under the root: at once when mounted, otherwise when mounted.
  void setChildWidget(WidgetRef child);
  void visitChildren(const std::function<void(Element&)>& visitor) const override;
  std::unique_ptr<Element> forgetChild(Element& child) override;
  void insertRenderObjectChild(std::unique_ptr<RenderObject> child, Slot slot) override;
  std::unique_ptr<RenderObject> removeRenderObjectChild(RenderObject& child, Slot slot) override;

 protected:
  void performRebuild() override;

 private:
  WidgetRef childWidget_;
  std::unique_ptr<Element> child_;
};

/// A key that is unique in the whole tree: the element (and state) under it moves with
/// it when its widget appears under another parent in the same frame.
class GlobalKey {
 public:
  GlobalKey();
  explicit GlobalKey(std::string debugLabel);
  operator Key() const { return key_; }
  const Key& key() const { return key_; }
  /// The element that carries this key now, or null when none is in the tree.
  Element* currentContext() const;
  /// That element's widget, or null.
  const Widget* currentWidget() const;
  /// That element's state when it is a stateful element whose state is an `S`, or null.
  template <class S>
  S* currentState() const {
    Element* e = currentContext();
    auto* se = dynamic_cast<StatefulElement*>(e);
    return se ? dynamic_cast<S*>(&se->state()) : nullptr;
  }
  bool operator==(const GlobalKey& o) const { return key_ == o.key_; }

 private:
  Key key_;
};

}  // namespace tarvik::engine
