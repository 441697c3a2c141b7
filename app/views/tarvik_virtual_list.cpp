#include "app/views/tarvik_virtual_list.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"

namespace tarvik::views {

engine::WidgetRef TarvikVirtualList::build(engine::BuildContext&) const {
  const int count = props.itemCount;
  const auto builder = props.itemBuilder;
  engine::ListView::Props list{.itemExtent = props.itemExtent,
                               .itemCount = count,
                               .itemBuilder = builder,
                               .itemsVersion = props.itemsVersion,
                               .addRepaintBoundaries = props.addRepaintBoundaries};
  if (props.padding) {
    // The padding scrolls with the rows: its top and bottom are rows of their own at the
    // two ends, its sides pad every row.
    const engine::EdgeInsets pad = *props.padding;
    const std::optional<double> extent = props.itemExtent;
    list.itemExtent.reset();
    list.itemCount = count + 2;
    // The bottom padding's row moves with the count: rows of one version do not build the same.
    list.itemsVersion.reset();
    if (extent) {
      list.itemExtentBuilder = [count, pad, extent](int i) {
        if (i == 0) return pad.top;
        if (i == count + 1) return pad.bottom;
        return *extent;
      };
    }
    list.itemBuilder = [count, pad, builder](engine::BuildContext& context, int i) -> engine::WidgetRef {
      if (i == 0) return engine::SizedBox({.height = pad.top});
      if (i == count + 1) return engine::SizedBox({.height = pad.bottom});
      return engine::Padding({.padding = engine::EdgeInsets::only(pad.left, 0, pad.right, 0), .child = builder(context, i - 1)});
    };
  }
  return engine::Semantics({.properties = {.role = engine::SemanticsRole::list},
                            .container = true,
                            .child = engine::ListView(std::move(list))});
}

}  // namespace tarvik::views
