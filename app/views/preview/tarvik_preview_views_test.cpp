#include "app/views/preview/tarvik_preview_device_views.hpp"
#include "app/views/preview/tarvik_preview_frame.hpp"
#include "app/views/preview/tarvik_preview_measured_frame.hpp"
#include "app/views/preview/tarvik_preview_measurements.hpp"
#include "app/views/preview/tarvik_preview_pane.hpp"
#include "app/views/preview/tarvik_preview_theme_picker.hpp"
#include "app/views/preview/tarvik_preview_viewport.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/core/component/contracts/mockup/mockup_measurement_geometry.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/gesture_detector.hpp"

#include <gtest/gtest.h>

namespace tarvik::views {
namespace {

using engine::WidgetRef;
namespace find = engine::find;

const TarvikPreviewDevice& presetById(const std::string& id) {
  for (const auto& d : TarvikPreviewDevice::presets())
    if (d.id == id) return d;
  throw std::runtime_error(id);
}

WidgetRef inApp(WidgetRef child) {
  return kit::KuvoApp({.home = std::move(child),
                       .theme = TarvikTheme::dark(),
                       .darkTheme = TarvikTheme::dark(),
                       .themeMode = CoreThemeMode::dark});
}

/// Shows widgets inside one app: the app's home route is built once, so later widgets
/// reach it through a notifier.
class PreviewHost {
 public:
  explicit PreviewHost(engine::WidgetTester& t) : t_(t) {}
  void show(WidgetRef widget) {
    const bool first = !current_.value();
    current_.setValue(std::move(widget));
    if (first) {
      t_.pumpWidget(inApp(engine::ListenableBuilder(
          {.listenable = &current_,
           .builder = [this](engine::BuildContext&, const WidgetRef&) { return current_.value(); }})));
    }
    t_.pumpAndSettle();
  }
  /// Replaces the widget and draws one frame, leaving animations running.
  void swap(WidgetRef widget) {
    current_.setValue(std::move(widget));
    t_.pump();
  }

 private:
  engine::WidgetTester& t_;
  engine::ValueNotifier<WidgetRef> current_{nullptr};
};

engine::Finder byKey(const std::string& key) { return find::byKey(engine::ValueKey(key)); }

class PreviewViews : public ::testing::Test {
 protected:
  void SetUp() override { registerTarvikIcons(); }
  engine::ReducedMotion::Scope motion_{true};
};

TEST(TarvikPreviewFoldActionText, DescribesTheStateAndTheNextStep) {
  const auto& fold = presetById("galaxy-z-fold7");
  EXPECT_EQ(tarvikPreviewFoldActionText(fold), "현재 완전히 펼침 180° · 부분 접기 · 144°");
  const auto partly = fold.toggledFold();
  EXPECT_EQ(tarvikPreviewFoldActionText(partly), "현재 부분 펼침 144° · 완전히 접기 · 커버 화면");
  EXPECT_EQ(tarvikPreviewFoldActionText(partly.toggledFold()), "현재 완전히 접힘 0° · 완전히 펼치기 · 내부 화면");
}

TEST(TarvikPreviewSwitchLabel, NamesPresetsPlainAndCatalogueDevices) {
  EXPECT_EQ(tarvikPreviewSwitchLabel(presetById("phone")), "휴대폰");
  EXPECT_EQ(tarvikPreviewSwitchLabel(presetById("tablet")), "태블릿");
  EXPECT_EQ(tarvikPreviewSwitchLabel(presetById("desktop")), "데스크탑");
  EXPECT_EQ(tarvikPreviewSwitchLabel({.id = "x", .label = "X", .kind = TarvikPreviewFrameKind::plain}), "데스크탑");
  EXPECT_EQ(tarvikPreviewSwitchLabel(presetById("pixel-8")), "Pixel 8");
}

TEST_F(PreviewViews, SwitchReportsOtherPresetsWithTheSafeAreaSwitch) {
  engine::WidgetTester t({600, 200});
  std::vector<TarvikPreviewDevice> reported;
  const auto rotatedPhone = presetById("phone").rotated().withSafeArea(true);
  t.pumpWidget(inApp(engine::Align({.alignment = engine::Alignment::topLeft(),
                                    .child = TarvikPreviewDeviceSwitch(
                                        {.device = rotatedPhone,
                                         .onChanged = [&](const TarvikPreviewDevice& d) { reported.push_back(d); }})})));
  t.pumpAndSettle();
  t.tap(byKey("tarvik.preview.device.phone"));  // the rotated phone keeps "phone" selected
  t.pumpAndSettle();
  EXPECT_TRUE(reported.empty());
  t.tap(byKey("tarvik.preview.device.tablet"));
  t.pumpAndSettle();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], presetById("tablet").withSafeArea(true));
}

TEST_F(PreviewViews, ActionsOfferFoldOnlyForCatalogueFoldables) {
  engine::WidgetTester t({600, 200});
  std::optional<TarvikPreviewDevice> reported;
  PreviewHost host(t);
  auto show = [&](const TarvikPreviewDevice& d) {
    host.show(engine::Align(
        {.alignment = engine::Alignment::topLeft(),
         .child = TarvikPreviewDeviceActions({.device = d, .onChanged = [&](const TarvikPreviewDevice& n) { reported = n; }})}));
  };
  show(presetById("desktop"));
  EXPECT_FALSE(t.exists(byKey("tarvik.preview.device.fold")));
  EXPECT_FALSE(t.exists(byKey("tarvik.preview.device.rotate")));
  t.tap(byKey("tarvik.preview.device.safe-area"));
  EXPECT_EQ(reported, presetById("desktop").withSafeArea(true));

  show(presetById("galaxy-z-fold7"));
  t.tap(byKey("tarvik.preview.device.fold"));
  EXPECT_EQ(reported, presetById("galaxy-z-fold7").toggledFold());
  t.tap(byKey("tarvik.preview.device.rotate"));
  EXPECT_EQ(reported, presetById("galaxy-z-fold7").rotated());
}

TEST_F(PreviewViews, MenuHighlightsTheConfiguredDeviceAndIgnoresChoosingIt) {
  engine::WidgetTester t({600, 700});
  std::vector<TarvikPreviewDevice> reported;
  const auto turned = presetById("pixel-8").rotated().withSafeArea(true);
  t.pumpWidget(inApp(engine::Align(
      {.alignment = engine::Alignment::topLeft(),
       .child = TarvikPreviewDeviceMenu({.device = turned,
                                         .onChanged = [&](const TarvikPreviewDevice& d) { reported.push_back(d); }})})));
  t.pumpAndSettle();
  t.tap(byKey("tarvik.preview.device.more"));
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(byKey("tarvik.preview.device.pixel-8")));
  EXPECT_EQ(t.widget<kit::Button>(byKey("tarvik.preview.device.pixel-8")).props.variant, CoreButtonVariant::secondary);
  EXPECT_EQ(t.widget<kit::Button>(byKey("tarvik.preview.device.galaxy-s24")).props.variant, CoreButtonVariant::ghost);
  t.tap(byKey("tarvik.preview.device.pixel-8"));
  t.pumpAndSettle();
  EXPECT_TRUE(reported.empty());
  EXPECT_FALSE(t.exists(byKey("tarvik.preview.device.galaxy-s24")));  // closed

  t.tap(byKey("tarvik.preview.device.more"));
  t.pumpAndSettle();
  t.tap(byKey("tarvik.preview.device.galaxy-s24"));
  t.pumpAndSettle();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], presetById("galaxy-s24").withSafeArea(true));
}

TEST_F(PreviewViews, ThemePickerReportsEveryChoiceThroughItsCallbacks) {
  engine::WidgetTester t({400, 600});
  std::vector<std::string> heard;
  t.pumpWidget(inApp(engine::Align(
      {.alignment = engine::Alignment::topLeft(),
       .child = TarvikPreviewThemePicker(
           {.palette = TarvikPreviewPalette::blue,
            .mode = TarvikPreviewThemeMode::system,
            .onPalette = [&](TarvikPreviewPalette p) { heard.push_back(std::string(tarvikPreviewPaletteLabel(p))); },
            .onMode = [&](TarvikPreviewThemeMode m) { heard.push_back(m == TarvikPreviewThemeMode::dark ? "dark" : "?"); },
            .onContrast = [&](bool on) { heard.push_back(on ? "contrast" : "plain"); },
            .onClose = [&] { heard.push_back("close"); }})})));
  t.pumpAndSettle();
  t.tap(byKey("tarvik.preview.theme.green"));
  // The filter draws each label twice (plain and selected weights); either one will do.
  const engine::Element* dark = t.findAll(find::text("다크")).front();
  t.tap(engine::Finder{.matches = [dark](const engine::Element& e) { return &e == dark; }, .description = "다크"});
  t.tap(byKey("tarvik.preview.theme.contrast"));
  t.tap(byKey("tarvik.preview.theme.close"));
  t.pumpAndSettle();
  EXPECT_EQ(heard, (std::vector<std::string>{"Green", "dark", "contrast", "close"}));
  EXPECT_TRUE(t.exists(find::text("앱 연결 없음 · 프레임에만 적용 · 앱 상태 유지")));
}

TEST(TarvikPreviewChromeStyle, GlyphsContrastWithThePage) {
  const auto light = tarvikPreviewChromeStyle(200, 393, engine::Color(0xFFFFFFFFu));
  EXPECT_EQ(light.statusBarColor, CoreColor(0xFF111111u));
  EXPECT_EQ(light.pointScale, 200.0 / 393);
  const auto dark = tarvikPreviewChromeStyle(800, 393, engine::Color(0xFF101010u));
  EXPECT_EQ(dark.homeIndicatorColor, CoreColor(0xFFF8F8F8u));
  EXPECT_EQ(dark.landscapePointScale, 1.0);
}

TEST(TarvikPreviewMeasurements, SvgListsShapesThenBadges) {
  const auto& pixel = presetById("pixel-8");
  const MockupViewport v = pixel.profileSelection()->resolve();
  const auto m = TarvikPreviewMeasurements::fromViewport(v);
  ASSERT_FALSE(m.guides.empty());
  EXPECT_EQ(m.guides.front().ink, engine::Color(0xFF237746u));
  EXPECT_TRUE(m.svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0.0 0.0 "));
  EXPECT_TRUE(m.svg.ends_with("</svg>"));
  EXPECT_NE(m.svg.find("preserveAspectRatio=\"none\""), std::string::npos);
  // Insets are zero-thickness spans: lines of stroke width 2.
  EXPECT_NE(m.svg.find("<line "), std::string::npos);
  EXPECT_NE(m.svg.find("stroke=\"#ad4908\" stroke-width=\"2\""), std::string::npos);
  EXPECT_LT(m.svg.rfind("fill-opacity"), m.svg.find("rx=\"3\""));
  for (const auto& g : m.guides) {
    EXPECT_EQ(g.badge.height, 21);
    EXPECT_GE(g.badge.left, 0);
    EXPECT_LE(g.badge.right(), v.width() + 1e-9);
  }
  EXPECT_EQ(tarvikPreviewSvgNumber(12), "12.0");
  EXPECT_EQ(tarvikPreviewSvgNumber(12.5), "12.5");
  EXPECT_EQ(tarvikPreviewSvgNumber(0.1), "0.1");
}

TEST(TarvikPreviewMeasurements, TurnedFoldableReadsItsSafeAreaWidthFirst) {
  const auto& fold = presetById("galaxy-z-fold7");
  const auto portrait = TarvikPreviewMeasurements::fromViewport(fold.profileSelection()->resolve(180.0));
  const auto turned = TarvikPreviewMeasurements::fromViewport(fold.rotated().profileSelection()->resolve(180.0));
  ASSERT_FALSE(portrait.guides.empty());
  ASSERT_FALSE(turned.guides.empty());
  const auto& p = portrait.guides.front();
  const auto& l = turned.guides.front();
  EXPECT_DOUBLE_EQ(l.rect.width, p.rect.height);
  EXPECT_DOUBLE_EQ(l.rect.height, p.rect.width);
  EXPECT_EQ(l.label, MockupMeasurementGeometry::number(p.rect.height) + " × " +
                         MockupMeasurementGeometry::number(p.rect.width) + " dp");
  const auto pi = *TarvikPreviewMeasurements::safeInsetsFor(fold.profileSelection()->resolve(180.0));
  const auto li = *TarvikPreviewMeasurements::safeInsetsFor(fold.rotated().profileSelection()->resolve(180.0));
  EXPECT_EQ(li.left, pi.bottom);
  EXPECT_EQ(li.top, pi.left);
  EXPECT_EQ(li.right, pi.top);
  EXPECT_EQ(li.bottom, pi.right);
}

TEST(TarvikPreviewMeasurements, PainterRepaintsOnlyForANewSvg) {
  const auto v = presetById("pixel-8").profileSelection()->resolve();
  const auto a = TarvikPreviewMeasurements::fromViewport(v);
  auto b = a;
  b.guides.clear();  // the same svg: the same drawing
  EXPECT_FALSE(a.painter()->shouldRepaint(*b.painter()));
  b.svg += " ";
  EXPECT_TRUE(a.painter()->shouldRepaint(*b.painter()));
}

WidgetRef previewColourPage(engine::BuildContext&, const std::string&, engine::Size) {
  return engine::ColoredBox({.color = engine::Color(0xFF336699u)});
}

TEST_F(PreviewViews, MeasuredFrameNeverDrawsTheScreenAboveMaxScale) {
  engine::WidgetTester t({1200, 1200});
  const auto& s24 = presetById("galaxy-s24");
  t.pumpWidget(inApp(TarvikPreviewFramedSurface({.device = s24,
                                                 .url = "u",
                                                 .contentBuilder = previewColourPage,
                                                 .contentKey = engine::GlobalKey(),
                                                 .frameFitFraction = 0.5})));
  t.pumpAndSettle();
  const auto screen = t.getSize(find::byType<TarvikPreviewProfileScreen>());
  EXPECT_LE(screen.width, 0.5 * s24.width + 1e-6);
  EXPECT_GT(screen.width, 0.45 * s24.width);
}

TEST_F(PreviewViews, FoldableAt90ShowsTheContentThroughTheFoldOnly) {
  engine::WidgetTester t({800, 800});
  auto folded = presetById("galaxy-z-fold7");
  folded.condition = resolvePreviewFold(*folded.profileSelection(), 90).condition;
  PreviewHost host(t);
  const engine::GlobalKey page;
  for (const auto& [device, folding] : {std::pair{presetById("galaxy-z-fold7"), false}, {folded, true}}) {
    host.show(TarvikPreviewFramedSurface(
        {.device = device, .url = "u", .contentBuilder = previewColourPage, .contentKey = page}));
    EXPECT_EQ(t.exists(find::byType<TarvikPreviewProfileScreen>()), !folding);
    const auto& scope = t.widget<TarvikPreviewFoldScope>(find::byType<TarvikPreviewFoldScope>());
    EXPECT_EQ(scope.props.folding, folding);
  }
}

TEST_F(PreviewViews, TapsOnAFoldedPanelReachThePageAtThePointItShows) {
  engine::WidgetTester t({800, 800});
  auto folded = presetById("galaxy-z-fold7");
  folded.condition = resolvePreviewFold(*folded.profileSelection(), 90).condition;
  std::vector<engine::Offset> taps;
  const engine::GlobalKey page;
  const TarvikPreviewSurfaceBuilder builder = [&](engine::BuildContext&, const std::string&, engine::Size) -> WidgetRef {
    return engine::GestureDetector({.onTapDown = [&](const engine::TapDownDetails& d) { taps.push_back(d.position.local); },
                                    .child = engine::ColoredBox({.color = engine::Color(0xFF336699u)})});
  };
  t.pumpWidget(inApp(TarvikPreviewFramedSurface(
      {.device = folded, .url = "u", .contentBuilder = builder, .contentKey = page})));
  t.pumpAndSettle();

  const auto& target = t.widget<TarvikFoldHitTarget>(find::byType<TarvikFoldHitTarget>());
  ASSERT_EQ(target.props.regions.size(), 2u);
  const engine::Rect area = t.getRect(find::byType<TarvikFoldHitTarget>());
  const auto& content = dynamic_cast<engine::RenderBox&>(*page.currentContext()->findRenderObject());
  const double c = content.size().width / target.props.windowWidth;
  for (const auto& region : target.props.regions) {
    const MockupRect& b = region.bounds;
    const engine::Offset windowPoint{b.left + b.width / 2, b.top + b.height / 3};
    const engine::Offset onScreen = region.matrix.transformPoint(windowPoint) + engine::Offset{area.left, area.top};
    taps.clear();
    t.tapAt(onScreen);
    t.pump();
    ASSERT_EQ(taps.size(), 1u) << "region at " << b.left;
    EXPECT_NEAR(taps[0].dx, windowPoint.dx * c, 1.0);
    EXPECT_NEAR(taps[0].dy, windowPoint.dy * c, 1.0);
  }
  taps.clear();
  t.tapAt({area.left + 2, area.top + 2});  // the corner beside the folded device
  t.pump();
  EXPECT_TRUE(taps.empty());
}

TEST_F(PreviewViews, FrameGrowsOver300MsAndShrinksAtOnce) {
  engine::ReducedMotion::Scope motion(false);
  engine::WidgetTester t({900, 900});
  PreviewHost host(t);
  const engine::GlobalKey page;
  auto at = [&](double side) {
    return engine::Align({.alignment = engine::Alignment::topLeft(),
                          .child = engine::SizedBox({.width = side,
                                                     .height = side,
                                                     .child = TarvikPreviewFramedSurface({.device = presetById("phone"),
                                                                                          .url = "u",
                                                                                          .contentBuilder = previewColourPage,
                                                                                          .contentKey = page})})});
  };
  auto frameWidth = [&] { return t.getSize(byKey("tarvik.preview.frame.device")).width; };
  host.show(at(400));
  const double small = frameWidth();
  host.show(at(800));  // settles: the end size
  const double large = frameWidth();
  ASSERT_GT(large, small);
  host.show(at(400));
  EXPECT_DOUBLE_EQ(frameWidth(), small);  // shrinking never animates past the space

  host.swap(at(800));
  t.pump(std::chrono::milliseconds(150));
  EXPECT_GT(frameWidth(), small);
  EXPECT_LT(frameWidth(), large);
  t.pump(std::chrono::milliseconds(200));
  EXPECT_DOUBLE_EQ(frameWidth(), large);
}

TEST_F(PreviewViews, DesktopTargetIsNeverNegative) {
  engine::WidgetTester t({40, 30});
  const TarvikPreviewFramedSurface surface({.device = presetById("desktop"), .contentBuilder = previewColourPage});
  t.pumpWidget(inApp(engine::Builder({.builder = [&](engine::BuildContext& c) -> WidgetRef {
    // The browser's insets are all above the content: the width stays, the height clamps.
    const auto size = surface.targetSize(c, {10, 5});
    EXPECT_EQ(size.width, 10);
    EXPECT_EQ(size.height, 0);
    return engine::SizedBox({});
  }})));
}

/// A page surface that counts how often it was created and dispatches what the test asks.
struct PreviewPaneProbe {
  int created = 0;
  engine::BuildContext* surfaceContext = nullptr;
};

class ProbeSurface final : public engine::StatefulWidget {
 public:
  explicit ProbeSurface(PreviewPaneProbe* probe) : probe(probe) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  PreviewPaneProbe* probe;
};

class ProbeSurfaceState final : public engine::State<ProbeSurface> {
 public:
  void initState() override { ++widget().probe->created; }
  WidgetRef build(engine::BuildContext& context) override {
    widget().probe->surfaceContext = &context;
    return engine::ColoredBox({.color = engine::Color(0xFF336699u)});
  }
};

std::unique_ptr<engine::StateBase> ProbeSurface::createState() const { return std::make_unique<ProbeSurfaceState>(); }

class PreviewPaneTest : public PreviewViews {
 protected:
  void showPane(TarvikPreviewDevice device, std::optional<std::string> url) {
    host.show(pane(std::move(device), std::move(url)));
  }
  WidgetRef pane(TarvikPreviewDevice device, std::optional<std::string> url) {
    return (engine::NotificationListener<TarvikPreviewBackground>(
        {.onNotification =
             [this](const TarvikPreviewBackground&) {
               ++leaked;
               return true;
             },
         .child = TarvikPreviewPane({.device = std::move(device),
                                     .surfaceBuilder = [this](engine::BuildContext&, const std::string&,
                                                              engine::Size) -> WidgetRef { return ProbeSurface(&probe); },
                                     .url = std::move(url),
                                     .placeholder = engine::SizedBox({.key = engine::ValueKey("placeholder")})})}));
  }
  void dispatch(const engine::Notification& n) { probe.surfaceContext->dispatchNotification(n); }
  bool framed() { return t.exists(find::byType<TarvikPreviewFramedSurface>()); }

  engine::WidgetTester t{{800, 700}};
  PreviewHost host{t};
  PreviewPaneProbe probe;
  int leaked = 0;
};

TEST_F(PreviewPaneTest, DeviceChangesMoveThePageInsteadOfRebuildingIt) {
  showPane(presetById("phone"), "http://a/");
  ASSERT_EQ(probe.created, 1);
  for (const char* id : {"galaxy-z-fold7", "desktop", "pixel-8", "tablet"}) {
    showPane(presetById(id), "http://a/");
    EXPECT_EQ(probe.created, 1) << id;
  }
}

TEST_F(PreviewPaneTest, RecoveryShowsTheBareSurfaceUntilTheAddressChanges) {
  showPane(presetById("phone"), std::nullopt);
  EXPECT_TRUE(t.exists(byKey("placeholder")));

  showPane(presetById("phone"), "http://a/");
  dispatch(TarvikPreviewRecovery("http://old/", true));
  t.pumpAndSettle();
  EXPECT_TRUE(framed());
  dispatch(TarvikPreviewRecovery("http://a/", true));
  t.pumpAndSettle();
  EXPECT_FALSE(framed());
  EXPECT_TRUE(t.exists(byKey("tarvik.preview.recovery.surface")));
  EXPECT_EQ(probe.created, 1);

  showPane(presetById("phone"), "http://b/");
  EXPECT_TRUE(framed());
}

TEST_F(PreviewPaneTest, BackgroundOfAnotherAddressIsDroppedAndNeverLeaks) {
  showPane(presetById("phone"), "http://a/");
  auto colour = [&] {
    return t.widget<TarvikPreviewFramedSurface>(find::byType<TarvikPreviewFramedSurface>()).props.backgroundColor;
  };
  EXPECT_EQ(colour(), engine::Color(0xFFFFFFFFu));
  dispatch(TarvikPreviewBackground("http://old/", engine::Color(0xFF000000u)));
  t.pumpAndSettle();
  EXPECT_EQ(colour(), engine::Color(0xFFFFFFFFu));
  dispatch(TarvikPreviewBackground("http://a/", engine::Color(0xFF202020u)));
  t.pumpAndSettle();
  EXPECT_EQ(colour(), engine::Color(0xFF202020u));
  EXPECT_EQ(leaked, 0);
  showPane(presetById("phone"), "http://b/");
  EXPECT_EQ(colour(), engine::Color(0xFFFFFFFFu));
}

}  // namespace
}  // namespace tarvik::views
