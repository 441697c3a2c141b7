#pragma once

#include "app/views/preview/tarvik_preview_device.hpp"

#include "app/design/components/theme/adaptive_scaling.hpp"
#include "app/design/core/component/contracts/mockup/mockup_device_style.hpp"

#include "engine/painting/color.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik::views {

/// Builds the live page surface for `url` at the logical size available to it.
using TarvikPreviewSurfaceBuilder =
    std::function<engine::WidgetRef(engine::BuildContext&, const std::string& url, engine::Size size)>;

/// `child` cut to a measured display: clipped to the display's rounded rectangle (and to
/// the window's corners when the capture measured them), with the camera cut-outs drawn
/// over it as pills in `cameraColor`. `pixelScale` is logical pixels per display unit; the
/// child fills the box, which stands for the viewport's app window.
class TarvikPreviewProfileScreen final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    MockupViewport viewport{};
    double pixelScale = 1;
    engine::Color cameraColor{0xFF000000u};
    engine::WidgetRef child{};
  };
  explicit TarvikPreviewProfileScreen(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// `child` filling the box and, when `visible`, the usable screen outlined above it in the
/// theme's information colour (1-pixel lines, translucent bands outside), ignoring input.
class TarvikPreviewSafeAreaGuide final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    bool visible = false;
    engine::WidgetRef child{};
  };
  explicit TarvikPreviewSafeAreaGuide(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The status-bar and screen colours of a phone or tablet frame drawn `screenWidth`
/// pixels wide for a device `designWidth` wide, over a page of `background`: dark glyphs
/// over pages lighter than luminance 0.4, light ones otherwise.
CoreMockupDeviceStyle tarvikPreviewChromeStyle(double screenWidth, double designWidth, engine::Color background);

/// The page surface drawn inside its device: the measured frame for catalogue devices, a
/// phone or tablet mockup, a foldable, a browser window, or a plain rounded box, sized to
/// the largest frame that fits and grown over 300 ms (shrunk at once). The surface lives
/// under `contentKey`, so changing the frame moves the live page instead of rebuilding it.
class TarvikPreviewFramedSurface final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    TarvikPreviewDevice device{};
    std::string url{};
    TarvikPreviewSurfaceBuilder contentBuilder{};
    engine::Key contentKey{};
    engine::Color backgroundColor{0xFFFFFFFFu};
    /// Caps the screen width at this fraction of the device's design width; for a catalogue
    /// device, the on-screen units per logical unit.
    std::optional<double> frameFitFraction{};
    kit::AdaptiveScaling scaling{};
    std::optional<CoreMockupDeviceStyle> deviceStyle{};
  };
  explicit TarvikPreviewFramedSurface(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  /// The screen size a plain phone, tablet, desktop or plain device gets in `available`,
  /// read at `context` (below the scaler).
  engine::Size targetSize(engine::BuildContext& context, engine::Size available) const;
  /// The frame of the device's kind around `surface`, its screen `screen` large.
  engine::WidgetRef frameAround(engine::BuildContext& context, engine::Size screen, engine::WidgetRef surface) const;

  Props props;
};

}  // namespace tarvik::views
