#pragma once

#include "engine/overlays/inherited_theme.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/base/errors.hpp"

#include <concepts>
#include <string>
#include <typeinfo>
#include <utility>

namespace tarvik::kit {

/// Publishes one value of type `T` to a subtree; descendants find the nearest one by type
/// with `of` or `maybeOf`. Scopes of different types are independent, so a component can
/// publish its own record (`WidgetStatesData`, say) without a dedicated inherited widget.
///
/// A scope is an inherited theme: content moved into an overlay or another route gets the
/// value that was visible where it was made (see `engine::CapturedThemes`). Dependants
/// rebuild when a new value is not equal to the old one; types without `==` rebuild them
/// on every new scope widget.
template <class T>
class DataScope final : public engine::InheritedTheme {
 public:
  struct Props {
    engine::Key key{};
    T value{};
    engine::WidgetRef child{};
  };
  explicit DataScope(Props p) : engine::InheritedTheme(p.key), props(std::move(p)) {}

  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget& oldWidget) const override {
    if constexpr (std::equality_comparable<T>) {
      return !(static_cast<const DataScope&>(oldWidget).props.value == props.value);
    } else {
      return true;
    }
  }
  engine::WidgetRef wrap(engine::BuildContext& context, engine::WidgetRef child) const override {
    if (context.getInheritedWidgetOfExactType<DataScope>() == this) return child;
    return DataScope({.value = props.value, .child = std::move(child)});
  }

  /// The nearest published value, registering `context` as a dependant; null without one.
  static const T* maybeOf(engine::BuildContext& context) {
    const auto* scope = context.dependOnInheritedWidgetOfExactType<DataScope>();
    return scope ? &scope->props.value : nullptr;
  }
  /// The nearest published value; StateError NO_DATA_SCOPE without one.
  static const T& of(engine::BuildContext& context) {
    if (const T* value = maybeOf(context)) return *value;
    throw platform::StateError("NO_DATA_SCOPE", std::string("no DataScope of ") + typeid(T).name() + " above");
  }

  Props props;
};

}  // namespace tarvik::kit
