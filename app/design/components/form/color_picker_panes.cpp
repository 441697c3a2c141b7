#include "app/design/components/form/color_picker_panes.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/control/toggle_group.hpp"
#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/form/form_field.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/layout/gap.hpp"
#include "app/design/components/overlay/recent_colors_scope.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/kuvo_localizations.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>
#include <charconv>

namespace tarvik::kit::color_picker_detail {

namespace color_picker_panes_detail {

HsvTriple hsvOf(std::string_view hex) {
  const RgbTriple rgb = hexToRgb(hex);
  return rgbToHsv(rgb.r, rgb.g, rgb.b);
}

std::string hexOfHsv(double h, double s, double v) {
  const RgbTriple rgb = hsvToRgb(h, s, v);
  return rgbToHex(rgb.r, rgb.g, rgb.b);
}

/// Reports the local position of a primary press and of its drags.
engine::WidgetRef dragSurface(std::function<void(engine::Offset)> onPosition, engine::MouseCursor cursor,
                              engine::WidgetRef child) {
  const auto report = [onPosition](const engine::PointerEvent& e) {
    if (onPosition) onPosition(e.localPosition);
  };
  return engine::MouseRegion(
      {.cursor = cursor,
       .child = engine::Listener({.onPointerDown = report,
                                  .onPointerMove = report,
                                  .behavior = engine::HitTestBehavior::opaque,
                                  .child = std::move(child)})});
}

}  // namespace color_picker_panes_detail

std::optional<std::string> satValAt(engine::Offset position, engine::Size size, double hue) {
  if (size.width <= 0 || size.height <= 0) return std::nullopt;
  const double s = std::clamp(position.dx / size.width * 100, 0.0, 100.0);
  const double v = std::clamp((1 - position.dy / size.height) * 100, 0.0, 100.0);
  return color_picker_panes_detail::hexOfHsv(hue, s, v);
}

std::optional<double> hueAt(double x, double width) {
  if (width <= 0) return std::nullopt;
  // 360 would wrap round to red at the far end of a track that ends in red anyway.
  return std::clamp(x / width * 360, 0.0, 359.0);
}

engine::WidgetRef PickerHandle::build(engine::BuildContext&) const {
  return engine::IgnorePointer(
      {.child = engine::Container(
           {.width = props.diameter,
            .height = props.diameter,
            .decoration = engine::BoxDecoration{.color = props.fill,
                                                .border = engine::Border::all(props.ringColor, props.ringWidth),
                                                .boxShadow = props.shadows,
                                                .shape = engine::BoxShape::circle}})});
}

engine::WidgetRef SaturationValueArea::build(engine::BuildContext&) const {
  using namespace color_picker_panes_detail;
  const ResolvedColorPicker& r = props.resolved;
  const HsvTriple hsv = hsvOf(props.hex);
  const double hue = props.hue;
  const engine::Color pureHue = hexToToolkitColor(hexOfHsv(hue, 100, 100));
  const engine::Color fill = hexToToolkitColor(props.hex);
  const HexCallback onChanged = props.onChanged;

  return engine::SizedBox(
      {.width = r.panelWidth,
       .height = r.panelWidth,
       .child = engine::LayoutBuilder(
           {.builder = [=](engine::BuildContext&, const engine::BoxConstraints& c) -> engine::WidgetRef {
             const engine::Size size{c.maxWidth, c.maxHeight};
             const double half = r.handleSize / 2;
             engine::WidgetRef background = engine::ClipRRect(
                 {.borderRadius = r.areaRadius,
                  .clipBehavior = engine::Clip::antiAlias,
                  .child = engine::Stack(
                      {.fit = engine::StackFit::expand,
                       .children = {
                           engine::DecoratedBox({.decoration = engine::BoxDecoration{.gradient = engine::LinearGradient{
                                                                                         .colors = {engine::Color::white(), pureHue}}}}),
                           engine::DecoratedBox(
                               {.decoration = engine::BoxDecoration{
                                    .gradient = engine::LinearGradient{.begin = engine::Alignment::topCenter(),
                                                                       .end = engine::Alignment::bottomCenter(),
                                                                       .colors = {engine::Color::black().withAlpha(0),
                                                                                  engine::Color::black()}}}}),
                       }})});
             engine::WidgetRef handle = engine::Positioned(
                 {.left = std::clamp(hsv.s / 100, 0.0, 1.0) * size.width - half,
                  .top = std::clamp(1 - hsv.v / 100, 0.0, 1.0) * size.height - half,
                  .child = PickerHandle({.fill = fill,
                                         .diameter = r.handleSize,
                                         .ringColor = r.areaHandleBorderColor,
                                         .ringWidth = r.areaHandleBorderWidth,
                                         .shadows = r.handleShadows})});
             return dragSurface(
                 [onChanged, size, hue](engine::Offset p) {
                   if (!onChanged) return;
                   if (auto hex = satValAt(p, size, hue)) onChanged(*hex);
                 },
                 engine::MouseCursor::system(engine::SystemMouseCursor::precise),
                 engine::Stack({.clipBehavior = engine::Clip::none,
                                .children = {engine::Positioned::fill(background), handle}}));
           }})});
}

engine::WidgetRef HueSlider::build(engine::BuildContext&) const {
  using namespace color_picker_panes_detail;
  const ResolvedColorPicker& r = props.resolved;
  const HsvTriple hsv = hsvOf(props.hex);
  const double hue = props.hue;
  const engine::Color fill = hexToToolkitColor(props.hex);
  const auto onChanged = props.onChanged;
  const double height = std::max(r.handleSize, r.hueTrackHeight);

  return engine::SizedBox(
      {.height = height,
       .child = engine::LayoutBuilder(
           {.builder = [=](engine::BuildContext&, const engine::BoxConstraints& c) -> engine::WidgetRef {
             const double width = c.maxWidth;
             engine::WidgetRef track = engine::Positioned(
                 {.left = 0,
                  .top = (height - r.hueTrackHeight) / 2,
                  .right = 0,
                  .height = r.hueTrackHeight,
                  .child = engine::DecoratedBox(
                      {.decoration = engine::BoxDecoration{
                           .gradient = engine::LinearGradient{.colors = {engine::Color(0xFFFF0000), engine::Color(0xFFFFFF00),
                                                                         engine::Color(0xFF00FF00), engine::Color(0xFF00FFFF),
                                                                         engine::Color(0xFF0000FF), engine::Color(0xFFFF00FF),
                                                                         engine::Color(0xFFFF0000)}},
                           .borderRadius = r.hueTrackRadius}})});
             engine::WidgetRef handle = engine::Positioned(
                 {.left = std::clamp(hue / 360, 0.0, 1.0) * width - r.handleSize / 2,
                  .top = 0,
                  .child = PickerHandle({.fill = fill,
                                         .diameter = r.handleSize,
                                         .ringColor = r.hueHandleBorderColor,
                                         .ringWidth = r.hueHandleBorderWidth,
                                         .shadows = r.handleShadows})});
             return dragSurface(
                 [onChanged, width, hsv](engine::Offset p) {
                   if (!onChanged) return;
                   if (auto h = hueAt(p.dx, width)) onChanged(*h, hexOfHsv(*h, hsv.s, hsv.v));
                 },
                 engine::MouseCursor::system(engine::SystemMouseCursor::resizeLeftRight),
                 engine::Stack({.clipBehavior = engine::Clip::none, .children = {track, handle}}));
           }})});
}

engine::WidgetRef ModeTabs::build(engine::BuildContext& context) const {
  const KuvoLocalizations& strings = KuvoLocalizations::of(context);
  using Mode = CoreColorPickerMode;
  using Item = ToggleGroup<Mode>::Item;
  return ToggleGroup<Mode>({.items = {Item{.value = Mode::rgb, .label = std::string(strings.colorPickerTabRGB())},
                                      Item{.value = Mode::hsl, .label = std::string(strings.colorPickerTabHSL())},
                                      Item{.value = Mode::hsv, .label = std::string(strings.colorPickerTabHSV())}},
                            .value = props.mode,
                            .onChanged = [onChanged = props.onChanged](const Mode& mode) {
                              if (onChanged) onChanged(mode);
                            },
                            .enabled = true,
                            .size = CoreComponentSize::sm,
                            .axis = CoreAxis::horizontal,
                            .expand = true,
                            .style = CoreToggleGroupStyle{.backgroundColor = CoreColor(CoreColorToken::surfaceContainerHigh)}});
}

std::optional<int> parseChannelText(std::string_view text, int maximum) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (text.starts_with('+')) text.remove_prefix(1);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return static_cast<int>(std::clamp<long long>(value, 0, maximum));
}

namespace color_picker_panes_detail {

engine::WidgetRef cellLabel(std::string text, const engine::TextStyle& style) {
  return engine::Text({.text = std::move(text), .style = style, .textAlign = engine::TextAlign::center, .maxLines = 1});
}

engine::WidgetRef hexCell(const std::string& hex, const engine::TextStyle& labelStyle, const HexCallback& onChanged) {
  return engine::Column(
      {.mainAxisSize = engine::MainAxisSize::min,
       .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
       .children = {cellLabel("HEX", labelStyle), Gap::of(2),
                    FormFieldHandle::isolate(TextField({.key = engine::ValueKey("hex-" + hex),
                                                        .initialValue = hex,
                                                        .enabled = true,
                                                        .selectAllOnFocus = true,
                                                        .maxLength = 7,
                                                        .size = CoreComponentSize::sm,
                                                        .onChanged = [onChanged](const std::string& text) {
                                                          if (!onChanged) return;
                                                          if (auto h = parseTypedHex(text)) onChanged(*h);
                                                        }}))}});
}

engine::WidgetRef channelCell(const std::string& label, int value, int maximum, const engine::TextStyle& labelStyle,
                              std::function<void(int)> onChanged) {
  const std::string text = std::to_string(value);
  return engine::Column(
      {.mainAxisSize = engine::MainAxisSize::min,
       .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
       .children = {cellLabel(label, labelStyle), Gap::of(2),
                    FormFieldHandle::isolate(
                        TextField({.key = engine::ValueKey(label + "-" + text),
                                   .initialValue = text,
                                   .enabled = true,
                                   .selectAllOnFocus = true,
                                   .maxLength = static_cast<int>(std::to_string(maximum).size()),
                                   .size = CoreComponentSize::sm,
                                   // The small size's side padding would leave three digits no room in
                                   // a fifth of the panel.
                                   .textFieldStyle = CoreTextFieldStyle{.contentPadding = CoreEdgeInsets::symmetric(4, 6),
                                                                        .textAlign = CoreTextAlign::center},
                                   .onChanged = [onChanged = std::move(onChanged), maximum](const std::string& typed) {
                                     if (!onChanged) return;
                                     if (auto v = parseChannelText(typed, maximum)) onChanged(*v);
                                   }}))}});
}

}  // namespace color_picker_panes_detail

engine::WidgetRef ModeInputs::build(engine::BuildContext&) const {
  using namespace color_picker_panes_detail;
  const ResolvedColorPicker& r = props.resolved;
  const std::string hex = isValidHexColor(props.hex) ? props.hex : std::string("#000000");
  const ColorPickerTriplet cells = colorPickerTriplet(props.mode, hex);
  engine::WidgetList children{engine::Expanded({.flex = 2, .child = hexCell(props.hex, r.channelLabelStyle, props.onChanged)})};
  for (int i = 0; i < 3; ++i) {
    auto onEdit = [onChanged = props.onChanged, mode = props.mode, hex, i](int value) {
      if (onChanged) onChanged(applyColorPickerChannelEdit(mode, hex, i, value));
    };
    children.push_back(engine::Expanded(
        {.child = channelCell(cells.labels[i], cells.values[i], cells.maxima[i], r.channelLabelStyle, std::move(onEdit))}));
  }
  return engine::Row({.spacing = r.inputsGap, .children = std::move(children)});
}

engine::WidgetRef RecentSwatch::build(engine::BuildContext&) const {
  const ResolvedColorPicker& r = props.resolved;
  const engine::Border border = props.selected
                                    ? engine::Border::all(r.recentSelectedBorderColor, r.recentSelectedBorderWidth)
                                    : engine::Border::all(r.swatchBorderColor, r.recentBorderWidth);
  return Clickable({.child = engine::Container({.width = r.recentSwatchSize,
                                                .height = r.recentSwatchSize,
                                                .decoration = engine::BoxDecoration{.color = props.color,
                                                                                    .border = border,
                                                                                    .borderRadius = r.recentSwatchRadius}}),
                    .onPressed = props.onPressed,
                    .enabled = true,
                    .focusOutline = true,
                    .isButton = true,
                    .enableFeedback = true,
                    .style = CoreClickableStyle{}});
}

engine::WidgetRef RecentColorsGrid::build(engine::BuildContext& context) const {
  const std::vector<CoreColor> colors = props.storage ? props.storage->recentColors() : std::vector<CoreColor>{};
  if (colors.empty()) return engine::SizedBox::shrink();
  const ResolvedColorPicker& r = props.resolved;
  const auto& scheme = Theme::of(context).colorScheme();
  const std::string current = isValidHexColor(props.hex) ? normalizeHexColor(props.hex) : std::string();

  engine::WidgetList swatches;
  for (std::size_t i = 0; i < colors.size() && i < 10; ++i) {
    // A token colour in the history compares (and reports) as the colour it stands for.
    const CoreColor resolved = scheme.resolve(colors[i]);
    const std::string hex = resolved.toHex();
    swatches.push_back(RecentSwatch(
        {.onPressed = [onSelected = props.onSelected, hex] {
           if (onSelected) onSelected(hex);
         },
         .color = CoreColorToToolkit::toValue(resolved),
         .selected = hex == current,
         .resolved = r}));
  }
  return engine::Column(
      {.mainAxisSize = engine::MainAxisSize::min,
       .crossAxisAlignment = engine::CrossAxisAlignment::start,
       .children = {engine::Text({.text = std::string(KuvoLocalizations::of(context).colorPickerRecentTitle()),
                                  .style = r.recentTitleStyle}),
                    Gap::of(8),
                    engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                 .spacing = r.recentGap,
                                 .children = std::move(swatches)})}});
}

engine::WidgetRef ActionRow::build(engine::BuildContext& context) const {
  const ThemeData& theme = Theme::of(context);
  const KuvoLocalizations& strings = KuvoLocalizations::of(context);
  const auto label = [&](std::string_view text, CoreColorToken colour) {
    return engine::Text(
        {.text = std::string(text),
         .style = CoreTextStyleToToolkit::toValue(CoreTextStyle{.token = CoreTextStyleToken::bodySmall}, theme,
                                                  CoreColorToToolkit::toValue(theme.colorScheme().resolve(CoreColor(colour))))});
  };
  const auto button = [&](std::string_view text, CoreColorToken colour, CoreButtonVariant variant,
                          const std::function<void()>& action) {
    return Button({.child = label(text, colour),
                   .onPressed = [action] {
                     if (action) action();
                   },
                   .variant = variant,
                   .size = CoreComponentSize::sm,
                   .shape = CoreButtonShape::rectangle});
  };
  return engine::Row({.children = {engine::Spacer(),
                                   button(strings.buttonCancel(), CoreColorToken::onSurface, CoreButtonVariant::ghost,
                                          props.onCancel),
                                   Gap::of(8),
                                   button(strings.buttonSave(), CoreColorToken::onPrimary, CoreButtonVariant::primary,
                                          props.onSave)}});
}

}  // namespace tarvik::kit::color_picker_detail
