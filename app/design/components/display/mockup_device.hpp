#pragma once

#include "app/design/components/display/resolved_mockup_device.hpp"

#include "app/design/core/color/core_brightness.hpp"
#include "app/design/core/component/contracts/mockup/mockup_viewport.hpp"

#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::kit {

/// A phone or tablet drawn around any content: metal body with side buttons, rim strokes
/// and antenna bands, a black bezel, and the screen in which the content runs under a
/// faked system (status bar, camera island, gesture bar, safe area). The content lays out
/// in the whole screen and sees the screen's size as its media size and the safe area as
/// its padding; the frame's own insets never reach it.
///
/// The frame has a fixed size for its `width` (× the theme's scaling) and sits at the top
/// centre of its space; fit it into a box with a fitting box. With a `profile` the
/// measured device's face is drawn instead.
class MockupDevice final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef child{};
    CoreMockupDevice device = CoreMockupDevice::phone;
    CoreMockupOrientation orientation = CoreMockupOrientation::portrait;
    /// Body width in design units.
    double width = 0;
    CoreMockupDeviceFinish finish = CoreMockupDeviceFinish::realistic;
    /// Unset: the finish decides.
    std::optional<bool> showCamera{};
    std::optional<bool> showStatusBar{};
    std::optional<bool> showGestureBar{};
    /// Themes the screen (content, status bar, gesture bar) with this brightness; body and
    /// bezel keep the surrounding theme.
    std::optional<CoreBrightness> brightness{};
    std::optional<CoreMockupDeviceStyle> mockupDeviceStyle{};
    std::optional<MockupProfileSelection> profile{};
    MockupContentFit contentFit = MockupContentFit::fullScreen;
  };
  explicit MockupDevice(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
