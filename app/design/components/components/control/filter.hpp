#pragma once

#include "app/design/components/components/control/toggle_group.hpp"

#include "app/design/core/styles/core_filter_style.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace tarvik::kit {

struct ResolvedFilter {
  CoreToggleGroupStyle toggleGroupStyle{};
};

/// Resolves a filter bar's style at `context`: the toggle-group style its style carries.
ResolvedFilter resolveFilter(engine::BuildContext& context, bool enabled, const std::optional<CoreFilterStyle>& style);

/// The kit's filter bar in its segmented look: the items shown as a toggle group at `md`,
/// as wide as its segments. The caller owns the selected value and hears of changes.
template <class T>
class Filter final : public engine::StatelessWidget {
 public:
  using Item = CoreFilterItem<T, engine::WidgetRef>;
  struct Props {
    engine::Key key{};
    CoreFilterVariant variant = CoreFilterVariant::segmented;
    /// The group is built at `md` whatever this says.
    CoreComponentSize size = CoreComponentSize::md;
    T value{};
    std::vector<Item> items{};
    std::function<void(const T&)> onChanged{};
    /// Unset: enabled.
    std::optional<bool> enabled{};
    std::optional<CoreFilterStyle> style{};
  };
  explicit Filter(Props p) : StatelessWidget(p.key), props(std::move(p)) {}

  engine::WidgetRef build(engine::BuildContext& context) const override {
    const bool enabled = props.enabled.value_or(true);
    const ResolvedFilter resolved = resolveFilter(context, enabled, props.style);
    std::vector<typename ToggleGroup<T>::Item> items;
    items.reserve(props.items.size());
    for (const Item& item : props.items) {
      items.push_back({.value = item.value,
                       .label = item.label,
                       .child = item.child,
                       .enabled = item.enabled,
                       .showLabel = item.showLabel});
    }
    return ToggleGroup<T>({.items = std::move(items),
                           .value = props.value,
                           .onChanged = enabled ? props.onChanged : nullptr,
                           .enabled = enabled,
                           .size = CoreComponentSize::md,
                           .axis = CoreAxis::horizontal,
                           .expand = false,
                           .style = resolved.toggleGroupStyle});
  }

  Props props;
};

}  // namespace tarvik::kit
