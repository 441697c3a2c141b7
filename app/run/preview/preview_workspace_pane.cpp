#include "app/run/preview/preview_workspace_pane.hpp"

#include "app/run/preview/preview_view_parts.hpp"

#include "app/design/components/layout/resizable.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/ticker_provider.hpp"

#include <algorithm>

namespace tarvik {

bool previewWorkspaceIsWide(double width, double minWorkWidth) { return width >= minWorkWidth + 320 + 8; }

double previewDockShare(double width, bool wide) {
  if (!wide || width <= 0) return 0.35;
  return std::clamp(std::clamp(width - 800, 320.0, 400.0) / width, 0.2, 0.75);
}

namespace {

engine::WidgetRef previewKeptOffstage(engine::WidgetRef child) {
  return engine::Offstage(
      {.child = engine::ExcludeFocus({.child = engine::TickerMode({.enabled = false, .child = std::move(child)})})});
}

class PreviewWorkspacePaneState final : public engine::State<PreviewWorkspacePane> {
 public:
  engine::WidgetRef build(engine::BuildContext&) override {
    return engine::LayoutBuilder({.builder = [this](engine::BuildContext& context, const engine::BoxConstraints& c) {
      return layout(context, c.maxWidth);
    }});
  }

 private:
  engine::WidgetRef layout(engine::BuildContext& context, double width) {
    const auto& props = widget().props;
    engine::WidgetRef work = engine::KeyedSubtree({.key = workKey_, .child = props.workArea});
    engine::WidgetRef preview = engine::KeyedSubtree({.key = previewKey_, .child = props.preview});
    if (props.previewOnly) {
      return engine::Stack({.fit = engine::StackFit::expand, .children = {previewKeptOffstage(work), preview}});
    }
    const bool wide = previewWorkspaceIsWide(width, props.minWorkWidth);
    const bool docked = props.placement == PreviewPlacement::dock;
    const double share = previewDockShare(width, wide);
    std::vector<kit::Resizable::Pane> panes;
    panes.push_back({.child = work, .initialSize = docked ? 1 - share : 1.0, .minSize = 0.25});
    if (docked) {
      engine::WidgetRef dockChild = preview;
      if (!wide) {
        dockChild = engine::Column(
            {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
             .children = {engine::Padding({.padding = engine::EdgeInsets::symmetric(12, 6),
                                           .child = preview_parts::smallText(
                                               "좁은 창에서는 프리뷰를 아래에 나눠 표시합니다",
                                               preview_parts::colour(context, &ResolvedColorScheme::onSurfaceVariant))}),
                          engine::Expanded({.child = preview})}});
      }
      panes.push_back({.child = dockChild, .initialSize = share, .minSize = 0.2});
    }
    engine::WidgetRef split = kit::Resizable(
        {.key = engine::ValueKey(std::string(wide ? "tarvik.preview.workspace_split.wide" : "tarvik.preview.workspace_split.narrow")),
         .panes = std::move(panes),
         .direction = wide ? CoreResizableDirection::horizontal : CoreResizableDirection::vertical});
    split = engine::KeyedSubtree({.key = preview_parts::keyed("tarvik.preview.workspace_split"), .child = split});
    // Hidden keeps the preview mounted offstage; the same shape every time keeps the split's state.
    engine::WidgetRef kept = props.placement == PreviewPlacement::hidden ? previewKeptOffstage(preview)
                                                                          : engine::WidgetRef(engine::SizedBox({}));
    return engine::Stack({.fit = engine::StackFit::expand, .children = {split, kept}});
  }

  engine::GlobalKey workKey_{"tarvik.preview.workspace.work"};
  engine::GlobalKey previewKey_{"tarvik.preview.workspace.preview"};
};

}  // namespace

std::unique_ptr<engine::StateBase> PreviewWorkspacePane::createState() const {
  return std::make_unique<PreviewWorkspacePaneState>();
}

}  // namespace tarvik
