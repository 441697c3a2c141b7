#include "engine/widgets/framework.hpp"

#include "engine/widgets/widgets_binding.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <algorithm>

namespace tarvik::engine {

namespace {

class GlobalKeyImpl final : public KeyImpl {
 public:
  explicit GlobalKeyImpl(std::string label) : label_(std::move(label)) {}
  bool equals(const KeyImpl& other) const override { return &other == this; }
  std::size_t hash() const override { return std::hash<const void*>{}(this); }
  std::string describe() const override { return "[GlobalKey " + label_ + "]"; }
  bool isGlobal() const override { return true; }
  mutable Element* element = nullptr;

 private:
  std::string label_;
};

const GlobalKeyImpl* globalImpl(const Key& key) {
  return key.isGlobal() ? static_cast<const GlobalKeyImpl*>(key.impl()) : nullptr;
}

}  // namespace

// --- GlobalKey ---

GlobalKey::GlobalKey() : key_(std::make_shared<GlobalKeyImpl>("")) {}
GlobalKey::GlobalKey(std::string label) : key_(std::make_shared<GlobalKeyImpl>(std::move(label))) {}
Element* GlobalKey::currentContext() const { return globalImpl(key_)->element; }
const Widget* GlobalKey::currentWidget() const {
  Element* e = currentContext();
  return e ? &e->widget() : nullptr;
}

// --- BuildOwner ---

void BuildOwner::scheduleBuildFor(Element& element) {
  if (element.inDirtyList_) return;
  if (!buildScheduled_ && !building_) {
    buildScheduled_ = true;
    if (onBuildScheduled) onBuildScheduled();
  }
  element.inDirtyList_ = true;
  dirty_.push_back(&element);
  dirtyNeedsSort_ = true;
}

void BuildOwner::buildScope() {
  building_ = true;
  int count = 0;
  std::sort(dirty_.begin(), dirty_.end(), [](Element* a, Element* b) { return a->depth() < b->depth(); });
  dirtyNeedsSort_ = false;
  for (std::size_t i = 0; i < dirty_.size(); ++i) {
    Element* e = dirty_[i];
    if (e->mounted() && e->dirty()) {
      e->rebuild();
      ++count;
    }
    if (dirtyNeedsSort_) {
      // Elements marked during the build: sort what is left and go on.
      std::sort(dirty_.begin() + std::ptrdiff_t(i) + 1, dirty_.end(),
                [](Element* a, Element* b) { return a->depth() < b->depth(); });
      dirtyNeedsSort_ = false;
    }
  }
  for (Element* e : dirty_) e->inDirtyList_ = false;
  dirty_.clear();
  building_ = false;
  buildScheduled_ = false;
  lastRebuildCount_ = count;
}

void BuildOwner::finalizeTree() {
  while (!inactive_.empty()) {
    auto list = std::move(inactive_);
    inactive_.clear();
    for (auto& e : list) {
      std::function<void(Element&)> unmountAll = [&](Element& el) {
        el.visitChildren(unmountAll);
        el.unmount();
      };
      unmountAll(*e);
    }
  }
}

void BuildOwner::registerGlobalKey(const KeyImpl* key, Element& element) {
  auto* impl = static_cast<const GlobalKeyImpl*>(key);
  if (impl->element && impl->element != &element && impl->element->mounted()) {
    throw platform::StateError("DUPLICATE_GLOBAL_KEY", "a GlobalKey is used by two widgets at once: " + impl->describe());
  }
  impl->element = &element;
  globalKeys_[key] = &element;
}

void BuildOwner::unregisterGlobalKey(const KeyImpl* key, Element& element) {
  auto* impl = static_cast<const GlobalKeyImpl*>(key);
  if (impl->element == &element) impl->element = nullptr;
  auto it = globalKeys_.find(key);
  if (it != globalKeys_.end() && it->second == &element) globalKeys_.erase(it);
}

Element* BuildOwner::elementForGlobalKey(const KeyImpl* key) const {
  auto it = globalKeys_.find(key);
  return it == globalKeys_.end() ? nullptr : it->second;
}

void BuildOwner::addInactive(std::unique_ptr<Element> element) {
  std::function<void(Element&)> deactivateAll = [&](Element& e) {
    e.deactivate();
    e.visitChildren(deactivateAll);
  };
  deactivateAll(*element);
  inactive_.push_back(std::move(element));
}

std::unique_ptr<Element> BuildOwner::takeInactive(Element& element) {
  auto it = std::find_if(inactive_.begin(), inactive_.end(), [&](const auto& e) { return e.get() == &element; });
  if (it == inactive_.end()) return nullptr;
  auto out = std::move(*it);
  inactive_.erase(it);
  return out;
}

void BuildOwner::forget(Element& element) {
  if (element.inDirtyList_) {
    std::erase(dirty_, &element);
    element.inDirtyList_ = false;
  }
}

// --- Element ---

Element::Element(WidgetRef widget) : widget_(std::move(widget)) {}

Element::~Element() {
  if (owner_) owner_->forget(*this);
}

WidgetsBinding& Element::binding() const {
  if (!owner_ || !owner_->binding()) throw platform::StateError("NO_BINDING", "element is not in a bound tree");
  return *owner_->binding();
}

void Element::mount(Element* parent, Slot slot) {
  parent_ = parent;
  slot_ = slot;
  lifecycle_ = Lifecycle::active;
  depth_ = parent ? parent->depth_ + 1 : 1;
  if (parent) owner_ = parent->owner_;
  if (auto* g = globalImpl(widget_->key())) owner_->registerGlobalKey(g, *this);
  updateInheritance();
}

void Element::updateInheritance() { inherited_ = parent_ ? parent_->inherited_ : nullptr; }

void Element::update(WidgetRef newWidget) { widget_ = std::move(newWidget); }

void Element::unmount() {
  if (auto* g = globalImpl(widget_->key())) owner_->unregisterGlobalKey(g, *this);
  lifecycle_ = Lifecycle::defunct;
}

void Element::deactivate() {
  for (InheritedElement* d : dependencies_) d->removeDependent(*this);
  hadUnsatisfiedDependencies_ = !dependencies_.empty() || hadUnsatisfiedDependencies_;
  dependencies_.clear();
  lifecycle_ = Lifecycle::inactive;
}

void Element::activate() {
  const bool hadDependencies = hadUnsatisfiedDependencies_;
  lifecycle_ = Lifecycle::active;
  updateInheritance();
  hadUnsatisfiedDependencies_ = false;
  if (dirty_) owner_->scheduleBuildFor(*this);
  if (hadDependencies) didChangeDependencies();
}

void Element::didChangeDependencies() { markNeedsBuild(); }

void Element::attachRenderObject(Slot slot) {
  visitChildren([&](Element& c) { c.attachRenderObject(slot); });
  slot_ = slot;
}

void Element::detachRenderObject() {
  visitChildren([](Element& c) { c.detachRenderObject(); });
}

std::unique_ptr<Element> Element::forgetChild(Element&) { return nullptr; }

RenderObject* Element::findRenderObject() const {
  const Element* e = this;
  while (e) {
    if (auto* r = dynamic_cast<const RenderObjectElement*>(e)) return r->renderObject();
    const Element* next = nullptr;
    e->visitChildren([&](Element& c) {
      if (!next) next = &c;
    });
    e = next;
  }
  return nullptr;
}

Size Element::size() const {
  auto* box = dynamic_cast<RenderBox*>(findRenderObject());
  return box ? box->size() : Size{};
}

void Element::dispatchNotification(const Notification& n) {
  for (Element* e = parent_; e; e = e->parent_) {
    if (e->handleNotification(n)) return;
  }
}

void Element::visitAncestorElements(const std::function<bool(Element&)>& visitor) const {
  for (Element* e = parent_; e; e = e->parent_)
    if (!visitor(*e)) return;
}

void Element::markNeedsBuild() {
  if (lifecycle_ != Lifecycle::active) {
    dirty_ = true;
    return;
  }
  if (dirty_) {
    if (!inDirtyList_ && owner_) owner_->scheduleBuildFor(*this);
    return;
  }
  dirty_ = true;
  if (owner_) owner_->scheduleBuildFor(*this);
}

void Element::rebuild(bool force) {
  if (lifecycle_ != Lifecycle::active || (!dirty_ && !force)) return;
  performRebuild();
}

InheritedElement* Element::findInherited(std::type_index type) const {
  if (!inherited_) return nullptr;
  auto it = inherited_->find(type);
  return it == inherited_->end() ? nullptr : it->second;
}

const Widget* Element::dependOn(InheritedElement& ancestor) {
  dependencies_.insert(&ancestor);
  ancestor.addDependent(*this);
  return &ancestor.widget();
}

const Widget* Element::inheritedWidgetOf(const InheritedElement& e) { return &e.widget(); }

std::unique_ptr<Element> Element::updateChild(std::unique_ptr<Element> child, const WidgetRef& newWidget, Slot slot) {
  if (!newWidget) {
    if (child) deactivateChild(std::move(child));
    return nullptr;
  }
  if (child) {
    if (child->widget_ == newWidget) {
      if (!(child->slot_ == slot)) updateSlotForChild(*child, slot);
      return child;
    }
    if (Widget::canUpdate(child->widget(), *newWidget)) {
      if (!(child->slot_ == slot)) updateSlotForChild(*child, slot);
      child->update(newWidget);
      return child;
    }
    deactivateChild(std::move(child));
  }
  return inflateWidget(newWidget, slot);
}

std::unique_ptr<Element> Element::inflateWidget(const WidgetRef& widget, Slot slot) {
  if (auto* g = globalImpl(widget->key())) {
    if (Element* existing = g->element; existing && Widget::canUpdate(existing->widget(), *widget)) {
      std::unique_ptr<Element> taken;
      if (existing->lifecycle_ == Lifecycle::inactive) taken = owner_->takeInactive(*existing);
      // Still under its old parent: a parent that has not rebuilt yet, or one that was
      // itself deactivated this frame (the element is then inside an inactive subtree,
      // not a root of the inactive list). Take it out of that parent.
      if (!taken && existing->parent_) {
        Element* oldParent = existing->parent_;
        taken = oldParent->forgetChild(*existing);
        if (taken) {
          taken->parent_ = nullptr;
          taken->detachRenderObject();
          owner_->addInactive(std::move(taken));
          taken = owner_->takeInactive(*existing);
        }
      }
      if (taken) {
        taken->activateWithParent(this, slot);
        return updateChild(std::move(taken), widget, slot);
      }
    }
  }
  std::unique_ptr<Element> e = widget->createElement();
  e->widget_ = widget;
  e->owner_ = owner_;
  e->mount(this, slot);
  return e;
}

void Element::activateWithParent(Element* parent, Slot slot) {
  parent_ = parent;
  owner_ = parent->owner_;
  std::function<void(Element&)> redepth = [&](Element& e) {
    e.depth_ = e.parent_ ? e.parent_->depth_ + 1 : 1;
    e.visitChildren(redepth);
  };
  redepth(*this);
  std::function<void(Element&)> activateAll = [&](Element& e) {
    e.activate();
    e.visitChildren(activateAll);
  };
  activateAll(*this);
  attachRenderObject(slot);
}

void Element::deactivateChild(std::unique_ptr<Element> child) {
  child->parent_ = nullptr;
  child->detachRenderObject();
  owner_->addInactive(std::move(child));
}

void Element::updateSlotForChild(Element& child, Slot slot) {
  std::function<void(Element&)> visit = [&](Element& e) {
    e.updateSlot(slot);
    if (!dynamic_cast<RenderObjectElement*>(&e)) e.visitChildren(visit);
  };
  visit(child);
}

// --- ComponentElement ---

void ComponentElement::mount(Element* parent, Slot slot) {
  Element::mount(parent, slot);
  firstBuild();
}

void ComponentElement::visitChildren(const std::function<void(Element&)>& visitor) const {
  if (child_) visitor(*child_);
}

std::unique_ptr<Element> ComponentElement::forgetChild(Element& child) {
  if (child_.get() != &child) return nullptr;
  return std::move(child_);
}

void ComponentElement::updateSlot(Slot slot) { slot_ = slot; }

void ComponentElement::performRebuild() {
  WidgetRef built;
  try {
    built = build();
  } catch (const std::exception& error) {
    platform::logError("tarvik.engine.widgets",
                       std::string("build failed for ") + typeid(widget()).name() + ": " + platform::errorText(error));
    built = makeErrorWidget(platform::errorText(error));
  }
  dirty_ = false;
  child_ = updateChild(std::move(child_), built, slot_);
}

// --- stateless / stateful ---

namespace {
class StatelessElement final : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;

 protected:
  WidgetRef build() override { return static_cast<const StatelessWidget&>(widget()).build(*this); }
  void update(WidgetRef newWidget) override {
    Element::update(std::move(newWidget));
    rebuild(true);
  }
};
}  // namespace

std::unique_ptr<Element> StatelessWidget::createElement() const {
  return std::make_unique<StatelessElement>(WidgetRef::unowned(*this));
}

void StateBase::setState(const std::function<void()>& fn) {
  if (fn) fn();
  if (element_) element_->markNeedsBuild();
}
bool StateBase::mounted() const { return element_ && element_->mounted(); }
BuildContext& StateBase::context() const {
  if (!element_) throw platform::StateError("NOT_MOUNTED", "state has no element");
  return *element_;
}

std::unique_ptr<Element> StatefulWidget::createElement() const {
  return std::make_unique<StatefulElement>(WidgetRef::unowned(*this));
}

StatefulElement::StatefulElement(WidgetRef widget) : ComponentElement(std::move(widget)) {}
StatefulElement::~StatefulElement() = default;

void StatefulElement::firstBuild() {
  state_ = static_cast<const StatefulWidget&>(widget()).createState();
  state_->element_ = this;
  state_->setWidgetBase(widget());
  try {
    state_->initState();
    state_->didChangeDependencies();
  } catch (const std::exception& error) {
    setupError_ = platform::errorText(error);
    platform::logError("tarvik.engine.widgets",
                       std::string("state setup failed for ") + typeid(widget()).name() + ": " + setupError_);
  }
  rebuild();
}

WidgetRef StatefulElement::build() {
  if (!setupError_.empty()) return makeErrorWidget(setupError_);
  return state_->build(*this);
}

void StatefulElement::performRebuild() {
  if (didChangeDependencies_) {
    didChangeDependencies_ = false;
    state_->didChangeDependencies();
  }
  ComponentElement::performRebuild();
}

void StatefulElement::update(WidgetRef newWidget) {
  WidgetRef old = widget_;
  Element::update(std::move(newWidget));
  state_->setWidgetBase(widget());
  state_->didUpdateWidgetBase(*old);
  rebuild(true);
}

void StatefulElement::activate() {
  ComponentElement::activate();
  state_->activate();
  markNeedsBuild();
}

void StatefulElement::deactivate() {
  state_->deactivate();
  ComponentElement::deactivate();
}

void StatefulElement::unmount() {
  ComponentElement::unmount();
  state_->dispose();
  state_->element_ = nullptr;
}

void StatefulElement::didChangeDependencies() {
  ComponentElement::didChangeDependencies();
  didChangeDependencies_ = true;
}

// --- proxies ---

void ProxyElement::update(WidgetRef newWidget) {
  WidgetRef old = widget_;
  Element::update(std::move(newWidget));
  updated(static_cast<const ProxyWidget&>(*old));
  rebuild(true);
}

std::unique_ptr<Element> InheritedWidget::createElement() const {
  return std::make_unique<InheritedElement>(WidgetRef::unowned(*this));
}

void InheritedElement::updateInheritance() {
  auto map = parent_ && parent_->inherited_
                 ? std::make_shared<std::unordered_map<std::type_index, InheritedElement*>>(*parent_->inherited_)
                 : std::make_shared<std::unordered_map<std::type_index, InheritedElement*>>();
  (*map)[std::type_index(typeid(widget()))] = this;
  inherited_ = std::move(map);
}

void InheritedElement::updated(const ProxyWidget& oldWidget) {
  if (static_cast<const InheritedWidget&>(widget()).updateShouldNotify(static_cast<const InheritedWidget&>(oldWidget))) {
    notifyDependents();
  }
}

void InheritedElement::notifyDependents() {
  auto copy = dependents_;
  for (Element* d : copy) d->didChangeDependencies();
}

void InheritedElement::deactivate() {
  // Dependants below are deactivated with this element; the ones that stay (moved by a
  // global key) re-resolve their dependencies when reactivated.
  ProxyElement::deactivate();
}

namespace {
class InheritedNotifierElement final : public InheritedElement {
 public:
  using InheritedElement::InheritedElement;
  void mount(Element* parent, Slot slot) override {
    InheritedElement::mount(parent, slot);
    listen();
  }
  void unmount() override {
    subscription_.cancel();
    InheritedElement::unmount();
  }

 protected:
  void updated(const ProxyWidget& oldWidget) override {
    if (static_cast<const InheritedNotifierBase&>(oldWidget).listenable() !=
        static_cast<const InheritedNotifierBase&>(widget()).listenable()) {
      listen();
    }
    InheritedElement::updated(oldWidget);
  }

 private:
  void listen() {
    subscription_.cancel();
    if (auto* l = static_cast<const InheritedNotifierBase&>(widget()).listenable()) {
      subscription_ = l->addListener([this] { notifyDependents(); });
    }
  }
  Subscription subscription_;
};
}  // namespace

std::unique_ptr<Element> InheritedNotifierBase::createElement() const {
  return std::make_unique<InheritedNotifierElement>(WidgetRef::unowned(*this));
}

std::unique_ptr<Element> ParentDataWidget::createElement() const {
  return std::make_unique<ParentDataElement>(WidgetRef::unowned(*this));
}

void ParentDataElement::updated(const ProxyWidget&) {
  // Apply to the render objects right below.
  std::function<void(Element&)> apply = [&](Element& e) {
    if (auto* r = dynamic_cast<RenderObjectElement*>(&e)) {
      if (r->renderObject()) static_cast<const ParentDataWidget&>(widget()).applyParentData(*r->renderObject());
      return;
    }
    e.visitChildren(apply);
  };
  visitChildren(apply);
}

// --- render object elements ---

RenderObjectElement::~RenderObjectElement() = default;

RenderObjectElement* RenderObjectElement::ancestorRenderObjectElement() const {
  for (Element* e = parent_; e; e = e->parent()) {
    if (auto* r = dynamic_cast<RenderObjectElement*>(e)) return r;
  }
  return nullptr;
}

void RenderObjectElement::mount(Element* parent, Slot slot) {
  Element::mount(parent, slot);
  held_ = static_cast<const RenderObjectWidget&>(widget()).createRenderObject(*this);
  renderObject_ = held_.get();
  attachRenderObject(slot);
  dirty_ = false;
}

void RenderObjectElement::update(WidgetRef newWidget) {
  Element::update(std::move(newWidget));
  static_cast<const RenderObjectWidget&>(widget()).updateRenderObject(*this, *renderObject_);
  dirty_ = false;
}

void RenderObjectElement::performRebuild() {
  static_cast<const RenderObjectWidget&>(widget()).updateRenderObject(*this, *renderObject_);
  dirty_ = false;
}

void RenderObjectElement::unmount() {
  if (renderObject_) renderObject_->dispose();
  held_.reset();
  renderObject_ = nullptr;
  Element::unmount();
}

void RenderObjectElement::applyParentData() {
  for (Element* e = parent_; e && e != ancestor_; e = e->parent()) {
    if (auto* pd = dynamic_cast<ParentDataElement*>(e)) {
      static_cast<const ParentDataWidget&>(pd->widget()).applyParentData(*renderObject_);
    }
  }
}

void RenderObjectElement::attachRenderObject(Slot slot) {
  slot_ = slot;
  ancestor_ = ancestorRenderObjectElement();
  if (ancestor_ && held_) ancestor_->insertRenderObjectChild(std::move(held_), slot);
  if (ancestor_) applyParentData();
}

void RenderObjectElement::detachRenderObject() {
  if (ancestor_ && !held_ && renderObject_) held_ = ancestor_->removeRenderObjectChild(*renderObject_, slot_);
  ancestor_ = nullptr;
}

void RenderObjectElement::updateSlot(Slot slot) {
  const Slot old = slot_;
  slot_ = slot;
  if (ancestor_ && !held_) ancestor_->moveRenderObjectChild(*renderObject_, old, slot);
}

void RenderObjectElement::insertRenderObjectChild(std::unique_ptr<RenderObject> child, Slot slot) {
  RenderObject* after = slot.previous ? slot.previous->renderObjectForSlot() : nullptr;
  renderObject_->insertChild(std::move(child), after);
}

void RenderObjectElement::moveRenderObjectChild(RenderObject& child, Slot, Slot newSlot) {
  RenderObject* after = newSlot.previous ? newSlot.previous->renderObjectForSlot() : nullptr;
  renderObject_->moveChild(child, after);
}

std::unique_ptr<RenderObject> RenderObjectElement::removeRenderObjectChild(RenderObject& child, Slot) {
  return renderObject_->removeChild(child);
}

namespace {
class LeafRenderObjectElement final : public RenderObjectElement {
 public:
  using RenderObjectElement::RenderObjectElement;
};
}  // namespace

std::unique_ptr<Element> LeafRenderObjectWidget::createElement() const {
  return std::make_unique<LeafRenderObjectElement>(WidgetRef::unowned(*this));
}

std::unique_ptr<Element> SingleChildRenderObjectWidget::createElement() const {
  return std::make_unique<SingleChildRenderObjectElement>(WidgetRef::unowned(*this));
}

void SingleChildRenderObjectElement::mount(Element* parent, Slot slot) {
  RenderObjectElement::mount(parent, slot);
  child_ = updateChild(nullptr, static_cast<const SingleChildRenderObjectWidget&>(widget()).child(), Slot{});
}

void SingleChildRenderObjectElement::update(WidgetRef newWidget) {
  RenderObjectElement::update(std::move(newWidget));
  child_ = updateChild(std::move(child_), static_cast<const SingleChildRenderObjectWidget&>(widget()).child(), Slot{});
}

void SingleChildRenderObjectElement::visitChildren(const std::function<void(Element&)>& visitor) const {
  if (child_) visitor(*child_);
}

std::unique_ptr<Element> SingleChildRenderObjectElement::forgetChild(Element& child) {
  if (child_.get() != &child) return nullptr;
  return std::move(child_);
}

std::unique_ptr<Element> MultiChildRenderObjectWidget::createElement() const {
  return std::make_unique<MultiChildRenderObjectElement>(WidgetRef::unowned(*this));
}

void MultiChildRenderObjectElement::mount(Element* parent, Slot slot) {
  RenderObjectElement::mount(parent, slot);
  const auto& widgets = static_cast<const MultiChildRenderObjectWidget&>(widget()).children();
  children_.reserve(widgets.size());
  Element* previous = nullptr;
  int index = 0;
  for (const auto& w : widgets) {
    auto child = inflateWidget(w, Slot{index++, previous});
    previous = child.get();
    children_.push_back(std::move(child));
  }
}

void MultiChildRenderObjectElement::update(WidgetRef newWidget) {
  RenderObjectElement::update(std::move(newWidget));
  updateChildren(static_cast<const MultiChildRenderObjectWidget&>(widget()).children());
}

void MultiChildRenderObjectElement::visitChildren(const std::function<void(Element&)>& visitor) const {
  for (const auto& c : children_)
    if (c) visitor(*c);
  if (updating_) {
    for (const auto& c : *updating_)
      if (c) visitor(*c);
  }
  if (updatingKeyed_) {
    for (const auto& [k, c] : *updatingKeyed_)
      if (c) visitor(*c);
  }
}

std::unique_ptr<Element> MultiChildRenderObjectElement::forgetChild(Element& child) {
  auto take = [&](std::vector<std::unique_ptr<Element>>& list) -> std::unique_ptr<Element> {
    for (auto& c : list) {
      if (c.get() == &child) return std::move(c);
    }
    return nullptr;
  };
  if (auto e = take(children_)) {
    std::erase(children_, nullptr);
    return e;
  }
  if (updating_) {
    if (auto e = take(*updating_)) return e;
  }
  if (updatingKeyed_) {
    for (auto& [k, c] : *updatingKeyed_) {
      if (c.get() == &child) return std::move(c);
    }
  }
  return nullptr;
}

void MultiChildRenderObjectElement::updateChildren(const WidgetList& newWidgets) {
  std::vector<std::unique_ptr<Element>> oldChildren = std::move(children_);
  children_.clear();
  updating_ = &oldChildren;
  std::vector<std::unique_ptr<Element>> newChildren(newWidgets.size());
  // While updating, children being built may look at `children_`; keep it holding the
  // new children as they are made.
  int oldTop = 0, newTop = 0;
  int oldBottom = int(oldChildren.size()) - 1, newBottom = int(newWidgets.size()) - 1;
  Element* previous = nullptr;
  while (oldTop <= oldBottom && newTop <= newBottom) {
    auto& old = oldChildren[std::size_t(oldTop)];
    if (!old || !Widget::canUpdate(old->widget(), *newWidgets[std::size_t(newTop)])) break;
    auto child = updateChild(std::move(old), newWidgets[std::size_t(newTop)], Slot{newTop, previous});
    previous = child.get();
    newChildren[std::size_t(newTop)] = std::move(child);
    ++oldTop;
    ++newTop;
  }
  while (oldTop <= oldBottom && newTop <= newBottom) {
    auto& old = oldChildren[std::size_t(oldBottom)];
    if (!old || !Widget::canUpdate(old->widget(), *newWidgets[std::size_t(newBottom)])) break;
    --oldBottom;
    --newBottom;
  }
  const bool haveOld = oldTop <= oldBottom;
  std::unordered_map<Key, std::unique_ptr<Element>> keyed;
  updatingKeyed_ = &keyed;
  if (haveOld) {
    for (; oldTop <= oldBottom; ++oldTop) {
      auto& old = oldChildren[std::size_t(oldTop)];
      if (!old) continue;
      if (old->widget().key() && !keyed.count(old->widget().key())) {
        Key k = old->widget().key();
        keyed[k] = std::move(old);
      } else {
        deactivateChild(std::move(old));
      }
    }
  }
  for (; newTop <= newBottom; ++newTop) {
    const WidgetRef& w = newWidgets[std::size_t(newTop)];
    std::unique_ptr<Element> oldChild;
    if (haveOld && w->key()) {
      auto it = keyed.find(w->key());
      if (it != keyed.end() && it->second && Widget::canUpdate(it->second->widget(), *w)) {
        oldChild = std::move(it->second);
        keyed.erase(it);
      }
    }
    auto child = updateChild(std::move(oldChild), w, Slot{newTop, previous});
    previous = child.get();
    newChildren[std::size_t(newTop)] = std::move(child);
  }
  newBottom = int(newWidgets.size()) - 1;
  oldBottom = int(oldChildren.size()) - 1;
  while (oldTop <= oldBottom && newTop <= newBottom) {
    auto child = updateChild(std::move(oldChildren[std::size_t(oldTop)]), newWidgets[std::size_t(newTop)],
                             Slot{newTop, previous});
    previous = child.get();
    newChildren[std::size_t(newTop)] = std::move(child);
    ++oldTop;
    ++newTop;
  }
  updatingKeyed_ = nullptr;
  for (auto& [k, e] : keyed) {
    if (e) deactivateChild(std::move(e));
  }
  updating_ = nullptr;
  std::erase(newChildren, nullptr);
  children_ = std::move(newChildren);
}

// --- root ---

namespace {
class RootWidget final : public RenderObjectWidget {
 public:
  std::unique_ptr<Element> createElement() const override { return nullptr; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override { return nullptr; }
};
}  // namespace

RootElement::RootElement(RenderObject& root) : RenderObjectElement(WidgetRef(RootWidget{})) {
  renderObject_ = &root;
}

void RootElement::mountRoot(BuildOwner& owner) {
  owner_ = &owner;
  lifecycle_ = Lifecycle::active;
  depth_ = 1;
  dirty_ = false;
  performRebuild();
}

void RootElement::setChildWidget(WidgetRef child) {
  childWidget_ = std::move(child);
  if (lifecycle_ == Lifecycle::active) performRebuild();
}

void RootElement::performRebuild() {
  dirty_ = false;
  child_ = updateChild(std::move(child_), childWidget_, Slot{});
}

void RootElement::visitChildren(const std::function<void(Element&)>& visitor) const {
  if (child_) visitor(*child_);
}

std::unique_ptr<Element> RootElement::forgetChild(Element& child) {
  if (child_.get() != &child) return nullptr;
  return std::move(child_);
}

void RootElement::insertRenderObjectChild(std::unique_ptr<RenderObject> child, Slot) {
  renderObject_->insertChild(std::move(child), nullptr);
}

std::unique_ptr<RenderObject> RootElement::removeRenderObjectChild(RenderObject& child, Slot) {
  return renderObject_->removeChild(child);
}

}  // namespace tarvik::engine
