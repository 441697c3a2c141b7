#include "engine/overlays/overlay.hpp"

#include "engine/rendering/stack.hpp"
#include "engine/widgets/ticker_provider.hpp"
#include "platform/base/errors.hpp"

#include <algorithm>

namespace tarvik::engine {

// --- the render object: a stack that paints and hit-tests only the onstage children ---

namespace {

class RenderTheater final : public RenderStack {
 public:
  RenderTheater() : RenderStack(Config{.alignment = Alignment::topLeft(), .fit = StackFit::expand}) {}
  void setSkipCount(int n) {
    if (n == skip_) return;
    skip_ = n;
    markNeedsPaint();
  }
  void setClip(Clip c) { setConfig(Config{.alignment = Alignment::topLeft(), .fit = StackFit::expand, .clipBehavior = c}); }

 protected:
  void paintStack(PaintingContext& context, Offset offset) override {
    for (std::size_t i = std::size_t(skip_); i < children_.size(); ++i) {
      context.paintChild(*children_[i], offset + children_[i]->boxParentData().offset);
    }
  }
  bool hitTestChildren(BoxHitTestResult& result, Offset position) override {
    for (std::size_t i = children_.size(); i-- > std::size_t(skip_);) {
      RenderBox& c = *children_[i];
      if (result.addWithPaintOffset(c.boxParentData().offset, position,
                                    [&c](BoxHitTestResult& r, Offset p) { return c.hitTest(r, p); })) {
        return true;
      }
    }
    return false;
  }

 private:
  int skip_ = 0;
};

class Theater final : public MultiChildRenderObjectWidget {
 public:
  Theater(int skipCount, Clip clip, WidgetList children)
      : skipCount(skipCount), clip(clip), children_(std::move(children)) {}
  const WidgetList& children() const override { return children_; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override {
    auto r = std::make_unique<RenderTheater>();
    updateRenderObject(context, *r);
    return r;
  }
  void updateRenderObject(BuildContext&, RenderObject& ro) const override {
    auto& r = static_cast<RenderTheater&>(ro);
    r.setClip(clip);
    r.setSkipCount(skipCount);
  }
  int skipCount;
  Clip clip;

 private:
  WidgetList children_;
};

class OverlayEntryWidget final : public StatefulWidget {
 public:
  OverlayEntryWidget(OverlayEntryRef entry, bool tickerEnabled)
      : StatefulWidget(ObjectKey(entry.get())), entry(std::move(entry)), tickerEnabled(tickerEnabled) {}
  std::unique_ptr<StateBase> createState() const override;
  OverlayEntryRef entry;
  bool tickerEnabled;
};

}  // namespace

class OverlayEntryState final : public State<OverlayEntryWidget> {
 public:
  void initState() override { widget().entry->element_ = this; }
  void didUpdateWidget(const OverlayEntryWidget& old) override {
    if (old.entry != widget().entry) {
      if (old.entry->element_ == this) old.entry->element_ = nullptr;
      widget().entry->element_ = this;
    }
  }
  void dispose() override {
    if (widget().entry->element_ == this) widget().entry->element_ = nullptr;
  }
  WidgetRef build(BuildContext& context) override {
    return TickerMode({.enabled = widget().tickerEnabled, .child = widget().entry->builder()(context)});
  }
  void rebuild() { setState(); }
};

namespace {
std::unique_ptr<StateBase> OverlayEntryWidget::createState() const { return std::make_unique<OverlayEntryState>(); }
}  // namespace

// --- OverlayEntry ---

OverlayEntry::OverlayEntry(Builder builder, bool opaque, bool maintainState)
    : builder_(std::move(builder)), opaque_(opaque), maintainState_(maintainState) {}

OverlayEntry::~OverlayEntry() = default;

void OverlayEntry::setOpaque(bool opaque) {
  if (opaque == opaque_) return;
  opaque_ = opaque;
  if (overlay_) overlay_->changed();
}

void OverlayEntry::setMaintainState(bool maintainState) {
  if (maintainState == maintainState_) return;
  maintainState_ = maintainState;
  if (overlay_) overlay_->changed();
}

void OverlayEntry::markNeedsBuild() {
  if (element_) element_->rebuild();
}

void OverlayEntry::remove() {
  if (overlay_) overlay_->removeEntry(*this);
}

// --- Overlay ---

std::unique_ptr<StateBase> Overlay::createState() const { return std::make_unique<OverlayState>(); }

OverlayState* Overlay::maybeOf(BuildContext& context, bool rootOverlay) {
  OverlayState* found = nullptr;
  context.visitAncestorElements([&](Element& e) {
    auto* se = dynamic_cast<StatefulElement*>(&e);
    if (auto* s = se ? dynamic_cast<OverlayState*>(&se->state()) : nullptr) {
      found = s;
      return rootOverlay;  // keep walking for the outermost
    }
    return true;
  });
  return found;
}

OverlayState& Overlay::of(BuildContext& context, bool rootOverlay) {
  OverlayState* s = maybeOf(context, rootOverlay);
  if (!s) throw platform::StateError("NO_OVERLAY", "no Overlay above this context");
  return *s;
}

void OverlayState::initState() { insertAll(widget().props.initialEntries); }

void OverlayState::dispose() {
  for (auto& e : entries_) e->overlay_ = nullptr;
  entries_.clear();
}

void OverlayState::changed() {
  if (mounted()) setState();
}

void OverlayState::insert(const OverlayEntryRef& entry, const OverlayEntry* below, const OverlayEntry* above) {
  insertAll({entry}, below, above);
}

void OverlayState::insertAll(const std::vector<OverlayEntryRef>& entries, const OverlayEntry* below,
                             const OverlayEntry* above) {
  if (below && above) throw platform::ArgumentError("below", "give only one of below and above");
  for (const auto& e : entries) {
    if (!e) throw platform::ArgumentError("entries", "must not hold null");
    if (e->overlay_) throw platform::StateError("ENTRY_IN_OVERLAY", "an overlay entry is already in an overlay");
  }
  auto at = entries_.end();
  auto find = [&](const OverlayEntry* x) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [x](const auto& p) { return p.get() == x; });
    if (it == entries_.end()) throw platform::ArgumentError("below", "is not in this overlay");
    return it;
  };
  if (below) at = find(below);
  if (above) at = find(above) + 1;
  for (const auto& e : entries) e->overlay_ = this;
  entries_.insert(at, entries.begin(), entries.end());
  changed();
}

void OverlayState::rearrange(const std::vector<OverlayEntryRef>& entries) {
  for (auto& e : entries_) e->overlay_ = nullptr;
  for (const auto& e : entries) {
    if (e->overlay_ && e->overlay_ != this) throw platform::StateError("ENTRY_IN_OVERLAY", "an entry is in another overlay");
    e->overlay_ = this;
  }
  entries_ = entries;
  changed();
}

void OverlayState::removeEntry(OverlayEntry& entry) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& p) { return p.get() == &entry; });
  if (it == entries_.end()) return;
  entry.overlay_ = nullptr;
  // Keep the entry alive until this call returns (the caller may hold the last reference).
  OverlayEntryRef keep = *it;
  entries_.erase(it);
  changed();
}

WidgetRef OverlayState::build(BuildContext&) {
  // From the top down: entries above the first opaque one are onstage; below it only the
  // ones that keep their state are built, offstage, with their tickers off.
  WidgetList onstage, offstage;
  bool visible = true;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    const OverlayEntryRef& e = *it;
    if (visible) {
      onstage.insert(onstage.begin(), WidgetRef(std::make_shared<OverlayEntryWidget>(e, true)));
      if (e->opaque()) visible = false;
    } else if (e->maintainState()) {
      offstage.insert(offstage.begin(), WidgetRef(std::make_shared<OverlayEntryWidget>(e, false)));
    }
  }
  const int skip = int(offstage.size());
  offstage.insert(offstage.end(), onstage.begin(), onstage.end());
  return WidgetRef(std::make_shared<Theater>(skip, widget().props.clipBehavior, std::move(offstage)));
}

}  // namespace tarvik::engine
