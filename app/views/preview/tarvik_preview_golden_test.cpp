#include "app/views/preview/tarvik_preview_device_views.hpp"
#include "app/views/preview/tarvik_preview_frame.hpp"
#include "app/views/preview/tarvik_preview_measured_frame.hpp"
#include "app/views/preview/tarvik_preview_pane.hpp"
#include "app/views/preview/tarvik_preview_theme_picker.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::views {
namespace {

using engine::WidgetRef;

/// A fixed page: a tinted header band, a light body with stripes and a dark footer, so
/// clipping and placement show at every edge.
const engine::Image& previewTestPageImage() {
  static const engine::Image image = [] {
    constexpr int w = 60, h = 120;
    std::vector<std::uint32_t> px(w * h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        std::uint32_t c = 0xFFF3F5F9u;
        if (y < 10) c = 0xFF3B6FE0u;
        else if (y >= h - 8) c = 0xFF1E2430u;
        else if ((y / 6) % 3 == 0 && x > 4 && x < w - 4) c = 0xFFD9E2F2u;
        if (x == 0 || x == w - 1) c = 0xFFE0457Bu;
        px[static_cast<std::size_t>(y * w + x)] = c;
      }
    }
    return engine::Image::fromPixels(w, h, px.data(), w * 4);
  }();
  return image;
}

WidgetRef previewTestPage(engine::BuildContext&, const std::string&, engine::Size) {
  return engine::RawImage({.config = {.image = previewTestPageImage(), .fit = engine::BoxFit::fill}});
}

const TarvikPreviewDevice& device(const std::string& id) {
  for (const auto& d : TarvikPreviewDevice::presets())
    if (d.id == id) return d;
  throw std::runtime_error(id);
}

TarvikPreviewDevice atAngle(const std::string& id, double angle) {
  TarvikPreviewDevice d = device(id);
  const auto s = *d.profileSelection();
  d.condition = resolvePreviewFold(s, angle).condition;
  return d;
}

struct PreviewCell {
  std::string caption;
  WidgetRef child;
};

/// Cells of `cellSize` in rows of `perRow`, each captioned below.
WidgetRef previewGrid(const std::vector<PreviewCell>& cells, engine::Size cellSize, int perRow, engine::Color ink) {
  engine::WidgetList rows;
  engine::WidgetList row;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    row.push_back(engine::SizedBox(
        {.width = cellSize.width,
         .height = cellSize.height + 22,
         .child = engine::Column(
             {.children = {engine::SizedBox({.width = cellSize.width, .height = cellSize.height, .child = cells[i].child}),
                           engine::SizedBox({.height = 22,
                                             .child = engine::Center({.child = engine::Text(
                                                                          {.text = cells[i].caption,
                                                                           .style = engine::TextStyle{.color = ink,
                                                                                                      .fontFamily = "packages/ui/Pretendard",
                                                                                                      .fontSize = 12}})})})}})}));
    if (static_cast<int>(row.size()) == perRow || i + 1 == cells.size()) {
      rows.push_back(engine::Row({.mainAxisSize = engine::MainAxisSize::min, .children = std::move(row)}));
      row.clear();
    }
  }
  return engine::Align({.alignment = engine::Alignment::topLeft(),
                        .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                 .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                 .children = std::move(rows)})});
}

WidgetRef framed(const TarvikPreviewDevice& d, std::optional<double> fit = std::nullopt) {
  return TarvikPreviewFramedSurface({.device = d,
                                     .url = "http://127.0.0.1:8080/",
                                     .contentBuilder = previewTestPage,
                                     .contentKey = engine::GlobalKey("page"),
                                     .backgroundColor = engine::Color(0xFFF3F5F9u),
                                     .frameFitFraction = fit});
}

struct PreviewTheme {
  std::string name;
  kit::ThemeData theme;
};

std::vector<PreviewTheme> previewThemes() {
  return {{"dark", TarvikTheme::dark()}, {"light", kit::ThemeData::fromCore(CoreThemePresets::light())}};
}

WidgetRef previewApp(const kit::ThemeData& theme, WidgetRef body) {
  return kit::KuvoApp({.home = engine::ColoredBox({.color = kit::CoreColorToToolkit::toValue(
                                                       theme.colorScheme().resolve(theme.colorScheme().surface())),
                                                   .child = std::move(body)}),
                       .theme = theme,
                       .darkTheme = theme,
                       .themeMode = CoreThemeMode::light});
}

engine::Color previewInk(const kit::ThemeData& theme) {
  return kit::CoreColorToToolkit::toValue(theme.colorScheme().resolve(theme.colorScheme().onSurface()));
}

void expectPreviewGolden(engine::WidgetTester& t, const std::string& name) {
  const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + ".png");
  EXPECT_TRUE(result.matches) << name << ": " << result.message;
}

class PreviewGolden : public ::testing::Test {
 protected:
  void SetUp() override { registerTarvikIcons(); }
  engine::ReducedMotion::Scope motion_{true};
};

TEST_F(PreviewGolden, PlainPresetsInEveryFrame) {
  for (const auto& [name, theme] : previewThemes()) {
    const std::vector<PreviewCell> cells{
        {"phone", framed(device("phone"))},
        {"phone rotated", framed(device("phone").rotated())},
        {"phone · safe area", framed(device("phone").withSafeArea(true))},
        {"tablet", framed(device("tablet"))},
        {"desktop", framed(device("desktop"))},
        {"plain", framed(TarvikPreviewDevice{.id = "plain", .label = "plain", .width = 800, .height = 600,
                                             .kind = TarvikPreviewFrameKind::plain})},
    };
    engine::WidgetTester t({3 * 300, 2 * 322});
    t.pumpWidget(previewApp(theme, previewGrid(cells, {300, 300}, 3, previewInk(theme))));
    t.pumpAndSettle();
    expectPreviewGolden(t, "preview_presets_" + name);
  }
}

TEST_F(PreviewGolden, MeasuredPhonesRotatedAndWithGuides) {
  const auto& theme = TarvikTheme::dark();
  const std::vector<PreviewCell> cells{
      {"iPhone 15 Pro", framed(device("iphone-15-pro"))},
      {"iPhone 15 Pro · guides", framed(device("iphone-15-pro").withSafeArea(true))},
      {"Pixel 8 rotated · guides", framed(device("pixel-8").rotated().withSafeArea(true))},
      {"Galaxy S24 · guides", framed(device("galaxy-s24").withSafeArea(true))},
      {"iPhone 18 Pro Max rotated", framed(device("iphone-18-pro-max").rotated())},
      {"Galaxy S24 · max scale 0.5", framed(device("galaxy-s24"), 0.5)},
  };
  engine::WidgetTester t({3 * 320, 2 * 342});
  t.pumpWidget(previewApp(theme, previewGrid(cells, {320, 320}, 3, previewInk(theme))));
  t.pumpAndSettle();
  expectPreviewGolden(t, "preview_measured_phones");
}

TEST_F(PreviewGolden, MeasuredFoldablesOpenFoldedAndOnTheCover) {
  const auto& theme = TarvikTheme::dark();
  const std::vector<PreviewCell> cells{
      {"Fold7 180°", framed(device("galaxy-z-fold7"))},
      {"Fold7 90°", framed(atAngle("galaxy-z-fold7", 90))},
      {"Fold7 cover · guides", framed(atAngle("galaxy-z-fold7", 0).withSafeArea(true))},
      {"Fold7 rotated · guides", framed(device("galaxy-z-fold7").rotated().withSafeArea(true))},
      {"Flip7 180° · guides", framed(device("galaxy-z-flip7").withSafeArea(true))},
      {"Flip7 90°", framed(atAngle("galaxy-z-flip7", 90))},
      {"Flip7 cover · guides", framed(atAngle("galaxy-z-flip7", 0).withSafeArea(true))},
      {"iPhone Duo", framed(device("iphone-duo"))},
  };
  engine::WidgetTester t({4 * 300, 2 * 322});
  t.pumpWidget(previewApp(theme, previewGrid(cells, {300, 300}, 4, previewInk(theme))));
  t.pumpAndSettle();
  expectPreviewGolden(t, "preview_measured_foldables");
}

TEST_F(PreviewGolden, DeviceControlsAndThemePicker) {
  for (const auto& [name, theme] : previewThemes()) {
    auto controls = engine::Padding(
        {.padding = engine::EdgeInsets::all(12),
         .child = engine::Column(
             {.mainAxisSize = engine::MainAxisSize::min,
              .crossAxisAlignment = engine::CrossAxisAlignment::start,
              .spacing = 12,
              .children = {
                  TarvikPreviewDeviceSwitch({.device = device("phone").rotated()}),
                  engine::SizedBox({.width = 420, .child = TarvikPreviewDeviceSwitch({.device = device("galaxy-z-fold7"),
                                                                                      .showAll = true})}),
                  engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                               .spacing = 16,
                               .children = {TarvikPreviewDeviceActions({.device = device("galaxy-z-fold7")}),
                                            TarvikPreviewDeviceActions({.device = device("desktop").withSafeArea(true)}),
                                            TarvikPreviewDeviceMenu({.device = device("pixel-8")})}}),
                  engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                               .spacing = 12,
                               .children = {TarvikPreviewThemePicker({.palette = TarvikPreviewPalette::violet,
                                                                      .mode = TarvikPreviewThemeMode::dark,
                                                                      .contrast = true,
                                                                      .connected = true}),
                                            TarvikPreviewThemePicker({})}}),
              }})});
    engine::WidgetTester t({660, 560});
    t.pumpWidget(previewApp(theme, engine::Align({.alignment = engine::Alignment::topLeft(), .child = controls})));
    t.pumpAndSettle();
    t.tap(engine::find::byKey(engine::ValueKey("tarvik.preview.device.more")));
    t.pumpAndSettle();
    expectPreviewGolden(t, "preview_controls_" + name);
  }
}

TEST_F(PreviewGolden, PaneWithToolbarNoticeAndFooter) {
  const auto& theme = TarvikTheme::dark();
  const engine::Color ink = previewInk(theme);
  auto label = [&](std::string text) {
    return engine::Text({.text = std::move(text),
                         .style = engine::TextStyle{.color = ink, .fontFamily = "packages/ui/Pretendard", .fontSize = 13}});
  };
  engine::WidgetTester t({720, 520});
  t.pumpWidget(previewApp(
      theme, engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                          .children = {
                              engine::Expanded({.child = TarvikPreviewPane(
                                                    {.device = device("phone"),
                                                     .surfaceBuilder = previewTestPage,
                                                     .url = "http://127.0.0.1:8080/",
                                                     .toolbar = label("툴바"),
                                                     .notice = label("알림"),
                                                     .footer = label("바닥글"),
                                                     .maxScale = 0.5168854961832061,
                                                     .scaling = {.sizeFactor = 1.2696}})}),
                              engine::Expanded({.child = TarvikPreviewPane({.device = device("phone"),
                                                                            .surfaceBuilder = previewTestPage,
                                                                            .toolbar = label("툴바"),
                                                                            .placeholder = label("실행 중인 앱이 없어요")})}),
                          }})));
  t.pumpAndSettle();
  expectPreviewGolden(t, "preview_pane");
}

}  // namespace
}  // namespace tarvik::views
