#pragma once

#include "engine/widgets/framework.hpp"

namespace tarvik {

/// Where the preview is shown: nowhere, beside the work area, or in the editor's tool tab.
enum class PreviewPlacement { hidden, dock, tab };

/// A docked preview sits beside the work area (rather than below it) from this width on.
bool previewWorkspaceIsWide(double width, double minWorkWidth);
/// The docked preview's initial share of the split.
double previewDockShare(double width, bool wide);

/// Arranges the work area and the preview panel of one folder's workspace by placement and
/// width, keeping both mounted under stable identities so that neither loses its state.
class PreviewWorkspacePane final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    PreviewPlacement placement = PreviewPlacement::hidden;
    engine::WidgetRef workArea{};
    engine::WidgetRef preview{};
    double minWorkWidth = 368;
    bool previewOnly = false;
  };
  explicit PreviewWorkspacePane(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
