#pragma once

#include "app/views/preview/tarvik_preview_device.hpp"

#include "app/design/core/layout/core_navigation_geometry.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <string>

namespace tarvik::views {

using TarvikPreviewDeviceChanged = std::function<void(const TarvikPreviewDevice&)>;

/// The fold button's text: "현재 " + state + " " + angle + "° · " + next step.
std::string tarvikPreviewFoldActionText(const TarvikPreviewDevice& device);

/// The label a device switch shows for `device`: "휴대폰" and "태블릿" for the two
/// presets, "데스크탑" for desktop and plain, the device's own label otherwise.
std::string tarvikPreviewSwitchLabel(const TarvikPreviewDevice& device);

/// The menu of measured devices: a small "list" button (key "tarvik.preview.device.more")
/// that toggles a popover with one button per catalogue device. Choosing another device
/// reports it with the current safe-area switch; choosing the current one only closes.
class TarvikPreviewDeviceMenu final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    TarvikPreviewDevice device{};
    TarvikPreviewDeviceChanged onChanged{};
  };
  explicit TarvikPreviewDeviceMenu(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The segmented chooser of the three presets or, with `showAll`, of every preset in a
/// horizontally scrolling strip 32 high. A rotated device keeps its preset selected, a
/// plain one selects "desktop".
class TarvikPreviewDeviceSwitch final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    TarvikPreviewDevice device{};
    TarvikPreviewDeviceChanged onChanged{};
    bool showAll = false;
  };
  explicit TarvikPreviewDeviceSwitch(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The row of fold (catalogue foldables), rotate (phone, tablet, foldable) and safe-area
/// buttons, keyed "tarvik.preview.device." + "fold", "rotate" or "safe-area".
class TarvikPreviewDeviceActions final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    TarvikPreviewDevice device{};
    TarvikPreviewDeviceChanged onChanged{};
    /// Where the buttons' tooltips open; a row right under a toolbar wants them below.
    CoreTooltipPosition tooltipPosition = CoreTooltipPosition::top;
  };
  explicit TarvikPreviewDeviceActions(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::views
