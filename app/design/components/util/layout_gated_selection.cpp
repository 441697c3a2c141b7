#include "app/design/components/util/layout_gated_selection.hpp"

#include "engine/rendering/render_box.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <algorithm>

namespace tarvik::kit {

namespace layout_gated_selection_detail {

bool contains(const std::vector<engine::Selectable*>& list, const engine::Selectable& s) {
  return std::find(list.begin(), list.end(), &s) != list.end();
}

class LayoutGatedSelectionScopeState final : public engine::State<LayoutGatedSelectionScope> {
 public:
  void initState() override {
    registrar_ = std::make_unique<LayoutGatedSelectionRegistrar>(context().binding().scheduler());
  }
  void didChangeDependencies() override {
    ambient_ = engine::SelectionRegistrarScope::maybeOf(context());
    // Selectables are gated once, by the outermost scope.
    registrar_->setTarget(outerGate() ? nullptr : ambient_);
  }
  void dispose() override { registrar_->dispose(); }
  engine::WidgetRef build(engine::BuildContext&) override {
    const engine::WidgetRef& child = widget().props.child;
    if (!ambient_) return child;
    engine::SelectionRegistrar* provided = outerGate() ? ambient_ : registrar_.get();
    return engine::SelectionRegistrarScope({.registrar = provided, .child = child});
  }

 private:
  bool outerGate() const { return dynamic_cast<LayoutGatedSelectionRegistrar*>(ambient_) != nullptr; }

  std::unique_ptr<LayoutGatedSelectionRegistrar> registrar_;
  engine::SelectionRegistrar* ambient_ = nullptr;
};

}  // namespace layout_gated_selection_detail

using layout_gated_selection_detail::contains;

LayoutGate::LayoutGate(engine::Scheduler& scheduler, Handler admit, Handler withdraw)
    : scheduler_(scheduler), admit_(std::move(admit)), withdraw_(std::move(withdraw)) {}

void LayoutGate::add(engine::Selectable& selectable) {
  if (hasBeenLaidOut(selectable)) {
    admit_(selectable);
    return;
  }
  if (!contains(pending_, selectable)) pending_.push_back(&selectable);
  scheduleRecheck();
}

void LayoutGate::remove(engine::Selectable& selectable) {
  if (contains(pending_, selectable)) {
    std::erase(pending_, &selectable);
    return;
  }
  withdraw_(selectable);
}

void LayoutGate::dispose() {
  disposed_ = true;
  pending_.clear();
}

bool LayoutGate::isPending(const engine::Selectable& selectable) const { return contains(pending_, selectable); }

bool LayoutGate::hasBeenLaidOut(engine::Selectable& selectable) {
  auto* state = dynamic_cast<engine::StateBase*>(&selectable);
  if (!state) return true;
  if (!state->mounted()) return false;
  // A state that registers before its first build has no render object yet: there is
  // nothing to measure, so it is not laid out.
  engine::RenderObject* renderObject = state->context().findRenderObject();
  if (!renderObject) return false;
  auto* box = dynamic_cast<engine::RenderBox*>(renderObject);
  return !box || box->hasSize();
}

void LayoutGate::scheduleRecheck() {
  if (recheckScheduled_) return;
  recheckScheduled_ = true;
  // After the frame that lays the selectable out; registering asks for no frame.
  scheduler_.addPostFrameCallback([weak = weak_.weak()] {
    if (LayoutGate* gate = weak.get()) gate->recheck();
  });
}

void LayoutGate::recheck() {
  recheckScheduled_ = false;
  if (disposed_) return;
  std::vector<engine::Selectable*> ready;
  for (engine::Selectable* s : pending_)
    if (hasBeenLaidOut(*s)) ready.push_back(s);
  std::erase_if(pending_, [&](engine::Selectable* s) { return contains(ready, *s); });
  for (engine::Selectable* s : ready) admit_(*s);
  if (!pending_.empty() && !disposed_) scheduleRecheck();
}

void LayoutGatedSelectionRegistrar::setTarget(engine::SelectionRegistrar* target) {
  if (target == target_) return;
  engine::SelectionRegistrar* old = target_;
  target_ = target;
  for (engine::Selectable* s : std::vector(admitted_)) {
    if (old) old->remove(*s);
    if (target_) target_->add(*s);
  }
}

void LayoutGatedSelectionRegistrar::dispose() {
  if (gate_) gate_->dispose();
}

LayoutGate& LayoutGatedSelectionRegistrar::gate() {
  if (!gate_)
    gate_ = std::make_unique<LayoutGate>(
        scheduler_, [this](engine::Selectable& s) { admit(s); }, [this](engine::Selectable& s) { withdraw(s); });
  return *gate_;
}

void LayoutGatedSelectionRegistrar::admit(engine::Selectable& selectable) {
  if (!contains(admitted_, selectable)) admitted_.push_back(&selectable);
  if (target_) target_->add(selectable);
}

void LayoutGatedSelectionRegistrar::withdraw(engine::Selectable& selectable) {
  if (!contains(admitted_, selectable)) return;
  std::erase(admitted_, &selectable);
  if (target_) target_->remove(selectable);
}

std::unique_ptr<engine::StateBase> LayoutGatedSelectionScope::createState() const {
  return std::make_unique<layout_gated_selection_detail::LayoutGatedSelectionScopeState>();
}

}  // namespace tarvik::kit
