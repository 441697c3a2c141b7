#include "engine/scrolling/scrollable.hpp"

#include "engine/rendering/proxy_box.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/scrolling/scroll_configuration.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvik::engine {

namespace {

/// Keyboard steps: a line is a fixed distance, a page most of the viewport.
constexpr double kLineStep = 50;
constexpr double kPageFraction = 0.8;

/// Tells the scrollable's state which element its notifications start from: the one
/// inside whatever the scroll behaviour wrapped around the content.
class NotificationOrigin final : public ProxyWidget {
 public:
  NotificationOrigin(Element** origin, WidgetRef child) : origin_(origin), child_(std::move(child)) {}
  const WidgetRef& child() const override { return child_; }
  std::unique_ptr<Element> createElement() const override;
  Element** origin() const { return origin_; }

 private:
  Element** origin_;
  WidgetRef child_;
};

class NotificationOriginElement final : public ProxyElement {
 public:
  using ProxyElement::ProxyElement;
  void mount(Element* parent, Slot slot) override {
    ProxyElement::mount(parent, slot);
    *origin() = this;
  }
  void activate() override {
    ProxyElement::activate();
    *origin() = this;
  }
  void deactivate() override {
    if (*origin() == this) *origin() = nullptr;
    ProxyElement::deactivate();
  }
  void unmount() override {
    if (*origin() == this) *origin() = nullptr;
    ProxyElement::unmount();
  }

 private:
  Element** origin() const { return static_cast<const NotificationOrigin&>(widget()).origin(); }
};

std::unique_ptr<Element> NotificationOrigin::createElement() const {
  return std::make_unique<NotificationOriginElement>(WidgetRef::unowned(*this));
}

class ScrollableStateImpl final : public ScrollableState {
 public:
  void initState() override {
    const auto& p = widget().props;
    ScrollController& controller = effectiveController(widget());
    position_ = std::make_unique<ScrollPosition>(p.physics, p.axis, controller.initialScrollOffset());
    position_->setScheduler(&context().binding().scheduler());
    position_->onEvent = [this](ScrollEventKind kind, const ScrollMetrics& m, double delta) {
      notify(kind, m, delta);
      // The scroll actions offered follow whether either edge is reached.
      const std::pair<bool, bool> edges{m.pixels > m.minScrollExtent, m.pixels < m.maxScrollExtent};
      if (edges != edges_ && mounted()) {
        edges_ = edges;
        setState();
      }
    };
    controller.attach(*position_);
    // Keyboard traversal into a scrolled-away node brings it into view.
    context().binding().focusManager().setTraversalRevealHandler([](FocusNode& node, bool forward) {
      Element* ctx = node.context();
      if (!ctx || !ctx->mounted()) return;
      Scrollable::ensureVisible(*ctx, 0, std::chrono::milliseconds(0),
                                forward ? Scrollable::AlignmentPolicy::keepVisibleAtEnd : Scrollable::AlignmentPolicy::keepVisibleAtStart);
    });
  }
  void didChangeDependencies() override { applyPhysics(); }
  void didUpdateWidget(const Scrollable& old) override {
    ScrollController& before = effectiveController(old);
    ScrollController& now = effectiveController(widget());
    if (&before != &now) {
      before.detach(*position_);
      now.attach(*position_);
    }
    applyPhysics();
  }
  void dispose() override {
    effectiveController(widget()).detach(*position_);
    position_->onEvent = nullptr;
  }

  RenderViewportBase* viewport() const override {
    std::function<RenderViewportBase*(RenderObject&)> find = [&](RenderObject& r) -> RenderViewportBase* {
      if (auto* v = dynamic_cast<RenderViewportBase*>(&r)) return v;
      RenderViewportBase* found = nullptr;
      r.visitChildren([&](RenderObject& c) {
        if (!found) found = find(c);
      });
      return found;
    };
    RenderObject* root = context().findRenderObject();
    return root ? find(*root) : nullptr;
  }

  WidgetRef build(BuildContext& ctx) override {
    const auto& p = widget().props;
    const Axis axis = p.axis;
    std::set<PointerDeviceKind> devices = p.dragDevices.value_or(std::set<PointerDeviceKind>{
        PointerDeviceKind::touch, PointerDeviceKind::stylus, PointerDeviceKind::invertedStylus,
        PointerDeviceKind::trackpad, PointerDeviceKind::unknown});
    ScrollPosition* pos = position_.get();
    auto configure = [pos, devices](DragGestureRecognizer& r) {
      r.supportedDevices = devices;
      r.onStart = [pos](const DragStartDetails&) {
        if (pos->physics().allowUserScrolling()) pos->dragStart();
      };
      r.onUpdate = [pos](const DragUpdateDetails& d) {
        if (pos->physics().allowUserScrolling()) pos->applyUserOffset(d.primaryDelta.value_or(0));
      };
      r.onEnd = [pos](const DragEndDetails& d) {
        if (pos->physics().allowUserScrolling()) pos->goBallistic(-d.primaryVelocity.value_or(0));
      };
      r.onCancel = [pos] { pos->goBallistic(0); };
    };
    std::vector<GestureRecognizerFactory> gestures;
    if (axis == Axis::vertical)
      gestures.push_back(GestureRecognizerFactory::of<VerticalDragGestureRecognizer>(
          [configure](VerticalDragGestureRecognizer& r) { configure(r); }));
    else
      gestures.push_back(GestureRecognizerFactory::of<HorizontalDragGestureRecognizer>(
          [configure](HorizontalDragGestureRecognizer& r) { configure(r); }));
    auto scrollAction = makeAction<ScrollIntent>(
        [pos](const ScrollIntent& i) {
          const bool back = i.direction == TraversalDirection::up || i.direction == TraversalDirection::left;
          const double step = i.type == ScrollIncrementType::page ? pos->viewportDimension() * kPageFraction : kLineStep;
          pos->pointerScroll(back ? -step : step);
        },
        [pos, axis](const ScrollIntent& i) {
          const bool vertical = i.direction == TraversalDirection::up || i.direction == TraversalDirection::down;
          return vertical == (axis == Axis::vertical) && pos->physics().allowUserScrolling();
        });
    GestureBinding* gestureBinding = &ctx.binding().gestures();
    const ScrollBehavior& behavior = ScrollConfiguration::of(ctx);
    const ScrollableDetails details{.axis = axis, .controller = &effectiveController(widget())};
    // Assistive technology scrolls by most of a page.
    auto page = [pos](double direction) {
      return [pos, direction] { pos->animateTo(pos->pixels() + direction * pos->viewportDimension() * kPageFraction, std::chrono::milliseconds(200)); };
    };
    SemanticsActionHandlers scrollActions;
    const ScrollMetrics& m = pos->metrics();
    if (m.pixels > m.minScrollExtent) scrollActions[axis == Axis::vertical ? SemanticsAction::scrollDown : SemanticsAction::scrollRight] = page(-1);
    if (m.pixels < m.maxScrollExtent) scrollActions[axis == Axis::vertical ? SemanticsAction::scrollUp : SemanticsAction::scrollLeft] = page(1);
    WidgetRef content = NotificationOrigin(&origin_, Semantics({.properties = {.role = SemanticsRole::scrollView},
                      .actions = std::move(scrollActions),
                      .container = true,
                      .explicitChildNodes = true,
                      .child = Actions(
        {.actions = {scrollAction},
         .child = RawGestureDetector(
             {.gestures = std::move(gestures),
              .behavior = HitTestBehavior::opaque,
              // Wheel steps over gaps between the content scroll as well.
              .child = Listener({.onPointerSignal =
                                     [pos, axis, gestureBinding](const PointerEvent& e) {
                                       gestureBinding->registerScrollHandler(e, [pos, axis](const PointerEvent& ev) {
                                         if (!pos->physics().allowUserScrolling()) return false;
                                         const double d = axis == Axis::vertical ? ev.scrollDelta.dy : ev.scrollDelta.dx;
                                         return pos->pointerScroll(d);
                                       });
                                     },
                                 .behavior = HitTestBehavior::opaque,
                                 .child = p.viewportBuilder(ctx, *pos)})})})}));
    return behavior.buildScrollbar(ctx, behavior.buildOverscrollIndicator(ctx, std::move(content), details), details);
  }

 private:
  void notify(ScrollEventKind kind, const ScrollMetrics& m, double delta) {
    if (!mounted()) return;
    ScrollNotification n;
    n.kind = kind;
    n.metrics = m;
    n.axis = widget().props.axis;
    n.delta = delta;
    n.context = &context();
    n.origin = origin_;
    (origin_ ? *origin_ : context()).dispatchNotification(n);
  }
  ScrollController& effectiveController(const Scrollable& w) {
    if (w.props.controller) return *w.props.controller;
    if (!ownController_) ownController_ = std::make_unique<ScrollController>();
    return *ownController_;
  }
  void applyPhysics() {
    static const auto clamping = std::make_shared<const ClampingScrollPhysics>();
    auto physics = widget().props.physics ? widget().props.physics : ScrollConfiguration::of(context()).getScrollPhysics(context());
    position_->setPhysics(physics ? std::move(physics) : clamping);
  }
  std::pair<bool, bool> edges_{false, false};
  std::unique_ptr<ScrollController> ownController_;
  Element* origin_ = nullptr;
};


/// A row of a list that gives each row a layer of its own.
class RowLayer final : public SingleChildRenderObjectWidget {
 public:
  explicit RowLayer(WidgetRef row) : row_(std::move(row)) {}
  const WidgetRef& child() const override { return row_; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderRepaintBoundary>();
  }

 private:
  WidgetRef row_;
};

/// The row a list's child shows, inside its layer where rows have one.
const WidgetRef& rowOf(const WidgetRef& child) {
  if (const auto* layer = dynamic_cast<const RowLayer*>(child.get())) return layer->child();
  return child;
}

/// The key a list's child shows its row by.
const Key& rowKey(const Element& child) {
  static const Key none{};
  const WidgetRef& row = rowOf(child.widgetRef());
  return row ? row->key() : none;
}

class LazyListWidget final : public RenderObjectWidget {
 public:
  struct Props {
    ScrollPosition* position = nullptr;
    Axis axis = Axis::vertical;
    std::optional<double> itemExtent{};
    std::function<double(int)> itemExtentBuilder{};
    int itemCount = 0;
    std::function<WidgetRef(BuildContext&, int)> itemBuilder{};
    double cacheExtent = 250;
    Clip clip = Clip::hardEdge;
    int keptRows = 0;
    std::optional<std::uint64_t> itemsVersion{};
    bool addRepaintBoundaries = false;
  };
  explicit LazyListWidget(Props p) : props(std::move(p)) {}
  std::unique_ptr<Element> createElement() const override;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override {
    auto r = std::make_unique<RenderLazyList>();
    updateRenderObject(context, *r);
    return r;
  }
  void updateRenderObject(BuildContext&, RenderObject& ro) const override {
    auto& r = static_cast<RenderLazyList&>(ro);
    r.setPosition(props.position);
    r.setAxis(props.axis);
    r.setItemExtent(props.itemExtent);
    // Rows of the same version keep their extents: only rows past the old count are new.
    const bool kept = r.setItemsVersion(props.itemsVersion);
    if (props.itemExtentBuilder || !props.itemExtent) r.setItemExtentBuilder(props.itemExtentBuilder, kept);
    r.setItemCount(props.itemCount, kept);
    r.setCacheExtent(props.cacheExtent);
    r.setClip(props.clip);
  }
  Props props;
};

class LazyListElement final : public RenderObjectElement, public LazyChildManager {
 public:
  using RenderObjectElement::RenderObjectElement;
  void mount(Element* parent, Slot slot) override {
    RenderObjectElement::mount(parent, slot);
    list().setManager(this);
  }
  void update(WidgetRef newWidget) override {
    const auto& before = static_cast<const LazyListWidget&>(widget()).props.itemsVersion;
    const bool kept = before && before == static_cast<const LazyListWidget&>(*newWidget).props.itemsVersion;
    RenderObjectElement::update(std::move(newWidget));
    // The same version of the rows: the rows built stay, and a new count lays the list
    // out (building the rows that come into view) through the render object.
    if (kept) return;
    // Rows are built again; their measured extents stay until they measure anew.
    rebuildAll_ = true;
    list().markNeedsLayout();
  }
  void unmount() override {
    list().setManager(nullptr);
    RenderObjectElement::unmount();
  }
  void visitChildren(const std::function<void(Element&)>& visitor) const override {
    for (auto& [i, c] : children_)
      if (c) visitor(*c);
    for (auto& c : parked_)
      if (c) visitor(*c);
  }
  std::unique_ptr<Element> forgetChild(Element& child) override {
    for (auto& [i, c] : children_)
      if (c.get() == &child) return std::move(c);
    for (auto it = parked_.begin(); it != parked_.end(); ++it) {
      if (it->get() != &child) continue;
      forgetParkedKey(child);
      auto out = std::move(*it);
      parked_.erase(it);
      return out;
    }
    // A row taken for another place while the rows are rebuilt.
    for (auto& c : taken_)
      if (c.get() == &child) return std::move(c);
    return nullptr;
  }
  void insertRenderObjectChild(std::unique_ptr<RenderObject> child, Slot slot) override {
    std::unique_ptr<RenderBox> box(static_cast<RenderBox*>(child.release()));
    // A parked row that rebuilt into a new render box keeps it parked.
    if (slot.index == kParked) {
      list().insertParked(std::move(box));
      return;
    }
    list().insertIndexed(slot.index, std::move(box));
  }
  void moveRenderObjectChild(RenderObject& child, Slot, Slot newSlot) override {
    if (newSlot.index != kParked) moves_.emplace_back(static_cast<RenderBox*>(&child), newSlot.index);
  }
  std::unique_ptr<RenderObject> removeRenderObjectChild(RenderObject& child, Slot) override {
    return list().removeChild(child);
  }

  void ensureChildren(int first, int last) override {
    const auto& p = static_cast<const LazyListWidget&>(widget()).props;
    last = std::min(last, p.itemCount - 1);
    if (rebuildAll_) {
      rebuildRange(p, first, last);
    } else {
      for (auto it = children_.begin(); it != children_.end();) {
        if (it->first < first || it->first > last) {
          // Scrolled out of range: the rows that follow will not show it again soon.
          updateChild(std::move(it->second), nullptr, Slot{it->first, nullptr});
          it = children_.erase(it);
        } else {
          ++it;
        }
      }
      for (int i = first; i <= last; ++i) {
        if (children_.contains(i)) continue;
        const WidgetRef built = buildRow(p, i);
        std::unique_ptr<Element> kept = built ? unpark(built->key()) : nullptr;
        if (kept) {
          moves_.clear();
          moveTo(*kept, Slot{i, nullptr});
          list().reindex(moves_);
          moves_.clear();
        }
        const WidgetRef shown = placed(p, built, kept.get());
        if (auto child = updateChild(std::move(kept), shown, Slot{i, nullptr})) children_[i] = std::move(child);
      }
    }
    trimParked(p);
    rebuildAll_ = false;
    if (owner_) owner_->buildScope();
  }

 protected:
  void performRebuild() override {
    rebuildAll_ = true;
    list().markNeedsLayout();
    RenderObjectElement::performRebuild();
  }

 private:
  RenderLazyList& list() const { return static_cast<RenderLazyList&>(*renderObject_); }

  /// Lets go of a row that left the range: a keyed one is parked while there is room.
  void drop(const LazyListWidget::Props& p, std::unique_ptr<Element> child, int index) {
    if (!child) return;
    const Key& key = rowKey(*child);
    if (p.keptRows <= 0 || !key) {
      updateChild(std::move(child), nullptr, Slot{index, nullptr});
      return;
    }
    if (auto* box = dynamic_cast<RenderBox*>(child->findRenderObject())) list().park(*box);
    updateSlotForChild(*child, Slot{kParked, nullptr});
    parkedByKey_.insert_or_assign(key, child.get());
    parked_.push_back(std::move(child));
  }

  void forgetParkedKey(const Element& child) {
    auto at = parkedByKey_.find(rowKey(child));
    if (at != parkedByKey_.end() && at->second == &child) parkedByKey_.erase(at);
  }

  /// The parked row that showed `key`, if any.
  std::unique_ptr<Element> unpark(const Key& key) {
    if (!key || parked_.empty()) return nullptr;
    auto at = parkedByKey_.find(key);
    if (at == parkedByKey_.end()) return nullptr;
    const Element* wanted = at->second;
    parkedByKey_.erase(at);
    for (auto it = parked_.rbegin(); it != parked_.rend(); ++it) {
      if (it->get() != wanted) continue;
      auto out = std::move(*it);
      parked_.erase(std::next(it).base());
      return out;
    }
    return nullptr;
  }

  /// Moves a row's render box to `slot` (a parked one back among the rows).
  void moveTo(Element& child, Slot slot) {
    if (!(child.slot() == slot)) updateSlotForChild(child, slot);
  }

  /// Unmounts the rows parked longest beyond the limit.
  void trimParked(const LazyListWidget::Props& p) {
    const std::size_t limit = std::size_t(std::max(0, p.keptRows));
    if (parked_.size() <= limit) return;
    const std::size_t excess = parked_.size() - limit;
    for (std::size_t n = 0; n < excess; ++n) {
      if (!parked_[n]) continue;
      forgetParkedKey(*parked_[n]);
      const Slot slot = parked_[n]->slot();
      updateChild(std::move(parked_[n]), nullptr, slot);
    }
    parked_.erase(parked_.begin(), parked_.begin() + std::ptrdiff_t(excess));
  }

  /// What the list's child at a place shows for `row`: the row, or its layer where rows
  /// have one (the one `current` has when it holds this very row).
  static WidgetRef placed(const LazyListWidget::Props& p, const WidgetRef& row, const Element* current) {
    if (!p.addRepaintBoundaries || !row) return row;
    if (current && rowOf(current->widgetRef()) == row && current->widgetRef() != row) return current->widgetRef();
    return RowLayer(row);
  }

  WidgetRef buildRow(const LazyListWidget::Props& p, int index) {
    try {
      return p.itemBuilder ? p.itemBuilder(*this, index) : nullptr;
    } catch (const std::exception& e) {
      return makeErrorWidget(e.what());
    }
  }

  /// Builds every row of [first, last] anew. A row whose widget has a key takes the
  /// element that showed that key before, wherever it was (its state, layout and render
  /// box move with it); other rows update the element at their index.
  void rebuildRange(const LazyListWidget::Props& p, int first, int last) {
    // The map's nodes and the two vectors are kept from frame to frame: a rebuild that
    // shows the same indices allocates nothing for them.
    const std::size_t count = last >= first ? std::size_t(last - first + 1) : 0;
    built_.assign(count, nullptr);
    taken_.clear();
    taken_.resize(count);
    for (std::size_t n = 0; n < count; ++n) {
      built_[n] = buildRow(p, first + int(n));
      // A row handed the very widget it shows stays where it is, whatever its key.
      auto o = built_[n] ? children_.find(first + int(n)) : children_.end();
      if (o != children_.end() && o->second && rowOf(o->second->widgetRef()) == built_[n]) taken_[n] = std::move(o->second);
    }
    // The other keyed rows look for the element that showed their key; the index of keys
    // is made only when one is needed.
    keyedOld_.clear();
    bool keysIndexed = false;
    for (std::size_t n = 0; n < count; ++n) {
      if (taken_[n] || !built_[n] || !built_[n]->key()) continue;
      if (!keysIndexed) {
        for (const auto& [i, child] : children_) {
          if (child && rowKey(*child)) keyedOld_.emplace(rowKey(*child), i);
        }
        keysIndexed = true;
      }
      auto k = keyedOld_.find(built_[n]->key());
      if (k == keyedOld_.end()) {
        taken_[n] = unpark(built_[n]->key());
        continue;
      }
      auto o = children_.find(k->second);
      if (o != children_.end() && o->second) taken_[n] = std::move(o->second);
    }
    for (std::size_t n = 0; n < count; ++n) {
      if (taken_[n] || !built_[n] || built_[n]->key()) continue;
      auto o = children_.find(first + int(n));
      if (o != children_.end() && o->second && !rowKey(*o->second)) taken_[n] = std::move(o->second);
    }
    // Rows that are not shown again go first, so that the places they leave are free.
    for (auto it = children_.begin(); it != children_.end();) {
      if (it->second) drop(p, std::move(it->second), it->first);
      if (it->first < first || it->first > last) {
        it = children_.erase(it);
      } else {
        ++it;
      }
    }
    moves_.clear();
    for (std::size_t n = 0; n < count; ++n) {
      if (taken_[n]) moveTo(*taken_[n], Slot{first + int(n), nullptr});
    }
    list().reindex(moves_);
    moves_.clear();
    for (std::size_t n = 0; n < count; ++n) {
      const int i = first + int(n);
      const WidgetRef shown = placed(p, built_[n], taken_[n].get());
      if (auto child = updateChild(std::move(taken_[n]), shown, Slot{i, nullptr})) {
        children_[i] = std::move(child);
      } else {
        children_.erase(i);
      }
    }
    built_.clear();
    taken_.clear();
    keyedOld_.clear();
  }

  /// The slot of parked rows: no row's index.
  static constexpr int kParked = -1;
  std::map<int, std::unique_ptr<Element>> children_;
  /// Keyed rows out of the range, kept mounted, the longest parked first.
  std::vector<std::unique_ptr<Element>> parked_;
  /// The parked row that shows each key (the one parked last, should two show one).
  std::unordered_map<Key, const Element*> parkedByKey_;
  std::vector<WidgetRef> built_;
  std::vector<std::unique_ptr<Element>> taken_;
  std::unordered_map<Key, int> keyedOld_;
  std::vector<std::pair<RenderBox*, int>> moves_;
  bool rebuildAll_ = false;
};

std::unique_ptr<Element> LazyListWidget::createElement() const {
  return std::make_unique<LazyListElement>(WidgetRef::unowned(*this));
}

class SingleChildViewportWidget final : public SingleChildRenderObjectWidget {
 public:
  SingleChildViewportWidget(ScrollPosition* position, Axis axis, Clip clip, WidgetRef child)
      : position_(position), axis_(axis), clip_(clip), child_(std::move(child)) {}
  const WidgetRef& child() const override { return child_; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override {
    auto r = std::make_unique<RenderSingleChildViewport>();
    updateRenderObject(context, *r);
    return r;
  }
  void updateRenderObject(BuildContext&, RenderObject& ro) const override {
    auto& r = static_cast<RenderSingleChildViewport&>(ro);
    r.setPosition(position_);
    r.setAxis(axis_);
    r.setClip(clip_);
  }

 private:
  ScrollPosition* position_;
  Axis axis_;
  Clip clip_;
  WidgetRef child_;
};

}  // namespace

std::unique_ptr<StateBase> Scrollable::createState() const { return std::make_unique<ScrollableStateImpl>(); }

ScrollableState* Scrollable::maybeOf(BuildContext& context) {
  return context.findAncestorStateOfType<ScrollableState>();
}

namespace {
void reveal(Element& context, RenderBox* box, Rect rect, double alignment, std::chrono::milliseconds duration,
            Scrollable::AlignmentPolicy policy) {
  Element* at = &context;
  while (ScrollableState* s = Scrollable::maybeOf(*at)) {
    RenderViewportBase* viewport = s->viewport();
    if (viewport && viewport->hasSize() && box->attached()) {
      ScrollPosition& pos = s->position();
      double offset = viewport->offsetToReveal(*box, rect, alignment);
      bool move = true;
      if (policy != Scrollable::AlignmentPolicy::explicitAlignment) {
        const double atStart = viewport->offsetToReveal(*box, rect, 0);
        const double atEnd = viewport->offsetToReveal(*box, rect, 1);
        // Already in view: the start edge after the position, the end edge before its end.
        if (pos.pixels() <= atStart && pos.pixels() >= atEnd) move = false;
        offset = pos.pixels() > atStart ? atStart : atEnd;
      }
      if (move) {
        const double clamped = std::clamp(offset, pos.minScrollExtent(), pos.maxScrollExtent());
        if (duration.count() > 0)
          pos.animateTo(clamped, duration);
        else
          pos.jumpTo(clamped);
      }
      // Outer scrollables bring the inner viewport into view.
      box = viewport;
      rect = Rect::fromLTWH(0, 0, viewport->size().width, viewport->size().height);
    }
    at = &s->context();
  }
}
}  // namespace

void Scrollable::ensureVisible(BuildContext& context, double alignment, std::chrono::milliseconds duration,
                               AlignmentPolicy policy) {
  auto* box = dynamic_cast<RenderBox*>(context.findRenderObject());
  if (!box || !box->hasSize()) return;
  reveal(context, box, Rect::fromLTWH(0, 0, box->size().width, box->size().height), alignment, duration, policy);
}

void Scrollable::showOnScreen(BuildContext& context, RenderBox& box, const Rect& rect) {
  if (!box.hasSize()) return;
  reveal(context, &box, rect, 0, std::chrono::milliseconds(0), AlignmentPolicy::keepVisibleAtEnd);
}

WidgetRef ListView::build(BuildContext&) const {
  const Props p = props;
  return Scrollable({.axis = p.scrollDirection,
                     .controller = p.controller,
                     .physics = p.physics,
                     .dragDevices = p.dragDevices,
                     .viewportBuilder = [p](BuildContext&, ScrollPosition& position) -> WidgetRef {
                       const bool eager = !p.itemBuilder;
                       WidgetList children = p.children;
                       return LazyListWidget({.position = &position,
                                              .axis = p.scrollDirection,
                                              .itemExtent = p.itemExtent,
                                              .itemExtentBuilder = p.itemExtentBuilder,
                                              .itemCount = eager ? int(children.size()) : p.itemCount,
                                              .itemBuilder = eager ? std::function<WidgetRef(BuildContext&, int)>(
                                                                         [children](BuildContext&, int i) { return children[std::size_t(i)]; })
                                                                   : p.itemBuilder,
                                              .cacheExtent = p.cacheExtent,
                                              .clip = p.clipBehavior,
                                              .keptRows = p.keptRows,
                                              .itemsVersion = p.itemsVersion,
                                              .addRepaintBoundaries = p.addRepaintBoundaries});
                     }});
}

WidgetRef SingleChildScrollView::build(BuildContext&) const {
  const Props p = props;
  return Scrollable({.axis = p.scrollDirection,
                     .controller = p.controller,
                     .physics = p.physics,
                     .dragDevices = p.dragDevices,
                     .viewportBuilder = [p](BuildContext&, ScrollPosition& position) -> WidgetRef {
                       return SingleChildViewportWidget(&position, p.scrollDirection, p.clipBehavior, p.child);
                     }});
}

}  // namespace tarvik::engine
