#pragma once

#include "app/design/core/component/contracts/mockup/mockup_device_style.hpp"
#include "app/design/core/component/contracts/mockup/mockup_frame_enums.hpp"
#include "app/views/preview/tarvik_preview_device.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik {

/// The phone and tablet look of the customer previews: a white screen with dark status
/// bar and gesture bar in the preview's own font.
CoreMockupDeviceStyle customerPreviewDeviceStyle();

/// The size of the frame box of the stage for `device` (the current variant of the preset
/// at `deviceIndex`) in a stage `stage` large, before the device frame fits itself into it.
engine::Size customerPreviewFrameBox(engine::BuildContext& context, int deviceIndex,
                                     const views::TarvikPreviewDevice& device, engine::Size stage);

/// The height of the slot that holds the frame box in a stage `stage` large: the same for
/// every device, so switching devices leaves the rows above and below in place.
double customerPreviewFrameSlotHeight(engine::Size stage);

/// The preview area of the customer editors: the device picker and the device actions, the
/// device frame around `child`, and the build badge below it when `statusLabel` is given.
///
/// `deviceIndex` must index `TarvikPreviewDevice::presets()`. The stage remembers the variant
/// the device actions made (rotated, folded, safe-area guide); a pick in the picker keeps only
/// the safe-area guide and then reports the index through `onDeviceChanged`. `child` lives
/// under one key for the stage's life, so a page keeps its state when the frame changes.
/// While `dimmed`, the frame is drawn at 35 % and takes no pointer input; the picker row
/// and the badge stay usable.
class CustomerPreviewStage final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    int deviceIndex = 0;
    std::function<void(int)> onDeviceChanged{};
    engine::WidgetRef child{};
    engine::Key frameKey{};
    std::optional<std::string> statusLabel{};
    bool statusWarning = false;
    bool dimmed = false;
    std::optional<engine::Key> dimKey{};
  };
  explicit CustomerPreviewStage(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The preset switch over every preview preset, reporting the index of the chosen one
/// (key "editor.device-picker").
class CustomerPreviewDevicePicker final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    int deviceIndex = 0;
    std::function<void(int)> onChanged{};
  };
  explicit CustomerPreviewDevicePicker(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// One device drawn around `child`: the measured frame for a catalogue device, else a phone
/// or tablet mockup (resolved `width` design units wide) with the page laid over its screen,
/// an open foldable, or a browser window in the preview's light colours.
class CustomerPreviewDeviceFrame final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    views::TarvikPreviewDevice device{};
    engine::WidgetRef child{};
    double width = 0;
    CoreMockupOrientation orientation = CoreMockupOrientation::portrait;
    /// None: `customerPreviewDeviceStyle()`.
    std::optional<CoreMockupDeviceStyle> style{};
  };
  explicit CustomerPreviewDeviceFrame(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
