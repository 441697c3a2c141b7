#pragma once

#include "engine/widgets/framework.hpp"
#include "engine/widgets/selection.hpp"
#include "platform/async/weak_ptr.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace tarvik::engine {
class Scheduler;
}

namespace tarvik::kit {

/// Holds back selectables that registered before they were laid out (rows of a lazily
/// built list) and admits each one at the end of the first frame in which it has a size,
/// so that a selection area never asks an unmeasured selectable for its geometry.
///
/// A pending selectable is rechecked once per drawn frame; the recheck never asks for a
/// frame itself, so an idle window stays idle with selectables pending.
class LayoutGate {
 public:
  using Handler = std::function<void(engine::Selectable&)>;
  LayoutGate(engine::Scheduler& scheduler, Handler admit, Handler withdraw);
  LayoutGate(const LayoutGate&) = delete;
  LayoutGate& operator=(const LayoutGate&) = delete;

  /// Admits a laid-out selectable at once; holds any other until it is laid out.
  void add(engine::Selectable& selectable);
  /// Drops a pending selectable; withdraws an admitted one.
  void remove(engine::Selectable& selectable);
  /// Stops rechecking and forgets the pending selectables; admitted ones stay admitted.
  void dispose();
  bool isPending(const engine::Selectable& selectable) const;
  /// Whether a selectable is laid out: one that is not a widget state always is; a state
  /// is once its element is mounted, has a render object, and that render object is not
  /// a box or is a box with a size.
  static bool hasBeenLaidOut(engine::Selectable& selectable);

 private:
  void scheduleRecheck();
  void recheck();

  engine::Scheduler& scheduler_;
  Handler admit_;
  Handler withdraw_;
  std::vector<engine::Selectable*> pending_;
  bool recheckScheduled_ = false;
  bool disposed_ = false;
  platform::WeakPtrFactory<LayoutGate> weak_{this};
};

/// The registrar a `LayoutGatedSelectionScope` gives its subtree: it forwards each
/// selectable to `target` once the gate admits it.
class LayoutGatedSelectionRegistrar final : public engine::SelectionRegistrar {
 public:
  explicit LayoutGatedSelectionRegistrar(engine::Scheduler& scheduler) : scheduler_(scheduler) {}
  void add(engine::Selectable& selectable) override { gate().add(selectable); }
  void remove(engine::Selectable& selectable) override { gate().remove(selectable); }

  engine::SelectionRegistrar* target() const { return target_; }
  /// Moves every admitted selectable, in admission order, from the old target to the new.
  void setTarget(engine::SelectionRegistrar* target);
  const std::vector<engine::Selectable*>& admitted() const { return admitted_; }
  void dispose();

 private:
  LayoutGate& gate();
  void admit(engine::Selectable& selectable);
  void withdraw(engine::Selectable& selectable);

  engine::Scheduler& scheduler_;
  engine::SelectionRegistrar* target_ = nullptr;
  std::vector<engine::Selectable*> admitted_;
  std::unique_ptr<LayoutGate> gate_;
};

/// Passes the selectables of its subtree on to the ambient selection registrar only once
/// they have been laid out. Outside any selection area it adds nothing. Nested scopes
/// gate once: an inner scope hands its subtree the outer scope's registrar.
class LayoutGatedSelectionScope final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef child{};
  };
  explicit LayoutGatedSelectionScope(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
