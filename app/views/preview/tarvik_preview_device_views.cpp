#include "app/views/preview/tarvik_preview_device_views.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/control/filter.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/layout/shrink_wrap_scroll.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/overlay/popover.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <chrono>
#include <cmath>

namespace tarvik::views {

namespace {

using engine::WidgetRef;

constexpr double kPreviewMenuWidth = 220;

engine::Key previewKey(const std::string& name) { return engine::ValueKey("tarvik.preview.device." + name); }

std::string previewRoundedDegrees(double angle) { return std::to_string(std::lround(angle)); }

/// A small square icon button with its text as tooltip and accessible label.
WidgetRef previewActionButton(const std::string& id, const std::string& icon, const std::string& text,
                              bool active, std::function<void()> onPressed, CoreTooltipPosition tooltipPosition,
                              std::optional<bool> toggled = std::nullopt) {
  engine::SemanticsProperties semantics{.label = text, .toggled = toggled, .button = true};
  return kit::Tooltip(
      {.message = text,
       .child = engine::Semantics(
           {.properties = semantics,
            .child = kit::Button({.key = previewKey(id),
                                  .child = kit::Icon({.name = {"lucide", icon}, .style = CoreIconStyle{.size = 16}}),
                                  .onPressed = std::move(onPressed),
                                  .variant = active ? CoreButtonVariant::secondary : CoreButtonVariant::ghost,
                                  .size = CoreComponentSize::sm,
                                  .shape = CoreButtonShape::square})}),
       .position = tooltipPosition,
       .showDelay = std::chrono::milliseconds(150),
       .hideDelay = std::chrono::milliseconds(150)});
}

const TarvikPreviewDevice* previewPresetWithId(const std::string& id) {
  for (const auto& d : TarvikPreviewDevice::presets())
    if (d.id == id) return &d;
  return nullptr;
}

std::string previewSwitchIcon(TarvikPreviewFrameKind kind) {
  switch (kind) {
    case TarvikPreviewFrameKind::phone:
      return "smartphone";
    case TarvikPreviewFrameKind::tablet:
    case TarvikPreviewFrameKind::foldable:
      return "tablet";
    case TarvikPreviewFrameKind::desktop:
    case TarvikPreviewFrameKind::plain:
      return "monitor";
  }
  return "monitor";
}

class TarvikPreviewDeviceMenuState final : public engine::State<TarvikPreviewDeviceMenu> {
 public:
  void dispose() override { controller_.dispose(); }

  WidgetRef build(engine::BuildContext&) override {
    const TarvikPreviewDevice& device = widget().props.device;
    const std::string current = device.presetId();
    engine::WidgetList entries;
    for (const auto& entry : TarvikPreviewDevice::catalog()) {
      entries.push_back(kit::Button(
          {.key = previewKey(entry.id),
           .child = engine::Text({.text = entry.label}),
           .onPressed = [this, entry] { choose(entry); },
           .variant = entry.id == current ? CoreButtonVariant::secondary : CoreButtonVariant::ghost,
           .size = CoreComponentSize::md,
           .shape = CoreButtonShape::rectangle,
           .alignment = engine::Alignment::centerLeft(),
           .expand = true}));
    }
    const std::string label = "기종 선택 · " + device.label;
    WidgetRef trigger = kit::Tooltip(
        {.message = label,
         .child = engine::Semantics(
             {.properties = {.label = label, .button = true},
              .child = kit::Button({.key = previewKey("more"),
                                    .child = kit::Icon({.name = {"lucide", "list"}, .style = CoreIconStyle{.size = 16}}),
                                    .onPressed = [this] { controller_.toggle(); },
                                    .variant = CoreButtonVariant::ghost,
                                    .size = CoreComponentSize::sm,
                                    .shape = CoreButtonShape::square})}),
         .position = CoreTooltipPosition::top,
         .showDelay = std::chrono::milliseconds(150),
         .hideDelay = std::chrono::milliseconds(150)});
    return kit::Popover(
        {.placement = CorePopoverPlacement::bottomStart,
         .controller = &controller_,
         .trigger = CorePopoverTrigger::manual,
         .content = engine::SizedBox(
             {.width = kPreviewMenuWidth,
              .child = kit::ShrinkWrapScrollView(
                  {.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                            .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                            .children = std::move(entries)})})}),
         .child = std::move(trigger)});
  }

 private:
  void choose(const TarvikPreviewDevice& entry) {
    controller_.close();
    const TarvikPreviewDevice& device = widget().props.device;
    if (device.presetId() == entry.id) return;
    if (widget().props.onChanged) widget().props.onChanged(entry.withSafeArea(device.showSafeArea));
  }

  kit::PopoverController controller_;
};

}  // namespace

std::string tarvikPreviewFoldActionText(const TarvikPreviewDevice& device) {
  const double angle = device.foldAngle();
  const std::string state = angle == 0 ? "완전히 접힘" : angle == 180 ? "완전히 펼침" : "부분 펼침";
  const double next = device.nextFoldAngle();
  const std::string step = next == 0     ? "완전히 접기 · 커버 화면"
                           : next == 180 ? "완전히 펼치기 · 내부 화면"
                                         : "부분 접기 · " + previewRoundedDegrees(next) + "°";
  return "현재 " + state + " " + previewRoundedDegrees(angle) + "° · " + step;
}

std::string tarvikPreviewSwitchLabel(const TarvikPreviewDevice& device) {
  if (device.kind == TarvikPreviewFrameKind::phone && device.id == "phone") return "휴대폰";
  if (device.kind == TarvikPreviewFrameKind::tablet && device.id == "tablet") return "태블릿";
  if (device.kind == TarvikPreviewFrameKind::desktop || device.kind == TarvikPreviewFrameKind::plain) {
    return "데스크탑";
  }
  return device.label;
}

std::unique_ptr<engine::StateBase> TarvikPreviewDeviceMenu::createState() const {
  return std::make_unique<TarvikPreviewDeviceMenuState>();
}

WidgetRef TarvikPreviewDeviceSwitch::build(engine::BuildContext&) const {
  const TarvikPreviewDevice& device = props.device;
  const auto& all = TarvikPreviewDevice::presets();
  const std::size_t count = props.showAll ? all.size() : 3;
  std::vector<kit::Filter<std::string>::Item> items;
  for (std::size_t i = 0; i < count; ++i) {
    const TarvikPreviewDevice& preset = all[i];
    const std::string label = tarvikPreviewSwitchLabel(preset);
    items.push_back({.value = preset.id,
                     .label = label,
                     .child = kit::Tooltip(
                         {.message = label,
                          .child = engine::SizedBox(
                              {.key = previewKey(preset.id),
                               .width = 26,
                               .height = 26,
                               .child = engine::Center({.child = kit::Icon(
                                                            {.name = {"lucide", previewSwitchIcon(preset.kind)},
                                                             .style = CoreIconStyle{.size = 18}})})}),
                          .position = CoreTooltipPosition::bottom,
                          .showDelay = std::chrono::milliseconds(150),
                          .hideDelay = std::chrono::milliseconds(150)}),
                     .showLabel = false});
  }
  const std::string selected = device.kind == TarvikPreviewFrameKind::plain ? "desktop" : device.presetId();
  auto onChanged = props.onChanged;
  const bool safeArea = device.showSafeArea;
  WidgetRef filter = kit::Filter<std::string>(
      {.size = CoreComponentSize::md,
       .value = selected,
       .items = std::move(items),
       .onChanged = [onChanged, selected, safeArea](const std::string& id) {
         if (id == selected || !onChanged) return;
         if (const auto* preset = previewPresetWithId(id)) onChanged(preset->withSafeArea(safeArea));
       }});
  if (!props.showAll) return filter;
  return engine::SizedBox(
      {.height = 32,
       .child = engine::SingleChildScrollView({.scrollDirection = engine::Axis::horizontal, .child = filter})});
}

WidgetRef TarvikPreviewDeviceActions::build(engine::BuildContext&) const {
  const TarvikPreviewDevice& device = props.device;
  auto onChanged = props.onChanged;
  auto report = [onChanged](TarvikPreviewDevice next) {
    return [onChanged, next = std::move(next)] {
      if (onChanged) onChanged(next);
    };
  };
  const CoreTooltipPosition tips = props.tooltipPosition;
  engine::WidgetList buttons;
  if (device.kind == TarvikPreviewFrameKind::foldable && device.profileId) {
    const double angle = device.foldAngle();
    const std::string icon = angle == 0 ? "smartphone" : angle == 180 ? "panel-left" : "book-open";
    buttons.push_back(
        previewActionButton("fold", icon, tarvikPreviewFoldActionText(device), false, report(device.toggledFold()), tips));
  }
  if (device.kind == TarvikPreviewFrameKind::phone || device.kind == TarvikPreviewFrameKind::tablet ||
      device.kind == TarvikPreviewFrameKind::foldable) {
    buttons.push_back(previewActionButton("rotate", "rotate-cw", "화면 90도 회전", false, report(device.rotated()), tips));
  }
  buttons.push_back(previewActionButton("safe-area", "square-dashed", "SafeArea 표시", device.showSafeArea,
                                        report(device.withSafeArea(!device.showSafeArea)), tips,
                                        device.showSafeArea));
  return engine::Row({.mainAxisSize = engine::MainAxisSize::min, .children = std::move(buttons)});
}

}  // namespace tarvik::views
