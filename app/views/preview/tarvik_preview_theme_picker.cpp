#include "app/views/preview/tarvik_preview_theme_picker.hpp"

#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/widgets/container.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/control/filter.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/form/toggle.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <array>
#include <chrono>
#include <string>

namespace tarvik::views {

namespace {

using engine::WidgetRef;

constexpr std::array<TarvikPreviewPalette, 5> kPreviewPalettes{
    TarvikPreviewPalette::blue, TarvikPreviewPalette::orange, TarvikPreviewPalette::violet,
    TarvikPreviewPalette::green, TarvikPreviewPalette::yellow};

const engine::Color kPickerGrey{0xFF90959Bu};
const engine::Color kPickerText{0xFFF4F5F6u};
const engine::Color kPickerDimText{0xFFB1B5BAu};

std::string_view previewPaletteName(TarvikPreviewPalette p) {
  switch (p) {
    case TarvikPreviewPalette::blue:
      return "blue";
    case TarvikPreviewPalette::orange:
      return "orange";
    case TarvikPreviewPalette::violet:
      return "violet";
    case TarvikPreviewPalette::green:
      return "green";
    case TarvikPreviewPalette::yellow:
      return "yellow";
  }
  return "blue";
}

WidgetRef pickerText(std::string text, double size, engine::FontWeight weight, engine::Color color) {
  return engine::Text({.text = std::move(text),
                       .style = engine::TextStyle{.color = color,
                                                  .fontFamily = std::string(kTarvikPretendard),
                                                  .fontSize = size,
                                                  .fontWeight = weight,
                                                  .letterSpacing = -0.01 * size}});
}

/// The palette's picture: a swatch of its seed with a lighter and a darker half.
WidgetRef pickerSwatch(TarvikPreviewPalette palette) {
  const engine::Color seed = tarvikPreviewPaletteSeed(palette);
  return engine::SizedBox(
      {.width = 32,
       .height = 32,
       .child = engine::DecoratedBox(
           {.decoration = engine::BoxDecoration{
                .gradient = engine::LinearGradient{.begin = engine::Alignment::topLeft(),
                                                  .end = engine::Alignment::bottomRight(),
                                                  .colors = {engine::Color::lerp(seed, engine::Color(0xFFFFFFFFu), 0.35),
                                                             seed,
                                                             engine::Color::lerp(seed, engine::Color(0xFF000000u), 0.3)},
                                                  .stops = {0.0, 0.5, 1.0}},
                .shape = engine::BoxShape::circle}})});
}

WidgetRef pickerPaletteItem(TarvikPreviewPalette palette, bool selected,
                            const std::function<void(TarvikPreviewPalette)>& onPalette) {
  const std::string label(tarvikPreviewPaletteLabel(palette));
  WidgetRef ring = engine::Container(
      {.width = 40,
       .height = 40,
       .decoration = engine::BoxDecoration{.border = selected ? std::optional(engine::Border::all(kPickerText, 2))
                                                              : std::nullopt,
                                           .shape = engine::BoxShape::circle},
       .child = engine::Center({.child = pickerSwatch(palette)})});
  return engine::Column(
      {.mainAxisSize = engine::MainAxisSize::min,
       .children = {engine::Semantics(
                        {.properties = {.label = label + " 테마", .selected = selected, .button = true},
                         .child = engine::GestureDetector(
                             {.key = engine::ValueKey("tarvik.preview.theme." + std::string(previewPaletteName(palette))),
                              .onTap = [onPalette, palette] {
                                if (onPalette) onPalette(palette);
                              },
                              .child = ring})}),
                    engine::SizedBox({.height = 6}),
                    pickerText(label, 13, engine::FontWeight::w500, selected ? kPickerText : kPickerDimText)}});
}

}  // namespace

std::string_view tarvikPreviewPaletteLabel(TarvikPreviewPalette palette) {
  switch (palette) {
    case TarvikPreviewPalette::blue:
      return "Blue";
    case TarvikPreviewPalette::orange:
      return "Orange";
    case TarvikPreviewPalette::violet:
      return "Violet";
    case TarvikPreviewPalette::green:
      return "Green";
    case TarvikPreviewPalette::yellow:
      return "Yellow";
  }
  return "Blue";
}

engine::Color tarvikPreviewPaletteSeed(TarvikPreviewPalette palette) {
  switch (palette) {
    case TarvikPreviewPalette::blue:
      return engine::Color(0xFF2F6FEBu);
    case TarvikPreviewPalette::orange:
      return engine::Color(0xFFF0782Au);
    case TarvikPreviewPalette::violet:
      return engine::Color(0xFF8B5CF6u);
    case TarvikPreviewPalette::green:
      return engine::Color(0xFF1FA463u);
    case TarvikPreviewPalette::yellow:
      return engine::Color(0xFFE8B40Cu);
  }
  return engine::Color(0xFF2F6FEBu);
}

WidgetRef TarvikPreviewThemePicker::build(engine::BuildContext&) const {
  const kit::ThemeData& theme = TarvikTheme::dark();
  const auto& scheme = theme.colorScheme();
  const engine::Color card = kit::CoreColorToToolkit::toValue(scheme.resolve(scheme.surfaceContainerLow()));
  const engine::Color border = kit::CoreColorToToolkit::toValue(scheme.resolve(scheme.outlineVariant()));

  WidgetRef header = engine::Row(
      {.children = {engine::Expanded({.child = pickerText("미리보기 테마", 16, engine::FontWeight::w700, kPickerText)}),
                    kit::Tooltip({.message = "닫기",
                                  .child = kit::Button({.key = engine::ValueKey("tarvik.preview.theme.close"),
                                                        .child = kit::Icon({.name = {"lucide", "x"},
                                                                            .style = CoreIconStyle{.size = 16}}),
                                                        .onPressed = props.onClose,
                                                        .variant = CoreButtonVariant::ghost,
                                                        .size = CoreComponentSize::sm,
                                                        .shape = CoreButtonShape::square}),
                                  .position = CoreTooltipPosition::top})}});

  engine::WidgetList palettes;
  for (TarvikPreviewPalette p : kPreviewPalettes) palettes.push_back(pickerPaletteItem(p, p == props.palette, props.onPalette));
  WidgetRef paletteSection = engine::Column(
      {.crossAxisAlignment = engine::CrossAxisAlignment::start,
       .children = {pickerText("테마", 12, engine::FontWeight::w400, kPickerGrey), engine::SizedBox({.height = 8}),
                    engine::SizedBox({.width = engine::kInfinity,
                                      .child = engine::Wrap({.alignment = engine::WrapAlignment::spaceBetween,
                                                             .runSpacing = 12,
                                                             .children = std::move(palettes)})})}});

  auto onMode = props.onMode;
  WidgetRef modeSection = engine::Column(
      {.crossAxisAlignment = engine::CrossAxisAlignment::start,
       .children = {pickerText("모드", 12, engine::FontWeight::w400, kPickerGrey), engine::SizedBox({.height = 8}),
                    kit::Filter<TarvikPreviewThemeMode>(
                        {.size = CoreComponentSize::md,
                         .value = props.mode,
                         .items = {{.value = TarvikPreviewThemeMode::light, .label = "라이트"},
                                   {.value = TarvikPreviewThemeMode::dark, .label = "다크"},
                                   {.value = TarvikPreviewThemeMode::system, .label = "시스템"}},
                         .onChanged = [onMode](const TarvikPreviewThemeMode& m) {
                           if (onMode) onMode(m);
                         }}),
                    engine::SizedBox({.height = 8}),
                    pickerText("시스템을 고르면 컴퓨터의 라이트 · 다크 설정을 따라요", 12, engine::FontWeight::w400,
                               kPickerGrey)}});

  WidgetRef contrastSection = engine::Row(
      {.children = {engine::Expanded({.child = engine::Column(
                                          {.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                           .children = {pickerText("고대비", 14, engine::FontWeight::w500, kPickerText),
                                                        engine::SizedBox({.height = 2}),
                                                        pickerText("글자와 경계를 더 진하게 보여 줘요", 12,
                                                                   engine::FontWeight::w400, kPickerGrey)}})}),
                    engine::Semantics({.properties = {.label = "고대비"},
                                       .child = kit::Toggle({.key = engine::ValueKey("tarvik.preview.theme.contrast"),
                                                             .value = props.contrast,
                                                             .onChanged = props.onContrast})})}});

  WidgetRef closing = pickerText(props.connected ? "연결된 앱과 프레임에 바로 적용 · 앱 상태 유지"
                                                 : "앱 연결 없음 · 프레임에만 적용 · 앱 상태 유지",
                                 12, engine::FontWeight::w500, engine::Color(0xFF14C37Eu));

  return kit::Theme(
      {.data = theme,
       .child = engine::Container(
           {.width = 300,
            .padding = engine::EdgeInsets::all(17),
            .decoration = engine::BoxDecoration{.color = card,
                                                .border = engine::Border::all(border, 1),
                                                .borderRadius = engine::BorderRadius::circular(14)},
            .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                     .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                     .spacing = 16,
                                     .children = {header, paletteSection, modeSection, contrastSection, closing}})})});
}

}  // namespace tarvik::views
