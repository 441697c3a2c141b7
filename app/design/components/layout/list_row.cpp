#include "app/design/components/layout/list_row.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/widgets/basic.hpp"

#include <algorithm>

namespace tarvik::kit {

ResolvedListing resolveListing(engine::BuildContext& context) {
  const ThemeData& theme = Theme::of(context);
  return {.padding = CoreEdgeInsetsToToolkit::toGeometry(CoreEdgeInsets{0, 12, 0, 12}, theme.geometry()) * theme.scaling(),
          .gap = 12 * theme.scaling()};
}

engine::WidgetRef ListCol::build(engine::BuildContext&) const {
  const engine::WidgetRef child = props.child ? props.child : engine::SizedBox::shrink();
  return props.expand ? engine::WidgetRef(engine::Expanded({.child = child})) : child;
}

engine::WidgetRef ListRow::build(engine::BuildContext& context) const {
  const ResolvedListing r = resolveListing(context);
  const bool expandRequested = std::ranges::any_of(props.children, [](const engine::WidgetRef& child) {
    const auto* col = child.as<ListCol>();
    return col && col->props.expand;
  });
  engine::WidgetList children;
  int columns = 0;
  for (const engine::WidgetRef& child : props.children) {
    engine::WidgetRef view = child;
    if (const auto* col = child.as<ListCol>()) {
      if (!expandRequested && columns == 1) {
        ListCol::Props expanded = col->props;
        expanded.expand = true;
        view = ListCol(std::move(expanded));
      }
      ++columns;
    }
    if (!children.empty()) children.push_back(engine::SizedBox({.width = r.gap}));
    children.push_back(view);
  }
  return engine::Padding(
      {.padding = r.padding,
       .child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center, .children = std::move(children)})});
}

}  // namespace tarvik::kit
