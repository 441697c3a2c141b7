#include "app/design/components/form/form_field.hpp"

namespace tarvik::kit {

engine::WidgetRef FormFieldHandle::isolate(engine::WidgetRef child) {
  return DataScope<FormFieldHandle>({.value = FormFieldHandle{}, .child = std::move(child)});
}

const FormFieldScope* FormFieldScope::maybeOf(engine::BuildContext& context) {
  return context.dependOnInheritedWidgetOfExactType<FormFieldScope>();
}

}  // namespace tarvik::kit
