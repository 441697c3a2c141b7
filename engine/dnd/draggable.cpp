#include "engine/dnd/draggable.hpp"

#include "engine/rendering/render_pointer.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

#include <algorithm>
#include <map>

namespace tarvik::engine {

namespace {

// --- feedback layer ---

class DragFeedbackLayerState final : public State<DragFeedbackLayer> {
 public:
  int show(WidgetRef feedback, Offset at) {
    const int id = nextId_++;
    entries_[id] = {std::move(feedback), at};
    setState();
    return id;
  }
  void move(int id, Offset at) {
    auto it = entries_.find(id);
    if (it == entries_.end() || it->second.second == at) return;
    it->second.second = at;
    setState();
  }
  void hide(int id) {
    if (entries_.erase(id) && mounted()) setState();
  }
  /// Global position of the layer's origin.
  Offset origin() const {
    auto* box = dynamic_cast<RenderBox*>(context().findRenderObject());
    return box && box->attached() ? box->localToGlobal({}) : Offset{};
  }
  WidgetRef build(BuildContext&) override;
  void dispose() override { weak_.invalidate(); }
  platform::WeakPtr<DragFeedbackLayerState> alive() const { return weak_.weak(); }

 private:
  std::map<int, std::pair<WidgetRef, Offset>> entries_;
  int nextId_ = 1;
  platform::WeakPtrFactory<DragFeedbackLayerState> weak_{this};
};

class FeedbackLayerScope final : public InheritedWidget {
 public:
  FeedbackLayerScope(DragFeedbackLayerState* state, WidgetRef child) : state(state), child_(std::move(child)) {}
  const WidgetRef& child() const override { return child_; }
  bool updateShouldNotify(const InheritedWidget&) const override { return false; }
  DragFeedbackLayerState* state;

 private:
  WidgetRef child_;
};

WidgetRef DragFeedbackLayerState::build(BuildContext&) {
  WidgetList children{widget().props.child};
  const Offset o = origin();
  for (const auto& [id, entry] : entries_) {
    const Offset at = entry.second - o;
    children.push_back(Positioned({.left = at.dx, .top = at.dy, .child = IgnorePointer({.child = entry.first})}));
  }
  return FeedbackLayerScope(this, Stack({.fit = StackFit::passthrough, .clipBehavior = Clip::none, .children = std::move(children)}));
}

// --- targets ---

class DragTargetStateImpl;

class RenderDragTargetBox final : public RenderProxyBoxWithHitTestBehavior {
 public:
  RenderDragTargetBox() : RenderProxyBoxWithHitTestBehavior(HitTestBehavior::deferToChild) {}
  DragTargetStateImpl* owner = nullptr;
};

class TargetMarker final : public SingleChildRenderObjectWidget {
 public:
  TargetMarker(DragTargetStateImpl* owner, WidgetRef child) : owner_(owner), child_(std::move(child)) {}
  const WidgetRef& child() const override { return child_; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& c) const override {
    auto r = std::make_unique<RenderDragTargetBox>();
    updateRenderObject(c, *r);
    return r;
  }
  void updateRenderObject(BuildContext&, RenderObject& r) const override { static_cast<RenderDragTargetBox&>(r).owner = owner_; }

 private:
  DragTargetStateImpl* owner_;
  WidgetRef child_;
};

class DragTargetStateImpl final : public State<DragTarget> {
 public:
  platform::WeakPtr<DragTargetStateImpl> alive() const { return weak_.weak(); }
  /// A drag arrived over this target; returns whether the target takes its data.
  bool enter(const DragTargetDetails& d) {
    const bool accept = !widget().props.onWillAccept || widget().props.onWillAccept(d);
    (accept ? candidates_ : rejected_).push_back(d.data);
    setState();
    return accept;
  }
  void move(const DragTargetDetails& d, bool accepted) {
    if (accepted && widget().props.onMove) widget().props.onMove(d);
  }
  void leave(const std::any& data, bool accepted) {
    auto& list = accepted ? candidates_ : rejected_;
    if (!list.empty()) list.pop_back();
    if (mounted()) setState();
    if (accepted && widget().props.onLeave) widget().props.onLeave(data);
  }
  void drop(const DragTargetDetails& d) {
    if (!candidates_.empty()) candidates_.pop_back();
    setState();
    if (widget().props.onAccept) widget().props.onAccept(d);
  }
  void dispose() override { weak_.invalidate(); }
  WidgetRef build(BuildContext& context) override {
    return TargetMarker(this, widget().props.builder ? widget().props.builder(context, candidates_, rejected_) : nullptr);
  }

 private:
  std::vector<std::any> candidates_;
  std::vector<std::any> rejected_;
  platform::WeakPtrFactory<DragTargetStateImpl> weak_{this};
};

// --- draggable ---

class DraggableState final : public State<Draggable> {
 public:
  void dispose() override {
    if (dragging_) finish(false, true);
  }

  WidgetRef build(BuildContext&) override {
    const auto& p = widget().props;
    WidgetRef shown = dragging_ && p.childWhenDragging ? p.childWhenDragging : p.child;
    // A drag already running goes on to its end; disabled only refuses new ones.
    if (!p.enabled && !dragging_) return shown;
    return GestureDetector({.onPanStart = [this](const DragStartDetails& d) { start(d); },
                            .onPanUpdate = [this](const DragUpdateDetails& d) { update(d); },
                            .onPanEnd = [this](const DragEndDetails&) { finish(true, false); },
                            .onPanCancel = [this] {
                              if (dragging_) finish(false, false);
                            },
                            .child = shown});
  }

 private:
  struct Entered {
    DragTargetStateImpl* target;
    platform::WeakPtr<DragTargetStateImpl> alive;
    bool accepted;
  };

  void start(const DragStartDetails& d) {
    auto* box = dynamic_cast<RenderBox*>(context().findRenderObject());
    const Offset topLeft = box ? box->localToGlobal({}) : Offset{};
    grab_ = d.position.global - topLeft;
    pointer_ = d.position.global;
    start_ = d.position.global;
    dragging_ = true;
    if (auto* scope = context().getInheritedWidgetOfExactType<FeedbackLayerScope>()) {
      layer_ = scope->state;
      layerAlive_ = layer_->alive();
      feedbackId_ = layer_->show(widget().props.feedback ? widget().props.feedback : widget().props.child, feedbackOffset());
    }
    setState();
    if (widget().props.onDragStarted) widget().props.onDragStarted();
    track();
  }

  Offset feedbackOffset() const { return pointer_ - grab_; }

  void update(const DragUpdateDetails& d) {
    if (!dragging_) return;
    Offset next = d.position.global;
    if (widget().props.axis == Axis::horizontal) next.dy = start_.dy;
    if (widget().props.axis == Axis::vertical) next.dx = start_.dx;
    pointer_ = next;
    if (layer_ && layerAlive_) layer_->move(feedbackId_, feedbackOffset());
    if (widget().props.onDragUpdate) widget().props.onDragUpdate(d);
    track();
  }

  /// Targets under the pointer, innermost first.
  std::vector<DragTargetStateImpl*> targetsAtPointer() {
    std::vector<DragTargetStateImpl*> out;
    const HitTestResult result = context().binding().renderView().hitTestAt(pointer_);
    for (const auto& e : result.path())
      if (auto* t = dynamic_cast<RenderDragTargetBox*>(e.target()); t && t->owner) out.push_back(t->owner);
    return out;
  }

  void track() {
    const auto now = targetsAtPointer();
    const DragTargetDetails details{widget().props.data, feedbackOffset()};
    // Leave the targets no longer under the pointer, then enter the new ones. The entered
    // list keeps the order of the hit test, innermost first, whenever each was entered, so
    // that a drop goes to the innermost target that takes the data.
    for (const Entered& e : entered_) {
      const bool still = e.alive && std::find(now.begin(), now.end(), e.target) != now.end();
      if (!still && e.alive) e.target->leave(widget().props.data, e.accepted);
    }
    std::vector<Entered> next;
    for (DragTargetStateImpl* t : now) {
      auto kept = std::find_if(entered_.begin(), entered_.end(), [&](const Entered& e) { return e.alive && e.target == t; });
      next.push_back(kept != entered_.end() ? *kept : Entered{t, t->alive(), t->enter(details)});
    }
    entered_ = std::move(next);
    for (const Entered& e : entered_)
      if (e.alive) e.target->move(details, e.accepted);
  }

  void finish(bool dropped, bool disposing) {
    dragging_ = false;
    if (layer_ && layerAlive_) layer_->hide(feedbackId_);
    layer_ = nullptr;
    const DragTargetDetails details{widget().props.data, feedbackOffset()};
    // The innermost target that took the data gets it; the others are left.
    DragTargetStateImpl* acceptor = nullptr;
    if (dropped) {
      for (const Entered& e : entered_)
        if (e.alive && e.accepted) {
          acceptor = e.target;
          break;
        }
    }
    for (const Entered& e : entered_)
      if (e.alive && e.target != acceptor) e.target->leave(widget().props.data, e.accepted);
    entered_.clear();
    if (disposing) return;
    setState();
    if (acceptor) {
      acceptor->drop(details);
      if (widget().props.onDragCompleted) widget().props.onDragCompleted();
    } else if (widget().props.onDraggableCanceled) {
      widget().props.onDraggableCanceled(details.offset);
    }
  }

  bool dragging_ = false;
  Offset grab_{}, pointer_{}, start_{};
  DragFeedbackLayerState* layer_ = nullptr;
  platform::WeakPtr<DragFeedbackLayerState> layerAlive_;
  int feedbackId_ = 0;
  std::vector<Entered> entered_;
};

}  // namespace

std::unique_ptr<StateBase> DragFeedbackLayer::createState() const { return std::make_unique<DragFeedbackLayerState>(); }
std::unique_ptr<StateBase> Draggable::createState() const { return std::make_unique<DraggableState>(); }
std::unique_ptr<StateBase> DragTarget::createState() const { return std::make_unique<DragTargetStateImpl>(); }

}  // namespace tarvik::engine
