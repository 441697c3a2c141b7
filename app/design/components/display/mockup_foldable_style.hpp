#pragma once

#include "app/design/core/component/contracts/mockup/mockup_device_style.hpp"
#include "app/design/core/component/contracts/mockup/mockup_geometry.hpp"
#include "app/design/core/component/contracts/mockup/mockup_viewport.hpp"
#include "app/design/core/component/contracts/mockup_foldable/fold_model.hpp"
#include "app/design/core/component/contracts/mockup_foldable/mockup_foldable_layout.hpp"

#include "engine/animation/curves.hpp"
#include "engine/painting/color.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/path.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include "platform/async/clock.hpp"

#include <optional>
#include <string>

namespace tarvik::kit {

/// Everything the foldable frame and its painters draw, in logical pixels: the unfolded
/// inner body and the cover body with their screens and corners, the hinge, the slab
/// depth, the colours of shell, dimming and shading, the stage margin for buttons and
/// shadows, and the duration and curve of the next fold movement.
struct ResolvedMockupFoldable {
  double innerWidth = 0;
  double innerHeight = 0;
  int quarterTurns = 0;  ///< odd: the hinge runs horizontally
  double hingeOffset = 0;
  double slabThickness = 0;
  double hingeGap = 2.5;
  double innerDesignWidth = 0;
  CoreMockupDeviceStyle innerStyle{};
  engine::EdgeInsets stageInsets{};
  engine::BorderRadius innerRadius{};
  engine::Rect innerScreenRect{};  ///< in body coordinates
  engine::BorderRadius innerScreenRadius{};
  double coverWidth = 0;
  double coverDesignWidth = 0;
  CoreMockupDeviceStyle coverStyle{};
  engine::BorderRadius coverRadius{};
  std::optional<engine::Rect> profileCoverRect{};
  engine::Rect coverScreenRect{};  ///< in cover-body coordinates
  engine::BorderRadius coverScreenRadius{};
  engine::Color shellColor{};
  engine::Color dimColor{};
  engine::Color shadeColor{};
  double shadeStrength = 0.4;
  platform::Duration foldDuration{};
  engine::CurveRef foldCurve{};

  double coverHeight() const { return quarterTurns % 2 == 1 ? innerHeight / 2 : innerHeight; }
  double poseCoverWidth() const { return quarterTurns % 2 == 1 ? coverHeight() : coverWidth; }
  /// The cover body inside the posed stage.
  MockupRect poseCoverBody() const;
};

/// The strip of screen furniture along the right side of a foldable screen.
struct ResolvedMockupFoldableIsland {
  engine::EdgeInsets insets{};
  std::optional<engine::Rect> cameraRect{};
  engine::Color cameraColor{};
  engine::Rect clockRect{};
  std::string clockText = "9:41";
  engine::TextStyle clockStyle{};
  engine::Rect indicatorRect{};
  engine::Path indicatorPath{};
  engine::Color indicatorColor{};
  engine::Path indicatorDotsPath{};
  engine::Color indicatorDotsColor{};
};

struct MockupFoldableResolveOptions {
  /// Signed degrees the next movement covers; only a display-camera profile reads it.
  double angleTravel = 180;
  std::optional<CoreMockupFoldableStyle> mockupFoldableStyle{};
  std::optional<MockupProfileSelection> profile{};
};

/// `width` is the unfolded inner display's width in design units.
ResolvedMockupFoldable resolveMockupFoldable(engine::BuildContext& context, double width,
                                             const MockupFoldableResolveOptions& options = {});

/// The island of `screen`, or none when the geometry has none for it.
std::optional<ResolvedMockupFoldableIsland> resolveMockupFoldableIsland(
    engine::BuildContext& context, const std::optional<CoreMockupFoldableStyle>& style, CoreMockupFoldScreen screen,
    double width);

}  // namespace tarvik::kit
