#pragma once

#include "app/design/components/display/resolved_mockup_device.hpp"

#include "app/design/core/color/core_brightness.hpp"
#include "app/design/core/component/contracts/mockup/mockup_viewport.hpp"
#include "app/design/core/component/contracts/mockup_foldable/fold_model.hpp"

#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::kit {

/// The face of a measured device: the body sized from the viewport, a bezel whose corners
/// follow the measured display corners, and the content inside the measured app window
/// under the media data that device would give it (window size, pixel ratio, measured safe
/// insets and, for a fold state, the fold's display features). System-bar veils, camera
/// cut-outs and an optional fold blur lie over the screen.
class MockupProfileFace final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    MockupViewport viewport{};
    double width = 0;
    /// None: `width` × body height ÷ body width. The body is fitted into the box, centred.
    std::optional<double> height{};
    /// The live face; only it draws the system-bar veils.
    bool shown = true;
    /// Background of the screen; none means the resolved device's screen colour.
    std::optional<engine::Color> screenFill{};
    /// The frame's look: the face reads its body style, screen and island colours.
    ResolvedMockupDevice resolved{};
    /// Forces the brightness of the screen's content.
    std::optional<CoreBrightness> brightness{};
    bool showCamera = true;
    bool showStatusBar = true;
    bool showGestureBar = true;
    /// Drawn over the whole screen.
    engine::WidgetRef foldBlur{};
    /// With a fold state the content sees the display's folds and hinges as features.
    std::optional<CoreFoldState> foldState{};
    engine::WidgetRef child{};
  };
  explicit MockupProfileFace(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The display features the content of `viewport` sees in `foldState`, in window
/// coordinates: each measured hinge, each measured fold line as a zero-thickness line
/// through its centre, or one fold across the middle when none was measured.
std::vector<engine::DisplayFeature> mockupProfileDisplayFeatures(const MockupViewport& viewport,
                                                                 CoreFoldState foldState);

}  // namespace tarvik::kit
