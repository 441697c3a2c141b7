#include "app/customer/editor/customer_preview_stage.hpp"

#include "app/cloud/workspace/customer_text.hpp"
#include "app/views/preview/tarvik_preview_device_views.hpp"
#include "app/views/preview/tarvik_preview_viewport.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/overlays/overlay.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/gesture_detector.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace tarvik {
namespace customer_preview_stage_test {

using engine::Size;
using engine::WidgetTester;
using views::TarvikPreviewDevice;
namespace find = engine::find;

engine::Key keyOf(const std::string& name) { return engine::ValueKey(name); }

/// The page inside the stage: counts its own taps in its state and reports the device
/// the viewport above it carries.
class ProbePage final : public engine::StatefulWidget {
 public:
  struct Props {
    std::optional<TarvikPreviewDevice>* seen = nullptr;
  };
  explicit ProbePage(Props p) : StatefulWidget(keyOf("probe")), props(p) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class ProbePageState final : public engine::State<ProbePage> {
 public:
  engine::WidgetRef build(engine::BuildContext& context) override {
    if (const TarvikPreviewDevice* d = views::TarvikPreviewViewport::maybeOf(context)) *widget().props.seen = *d;
    return engine::GestureDetector(
        {.key = keyOf("probe.tap"),
         .onTap = [this] { setState([&] { ++taps; }); },
         .child = engine::Container({.color = engine::Color(0xFFFFFFFFu),
                                     .child = engine::Center({.child = customerText("탭 " + std::to_string(taps),
                                                                                    {.color = engine::Color(0xFF1D2025u)})})})});
  }
  int taps = 0;
};

std::unique_ptr<engine::StateBase> ProbePage::createState() const { return std::make_unique<ProbePageState>(); }

/// A stage whose owner keeps the device index, as the editors do.
struct StageHarness {
  explicit StageHarness(Size window) : tester(window), window(window) { views::registerTarvikIcons(); }
  void show() {
    view = CustomerPreviewStage({.key = keyOf("stage"),
                              .deviceIndex = index,
                              .onDeviceChanged = [this](int i) { reports.push_back(i); index = i; show(); },
                              .child = ProbePage({.seen = &seen}),
                              .frameKey = keyOf("editor.device"),
                              .statusLabel = statusLabel,
                              .dimmed = dimmed,
                              .dimKey = keyOf("stage.dim")});
    if (!entry) {
      entry = std::make_shared<engine::OverlayEntry>([this](engine::BuildContext&) {
        return engine::WidgetRef(engine::Padding({.padding = engine::EdgeInsets{.top = top}, .child = view}));
      });
    }
    entry->markNeedsBuild();
    tester.pumpWidget(views::look_test::lookRoot(engine::Overlay({.initialEntries = {entry}}), 1.0, window));
    tester.pumpAndSettle();
  }
  void tapKey(const std::string& key) {
    tester.tap(find::byKey(keyOf(key)));
    tester.pumpAndSettle();
  }
  void tapText(const std::string& text) {
    tester.tap(find::text(text));
    tester.pumpAndSettle();
  }
  int taps() { return tester.state<ProbePageState>(find::byKey(keyOf("probe"))).taps; }

  WidgetTester tester;
  Size window;
  engine::WidgetRef view;
  engine::OverlayEntryRef entry;
  int index = 0;
  std::vector<int> reports;
  std::optional<TarvikPreviewDevice> seen;
  std::optional<std::string> statusLabel;
  bool dimmed = false;
  /// Room above the stage, as the editor's toolbar takes it.
  double top = 0;
};

int presetIndex(const std::string& id) {
  const auto& all = TarvikPreviewDevice::presets();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].id == id) return static_cast<int>(i);
  return -1;
}

int firstPresetOfKind(views::TarvikPreviewFrameKind kind) {
  const auto& all = TarvikPreviewDevice::presets();
  for (std::size_t i = 3; i < all.size(); ++i)
    if (all[i].kind == kind) return static_cast<int>(i);
  return -1;
}

TEST(CustomerPreviewStage, PickerReportsOnlyRealChangesAndCarriesTheGuideButNotTheRotation) {
  StageHarness h({1000, 900});
  h.show();
  ASSERT_TRUE(h.seen);
  EXPECT_EQ(h.seen->id, "phone");

  h.tapKey("tarvik.preview.device.phone");  // the selected preset
  EXPECT_TRUE(h.reports.empty());

  h.tapKey("tarvik.preview.device.rotate");
  h.tapKey("tarvik.preview.device.safe-area");
  EXPECT_EQ(h.seen->id, "phone-rotated");
  EXPECT_TRUE(h.seen->showSafeArea);
  EXPECT_TRUE(h.reports.empty()) << "device actions are the stage's own";

  h.tapKey("tarvik.preview.device.tablet");
  EXPECT_EQ(h.reports, std::vector<int>{1});
  EXPECT_EQ(h.seen->id, "tablet");
  EXPECT_LT(h.seen->width, h.seen->height);
  EXPECT_TRUE(h.seen->showSafeArea);

  // Back to the phone: upright, guide still on.
  h.tapKey("tarvik.preview.device.phone");
  EXPECT_EQ(h.reports, (std::vector<int>{1, 0}));
  EXPECT_EQ(h.seen->id, "phone");
  EXPECT_TRUE(h.seen->showSafeArea);

  // An index set from outside shows the plain preset with the remembered guide.
  h.index = 2;
  h.show();
  EXPECT_EQ(h.seen->id, "desktop");
  EXPECT_TRUE(h.seen->showSafeArea);
}

TEST(CustomerPreviewStage, FrameBoxFollowsRatioAndHeightLimit) {
  StageHarness h({1600, 900});
  h.show();
  const double limit = 573.868713;
  auto box = [&] { return h.tester.getSize(find::byKey(keyOf("editor.device"))); };

  const Size upright = box();
  EXPECT_LE(upright.height, limit + 1e-6);
  EXPECT_NEAR(upright.height, limit, 1.0);
  EXPECT_LT(upright.width, upright.height);

  h.tapKey("tarvik.preview.device.rotate");
  const Size turned = box();
  EXPECT_LE(turned.height, limit + 1e-6);
  EXPECT_LE(turned.width, limit * 852.0 / 393.0 + 1e-6);
  EXPECT_GT(turned.width, turned.height);
  // Either the height limit or the ratio's width binds.
  EXPECT_TRUE(std::abs(turned.height - limit) < 1.0 || std::abs(turned.width - limit * 852.0 / 393.0) < 1.0)
      << turned.width << " x " << turned.height;

  h.tapKey("tarvik.preview.device.desktop");
  const Size desktop = box();
  EXPECT_NEAR(desktop.width / desktop.height, 1280.0 / 800.0, 1e-6);
  EXPECT_NEAR(desktop.height, 680, 1e-6);
}

TEST(CustomerPreviewStage, TooSmallStageLeavesTheFrameWithoutArea) {
  for (const Size window : {Size{47, 600}, Size{600, 115}, Size{40, 100}}) {
    SCOPED_TRACE(window.width);
    StageHarness h(window);
    h.show();
    const Size box = h.tester.getSize(find::byKey(keyOf("editor.device")));
    EXPECT_EQ(box.width * box.height, 0.0);
  }
}

TEST(CustomerPreviewStage, DimmedFrameIgnoresTapsWhileThePickerStillWorks) {
  StageHarness h({1000, 900});
  h.dimmed = true;
  h.show();
  ASSERT_TRUE(h.tester.exists(find::byKey(keyOf("stage.dim"))));
  EXPECT_EQ(h.tester.widget<engine::Opacity>(find::byKey(keyOf("stage.dim"))).props.opacity, 0.35);
  h.tapKey("probe.tap");
  EXPECT_EQ(h.taps(), 0);
  h.tapKey("tarvik.preview.device.tablet");
  EXPECT_EQ(h.reports, std::vector<int>{1});

  h.dimmed = false;
  h.show();
  EXPECT_FALSE(h.tester.exists(find::byKey(keyOf("stage.dim"))));
  h.tapKey("probe.tap");
  EXPECT_EQ(h.taps(), 1);
}

TEST(CustomerPreviewStage, PageKeepsItsStateAcrossFrames) {
  StageHarness h({1000, 900});
  h.show();
  h.tapKey("probe.tap");
  h.tapKey("probe.tap");
  ASSERT_EQ(h.taps(), 2);
  h.tapKey("tarvik.preview.device.tablet");
  EXPECT_EQ(h.taps(), 2);
  h.tapKey("tarvik.preview.device.desktop");
  EXPECT_EQ(h.taps(), 2);
  h.statusLabel = "방금 반영됐어요";
  h.tapKey("tarvik.preview.device.phone");
  EXPECT_EQ(h.taps(), 2);
  EXPECT_TRUE(h.tester.exists(find::text("방금 반영됐어요")));
}

TEST(CustomerPreviewStage, DeviceRowKeepsItsPlaceWhateverTheFrame) {
  StageHarness h({1000, 820});
  h.statusLabel = "방금 반영됐어요";
  h.show();
  const auto rowTop = [&] { return h.tester.getRect(find::byKey(keyOf("editor.device-picker"))).top; };
  const auto badgeTop = [&] { return h.tester.getRect(find::text("방금 반영됐어요")).top; };
  const double row = rowTop();
  const double badge = badgeTop();
  const int foldable = firstPresetOfKind(views::TarvikPreviewFrameKind::foldable);
  ASSERT_GE(foldable, 3);
  for (const std::string step : {"tablet", "rotate", "desktop", "foldable", "phone"}) {
    SCOPED_TRACE(step);
    if (step == "rotate") {
      h.tapKey("tarvik.preview.device.rotate");
    } else {
      const auto& all = TarvikPreviewDevice::presets();
      h.tapKey("tarvik.preview.device." + (step == "foldable" ? all[static_cast<std::size_t>(foldable)].id : step));
    }
    EXPECT_DOUBLE_EQ(rowTop(), row);
    EXPECT_DOUBLE_EQ(badgeTop(), badge);
  }
  // Nor does the badge going away move the row.
  h.statusLabel.reset();
  h.show();
  EXPECT_FALSE(h.tester.exists(find::text("방금 반영됐어요")));
  EXPECT_DOUBLE_EQ(rowTop(), row);
}

TEST(CustomerPreviewStage, FoldTooltipOpensBelowTheRowLeavingTheToolbarFree) {
  StageHarness h({1000, 900});
  h.top = 120;
  h.index = firstPresetOfKind(views::TarvikPreviewFrameKind::foldable);
  ASSERT_GE(h.index, 3);
  h.show();
  const engine::Rect button = h.tester.getRect(find::byKey(keyOf("tarvik.preview.device.fold")));
  h.tester.hover(button.center());
  h.tester.pump(std::chrono::milliseconds(200));
  h.tester.pumpAndSettle();
  const auto tip = find::text(views::tarvikPreviewFoldActionText(TarvikPreviewDevice::presets()[static_cast<std::size_t>(h.index)]));
  ASSERT_TRUE(h.tester.exists(tip));
  EXPECT_GE(h.tester.getRect(tip).top, button.bottom);
}

TEST(CustomerPreviewStage, Goldens) {
  for (const auto& [index, rotate, name] : {std::tuple{0, false, "customer_preview_stage_phone"},
                                            std::tuple{0, true, "customer_preview_stage_phone_rotated"},
                                            std::tuple{1, false, "customer_preview_stage_tablet"},
                                            std::tuple{2, false, "customer_preview_stage_desktop"},
                                            std::tuple{presetIndex("galaxy-z-fold7"), false,
                                                       "customer_preview_stage_foldable"}}) {
    SCOPED_TRACE(name);
    StageHarness h({900, 760});
    h.index = index;
    h.statusLabel = "고치는 중…";
    h.show();
    if (rotate) h.tapKey("tarvik.preview.device.rotate");
    const auto result = h.tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark.png");
    EXPECT_TRUE(result.matches) << result.message;
  }
}

}  // namespace customer_preview_stage_test
}  // namespace tarvik

