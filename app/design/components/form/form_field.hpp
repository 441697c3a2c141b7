#pragma once

#include "app/design/components/util/data_scope.hpp"

#include "engine/widgets/framework.hpp"

#include <memory>
#include <optional>
#include <utility>

namespace tarvik::kit {

/// The handle of a form field, published to the controls below it with
/// `DataScope<FormFieldHandle>`. An empty handle (`field` null) binds nothing.
struct FormFieldHandle {
  const void* field = nullptr;

  bool empty() const { return field == nullptr; }
  bool operator==(const FormFieldHandle&) const = default;

  /// Keeps `child` (a control inside a larger control) and its descendants from binding
  /// to an enclosing form: they find an empty handle.
  static engine::WidgetRef isolate(engine::WidgetRef child);
};

/// Marks an enclosing form field. No view of the kit publishes one; controls look for it
/// and report only to their own cache when there is none.
class FormFieldScope final : public engine::InheritedWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef child{};
  };
  explicit FormFieldScope(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget&) const override { return false; }
  /// The nearest scope, registering a dependency; null without one.
  static const FormFieldScope* maybeOf(engine::BuildContext& context);
  Props props;
};

/// The last value a control reported; a new record is made for every differing value.
template <class T>
struct FormEntryCachedValue {
  std::optional<T> value{};
};

/// Mix-in for a control's view state that reports the control's current value to an
/// enclosing form field. The state calls `setFormValue` when it is created and whenever
/// its value changes, and `formDidChangeDependencies` from its own `didChangeDependencies`.
template <class T>
class FormValueSupplier {
 public:
  /// Replaces the cached entry unless it already holds an equal value; notifies nothing.
  void setFormValue(std::optional<T> value) {
    if (cached_ && cached_->value == value) return;
    cached_ = std::make_shared<const FormEntryCachedValue<T>>(FormEntryCachedValue<T>{std::move(value)});
  }
  /// The cached entry; null before the first report.
  const FormEntryCachedValue<T>* formEntry() const { return cached_.get(); }

 protected:
  /// Looks up the nearest published handle when the control takes part in a form. No
  /// form container exists, so nothing is bound.
  void formDidChangeDependencies(engine::BuildContext& context, bool reportsToFormField) {
    if (!reportsToFormField) return;
    const FormFieldHandle* handle = DataScope<FormFieldHandle>::maybeOf(context);
    (void)handle;
  }

 private:
  std::shared_ptr<const FormEntryCachedValue<T>> cached_;
};

}  // namespace tarvik::kit
