#include "app/views/shell_scaffold.hpp"

#include "app/design/components/layout/resizable.hpp"

#include "engine/widgets/basic.hpp"

#include <algorithm>

namespace tarvik::views {

namespace {

using ShellPaneBuilder = std::function<engine::WidgetRef(engine::BuildContext&, TarvikPaneId)>;
using ShellResize = std::function<void(const std::vector<TarvikPaneId>&, const std::vector<double>&)>;

engine::WidgetRef shellSplit(engine::Key key, const TarvikShellLayout& layout, std::vector<TarvikPaneId> panes,
                             std::vector<engine::WidgetRef> contents, CoreResizableDirection direction,
                             const ShellResize& onResize) {
  std::vector<kit::Resizable::Pane> resizable;
  resizable.reserve(panes.size());
  for (std::size_t i = 0; i < panes.size(); ++i) {
    resizable.push_back({.child = std::move(contents[i]),
                         .initialSize = layout.seedFor(panes[i]),
                         .minSize = minimumPaneFraction(panes[i])});
  }
  return kit::Resizable({.key = std::move(key),
                         .panes = std::move(resizable),
                         .direction = direction,
                         .onChanged = [onResize, panes = std::move(panes)](std::vector<double> fractions) {
                           if (onResize) onResize(panes, fractions);
                         }});
}

engine::WidgetRef buildWorkbench(engine::BuildContext& context, const TarvikShellLayout& layout,
                                 const ShellPaneBuilder& paneBuilder, const ShellResize& onResize) {
  std::vector<TarvikPaneId> rows = layout.visibleWorkbenchRows();
  if (rows.size() == 1) return paneBuilder(context, rows.front());
  std::vector<engine::WidgetRef> contents;
  for (const TarvikPaneId row : rows) contents.push_back(paneBuilder(context, row));
  return shellSplit({}, layout, std::move(rows), std::move(contents), CoreResizableDirection::vertical, onResize);
}

engine::WidgetRef buildOuter(engine::BuildContext& context, const TarvikShellLayout& layout,
                             const ShellPaneBuilder& paneBuilder, const ShellResize& onResize) {
  const std::vector<TarvikPaneId> columns = layout.visibleOuterColumns();
  const auto shows = [&](TarvikPaneId pane) { return std::find(columns.begin(), columns.end(), pane) != columns.end(); };
  std::vector<TarvikPaneId> panes;
  std::vector<engine::WidgetRef> contents;
  if (shows(TarvikPaneId::navigation)) {
    panes.push_back(TarvikPaneId::navigation);
    contents.push_back(paneBuilder(context, TarvikPaneId::navigation));
  }
  panes.push_back(TarvikPaneId::workbench);
  contents.push_back(buildWorkbench(context, layout, paneBuilder, onResize));
  if (shows(TarvikPaneId::inspector)) {
    panes.push_back(TarvikPaneId::inspector);
    contents.push_back(paneBuilder(context, TarvikPaneId::inspector));
  }
  // Keyed by the visible panes: a change of that set builds the splits afresh from the
  // seeds, so no split carries sizes meant for another arrangement.
  return shellSplit(engine::ValueKey(layout.remountKey()), layout, std::move(panes), std::move(contents),
                    CoreResizableDirection::horizontal, onResize);
}

}  // namespace

engine::WidgetRef TarvikShellScaffold::build(engine::BuildContext& context) const {
  const Props& p = props;
  engine::WidgetRef outer = buildOuter(context, p.layout, p.paneBuilder, p.onResize);

  engine::WidgetList middle;
  if (p.sidebar) middle.push_back(p.sidebar);
  middle.push_back(engine::Expanded({.child = std::move(outer)}));

  engine::WidgetList column;
  if (p.menubar) column.push_back(p.menubar);
  column.push_back(engine::Expanded(
      {.child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = std::move(middle)})}));
  if (p.statusBar) column.push_back(p.statusBar);
  return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = std::move(column)});
}

}  // namespace tarvik::views
