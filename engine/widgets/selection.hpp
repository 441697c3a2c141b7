#pragma once

#include "engine/widgets/framework.hpp"

#include <vector>

namespace tarvik::engine {

/// Content that a selection area can select across (a paragraph, a label). A selectable
/// registers with the nearest `SelectionRegistrar` while it is in the tree.
class Selectable {
 public:
  virtual ~Selectable() = default;
  /// The selectable's box in global coordinates. It exists only once the selectable is
  /// laid out; asking before that is a StateError (NOT_LAID_OUT).
  virtual Rect globalBounds() const = 0;
};

/// Where selectables register to take part in a selection.
class SelectionRegistrar {
 public:
  virtual ~SelectionRegistrar() = default;
  virtual void add(Selectable& selectable) = 0;
  virtual void remove(Selectable& selectable) = 0;
};

/// Gives the selectables below the registrar they register with. Without one above, a
/// selectable takes part in no selection.
class SelectionRegistrarScope final : public InheritedWidget {
 public:
  struct Props {
    Key key{};
    SelectionRegistrar* registrar = nullptr;
    WidgetRef child{};
  };
  explicit SelectionRegistrarScope(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const SelectionRegistrarScope&>(old).props.registrar != props.registrar;
  }
  /// The nearest registrar, or null.
  static SelectionRegistrar* maybeOf(BuildContext& context);
  Props props;
};

/// A region whose selectables are selected together, in reading order. The area gathers
/// the selectables that register below it and orders them by their geometry, so every
/// one it holds must have been laid out by the time it is asked.
class SelectionArea final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    WidgetRef child{};
  };
  explicit SelectionArea(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;
  Props props;
};

class SelectionAreaState : public State<SelectionArea>, public SelectionRegistrar {
 public:
  /// The registered selectables, top to bottom and then left to right. Fails as their
  /// geometry does for a selectable that was not laid out.
  virtual std::vector<Selectable*> selectables() const = 0;
};

}  // namespace tarvik::engine
