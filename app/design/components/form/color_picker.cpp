#include "app/design/components/form/color_picker.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/components/infra/dashed_container.hpp"
#include "app/design/components/form/color_picker_panes.hpp"
#include "app/design/components/form/form_field.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/layout/gap.hpp"
#include "app/design/components/overlay/popover.hpp"
#include "app/design/components/overlay/recent_colors_scope.hpp"
#include "app/design/components/util/kuvo_localizations.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::kit {

namespace color_picker_detail {

engine::WidgetRef Swatch::build(engine::BuildContext&) const {
  const ResolvedColorPicker& r = props.resolved;
  const double side = r.triggerSwatchSize;
  engine::WidgetRef body;
  if (props.empty) {
    body = engine::CustomPaint({.painter = std::make_shared<DashedRectPainter>(DashedRectPainter::Props{
                                    .color = r.swatchBorderColor,
                                    .strokeWidth = r.swatchBorderWidth,
                                    .borderRadius = r.triggerSwatchRadius,
                                    .dashLength = r.dashLength,
                                    .dashGap = r.dashGap}),
                                .size = {side, side}});
  } else {
    body = engine::Container(
        {.width = side,
         .height = side,
         .decoration = engine::BoxDecoration{
             .color = hexToToolkitColor(isValidHexColor(props.hex) ? std::string_view(props.hex) : "#000000"),
             .border = engine::Border::all(r.swatchBorderColor, r.swatchBorderWidth),
             .borderRadius = r.triggerSwatchRadius}});
  }
  return engine::MouseRegion({.cursor = engine::SystemMouseCursors::click, .opaque = false, .child = body});
}

namespace color_picker_detail_trigger {

/// The trigger: swatch, hex code (or the placeholder) and a chevron in a bordered box.
class TriggerField final : public engine::StatelessWidget {
 public:
  struct Props {
    std::string hex;
    bool empty = false;
    ResolvedColorPicker resolved{};
  };
  explicit TriggerField(Props p) : props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override {
    const ResolvedColorPicker& r = props.resolved;
    engine::WidgetRef text =
        props.empty ? engine::Text({.text = std::string(KuvoLocalizations::of(context).colorPickerPlaceholder()),
                                    .style = r.placeholderStyle,
                                    .overflow = engine::TextOverflow::ellipsis,
                                    .maxLines = 1})
                    : engine::Text({.text = props.hex,
                                    .style = r.hexTextStyle,
                                    .overflow = engine::TextOverflow::ellipsis,
                                    .maxLines = 1});
    engine::WidgetRef chevron = Icon(
        {.name = {"lucide", "chevron-down"},
         .style = CoreIconStyle{.size = 16, .color = CoreColor(CoreColorToken::onSurfaceVariant)}});
    engine::WidgetRef row = engine::Row({.spacing = r.triggerGap,
                                         .children = {Swatch({.hex = props.hex, .empty = props.empty, .resolved = r}),
                                                      engine::Expanded({.child = text}), chevron}});
    return engine::IntrinsicWidth(
        {.child = engine::Container(
             {.padding = r.triggerPadding,
              .decoration = engine::BoxDecoration{.color = r.triggerFill,
                                                  .border = engine::Border::all(r.triggerBorderColor, r.triggerBorderWidth),
                                                  .borderRadius = r.triggerRadius},
              .constraints = engine::BoxConstraints{.minWidth = r.triggerMinWidth},
              .child = row})});
  }
  Props props;
};

}  // namespace color_picker_detail_trigger

class PopoverShellState final : public engine::State<PopoverShell> {
 public:
  void initState() override {
    draftHex_ = widget().props.hex;
    activeMode_ = CoreColorPickerMode::rgb;
    const RgbTriple rgb = hexToRgb(draftHex_);
    hue_ = rgbToHsv(rgb.r, rgb.g, rgb.b).h;
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    const ResolvedColorPicker& r = p.resolved;
    engine::WidgetList children{
        ModeTabs({.mode = activeMode_, .onChanged = [this](CoreColorPickerMode mode) { handleModeChanged(mode); }}),
        SaturationValueArea({.hex = draftHex_,
                             .hue = hue_,
                             .onChanged = [this](const std::string& hex) { handleSatValDraft(hex); },
                             .resolved = r}),
        HueSlider({.hex = draftHex_,
                   .hue = hue_,
                   .onChanged = [this](double hue, const std::string& hex) { handleHueDraft(hue, hex); },
                   .resolved = r}),
        ModeInputs({.mode = activeMode_,
                    .hex = draftHex_,
                    .onChanged = [this](const std::string& hex) { handleInputDraft(hex); },
                    .resolved = r}),
    };
    if (p.storage) {
      children.push_back(RecentColorsGrid({.storage = p.storage,
                                           .hex = draftHex_,
                                           .onSelected = [this](const std::string& hex) { handleInputDraft(hex); },
                                           .resolved = r}));
    }
    children.push_back(ActionRow({.onCancel = p.onCancel, .onSave = [this] {
                                    if (mounted() && widget().props.onCommit) widget().props.onCommit(draftHex_);
                                  }}));
    return engine::SizedBox({.width = r.panelWidth,
                             .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                      .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                      .spacing = r.panelGap,
                                                      .children = std::move(children)})});
  }

 private:
  void handleInputDraft(const std::string& hex) {
    if (!mounted()) return;
    const RgbTriple rgb = hexToRgb(hex);
    const HsvTriple hsv = rgbToHsv(rgb.r, rgb.g, rgb.b);
    setState([&] {
      draftHex_ = hex;
      // A grey has no hue of its own: keep the one the slider shows.
      if (hsv.s > 0) hue_ = hsv.h;
    });
    report(hex);
  }
  void handleHueDraft(double hue, const std::string& hex) {
    if (!mounted()) return;
    setState([&] {
      hue_ = hue;
      draftHex_ = hex;
    });
    report(hex);
  }
  void handleSatValDraft(const std::string& hex) {
    if (!mounted()) return;
    setState([&] { draftHex_ = hex; });
    report(hex);
  }
  void handleModeChanged(CoreColorPickerMode mode) {
    if (!mounted() || mode == activeMode_) return;
    setState([&] { activeMode_ = mode; });
  }
  void report(const std::string& hex) {
    if (widget().props.onDraft) widget().props.onDraft(hex);
  }

  std::string draftHex_;
  CoreColorPickerMode activeMode_ = CoreColorPickerMode::rgb;
  double hue_ = 0;
};

std::unique_ptr<engine::StateBase> PopoverShell::createState() const { return std::make_unique<PopoverShellState>(); }

class ColorPickerState final : public engine::State<ColorPicker> {
 public:
  void initState() override {
    takeValue(widget().props.value);
    popoverSubscription_ = popoverController_.addListener([this] { handlePopoverStateChange(); });
  }

  void didChangeDependencies() override {
    RecentColorsStorage* storage = RecentColorsScope::maybeOf(context());
    if (storage == recentStorage_) return;
    recentStorage_ = storage;
    historySubscription_ =
        storage ? storage->addListener([this] { handleHistoryChange(); }) : engine::Subscription{};
  }

  void didUpdateWidget(const ColorPicker& oldWidget) override {
    if (widget().props.value != oldWidget.props.value) takeValue(widget().props.value);
  }

  void dispose() override {
    historySubscription_.cancel();
    popoverSubscription_.cancel();
    popoverController_.dispose();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const ResolvedColorPicker r = resolveColorPicker(context, widget().props.style);
    const std::string initialText = isEmptyBuffer_ ? std::string() : hexBuffer_;
    engine::WidgetRef input = engine::SizedBox(
        {.width = r.triggerInputWidth,
         // The field fills the height it is offered; the row gives it only its own.
         .child = engine::IntrinsicHeight({.child = FormFieldHandle::isolate(TextField({.key = engine::ValueKey(initialText),
                                                      .initialValue = initialText,
                                                      .enabled = true,
                                                      .selectAllOnFocus = true,
                                                      .maxLength = 7,
                                                      .textFieldStyle = r.inputStyle,
                                                      .onChanged = [this](const std::string& text) {
                                                        if (auto hex = color_picker_detail::parseTypedHex(text)) commit(*hex);
                                                      }}))})});
    engine::WidgetRef row = engine::Row(
        {.mainAxisSize = engine::MainAxisSize::min,
         .children = {color_picker_detail_trigger::TriggerField({.hex = hexBuffer_, .empty = isEmptyBuffer_, .resolved = r}),
                      Gap::of(8), input}});
    engine::WidgetRef shell = PopoverShell({.hex = hexBuffer_,
                                            .initialMode = activeMode_,
                                            .resolved = r,
                                            .storage = recentStorage_,
                                            .onDraft = [this](const std::string& hex) { handleDraft(hex); },
                                            .onCancel = [this] { popoverController_.close(); },
                                            .onCommit = [this](const std::string& hex) { handleSave(hex); }});
    return Popover({.placement = CorePopoverPlacement::bottom,
                    .controller = &popoverController_,
                    .trigger = CorePopoverTrigger::click,
                    .modal = false,
                    .closeOnAncestorScroll = false,
                    .style = CorePopoverStyle{.popupStyle = CorePopupStyle{.borderRadius = CoreBorderRadius::circular(14)}},
                    .content = shell,
                    .child = row});
  }

 private:
  void takeValue(engine::Color value) {
    hexBuffer_ = committedHex_ = toolkitColorToHex(value);
    isEmptyBuffer_ = isEmptyCommitted_ = value.alpha() == 0;
  }

  void commit(const std::string& hex) {
    if (!mounted()) return;
    setState([&] {
      hexBuffer_ = committedHex_ = hex;
      isEmptyBuffer_ = isEmptyCommitted_ = false;
    });
    if (widget().props.onChanged) widget().props.onChanged(hexToToolkitColor(hex));
    if (recentStorage_ && isValidHexColor(hex)) recentStorage_->addHistory(CoreColor::fromHex(hex));
  }

  void handleDraft(const std::string& hex) {
    if (!mounted()) return;
    setState([&] {
      hexBuffer_ = hex;
      isEmptyBuffer_ = false;
    });
  }

  void handleSave(const std::string& hex) {
    commit(hex);
    committedBySave_ = true;
    popoverController_.close();
  }

  void handleHistoryChange() {
    if (mounted()) setState();
  }

  void handlePopoverStateChange() {
    const bool open = popoverController_.isOpen();
    if (!wasOpen_ && open) {
      handlePopoverOpen();
    } else if (wasOpen_ && !open) {
      handlePopoverClosed();
    }
    wasOpen_ = open;
  }

  void handlePopoverOpen() { restoreCommitted(); }

  void handlePopoverClosed() {
    if (!committedBySave_) restoreCommitted();
    committedBySave_ = false;
  }

  void restoreCommitted() {
    if (!mounted()) return;
    setState([&] {
      hexBuffer_ = committedHex_;
      isEmptyBuffer_ = isEmptyCommitted_;
    });
  }

  PopoverController popoverController_;
  engine::Subscription popoverSubscription_;
  engine::Subscription historySubscription_;
  RecentColorsStorage* recentStorage_ = nullptr;
  std::string hexBuffer_;
  std::string committedHex_;
  bool isEmptyBuffer_ = false;
  bool isEmptyCommitted_ = false;
  // Every opening starts in RGB: the panel's mode is not reported back.
  CoreColorPickerMode activeMode_ = CoreColorPickerMode::rgb;
  bool wasOpen_ = false;
  bool committedBySave_ = false;
};

}  // namespace color_picker_detail

std::unique_ptr<engine::StateBase> ColorPicker::createState() const {
  return std::make_unique<color_picker_detail::ColorPickerState>();
}

}  // namespace tarvik::kit
