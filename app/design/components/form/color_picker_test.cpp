#include "app/design/components/form/color_picker.hpp"

#include "app/design/components/components/infra/dashed_container.hpp"
#include "app/design/components/form/color_picker_layer.hpp"
#include "app/design/components/form/color_picker_panes.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/overlay/recent_colors_scope.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/editing/editable_text.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::kit::color_picker_test {

using namespace color_picker_detail;
using engine::BuildContext;
using engine::Color;
using engine::WidgetRef;
namespace find = engine::find;

/// Exactly the first element `finder` finds (tab labels come twice: one copy reserves the
/// bold width).
engine::Finder first(const engine::WidgetTester& t, const engine::Finder& finder) {
  const auto all = t.findAll(finder);
  if (all.empty()) return finder;
  return find::byPredicate([w = &all.front()->widget()](const engine::Widget& x) { return &x == w; },
                           "first " + finder.description);
}

// --- hex helpers and pane arithmetic ---

TEST(ColorPickerHex, TypedTextCommitsOnlyAsSixHexDigitsWithOrWithoutTheHash) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"ff0000", "#FF0000"}, {"#a1b2c3", "#A1B2C3"}, {"#12", std::nullopt},      {"", std::nullopt},
      {"#", std::nullopt},   {"ff00000", std::nullopt}, {"##ff0000", std::nullopt}, {"gg0000", std::nullopt}};
  for (const auto& [typed, want] : cases) EXPECT_EQ(parseTypedHex(typed), want) << typed;
}

TEST(ColorPickerHex, ColoursAreOpaqueRrggbbAndInvalidTextIsBlack) {
  EXPECT_EQ(toolkitColorToHex(Color(0x80A1B2C3)), "#A1B2C3") << "alpha dropped, upper case";
  EXPECT_EQ(hexToToolkitColor("#a1b2c3"), Color(0xFFA1B2C3));
  EXPECT_EQ(hexToToolkitColor("#12"), Color(0xFF000000));
}

TEST(ColorPickerPanes, DragsClampToTheirRangesAndIgnoreEmptyPanes) {
  EXPECT_EQ(hueAt(300, 240), 359) << "the far right end is 359, never 360";
  EXPECT_EQ(hueAt(-10, 240), 0);
  EXPECT_EQ(hueAt(120, 240), 180);
  EXPECT_EQ(hueAt(10, 0), std::nullopt);

  // Hue 0: saturation left to right, value bottom to top.
  EXPECT_EQ(satValAt({240, 500}, {240, 240}, 0), "#000000") << "below the bottom is value 0";
  EXPECT_EQ(satValAt({240, -50}, {240, 240}, 0), "#FF0000") << "above the top is value 100";
  EXPECT_EQ(satValAt({-5, 0}, {240, 240}, 0), "#FFFFFF");
  EXPECT_EQ(satValAt({240, 0}, {240, 240}, 120), "#00FF00") << "the given hue, not the draft's";
  EXPECT_EQ(satValAt({10, 10}, {0, 240}, 0), std::nullopt);
}

TEST(ColorPickerPanes, ChannelTextIsAnIntegerClampedToTheChannel) {
  const std::vector<std::tuple<std::string, int, std::optional<int>>> cases{
      {"400", 360, 360}, {"abc", 360, std::nullopt}, {"", 255, std::nullopt}, {"12a", 255, std::nullopt},
      {"-5", 100, 0},    {" 42 ", 255, 42},           {"255", 255, 255}};
  for (const auto& [text, max, want] : cases) EXPECT_EQ(parseChannelText(text, max), want) << text;
}

// --- the picker on the app root ---

ThemeData lightTheme() { return ThemeData::fromCore(CoreThemePresets::light()); }
ThemeData darkTheme() { return ThemeData::fromCore(CoreThemePresets::dark()); }

/// A picker whose owner takes every committed colour, on a kit app.
class PickerHarness {
 public:
  explicit PickerHarness(Color initial, engine::Size size = {640, 640}, bool dark = false,
                         std::vector<CoreColor> recentColors = {})
      : t(size), value(initial) {
    ensureKitFontsRegistered();
    WidgetRef home = engine::Builder({.builder = [this](BuildContext& context) -> WidgetRef {
      storage = RecentColorsScope::maybeOf(context);
      return engine::Align(
          {.alignment = engine::Alignment::topLeft(),
           .child = engine::Padding(
               {.padding = engine::EdgeInsets::all(16),
                .child = engine::ListenableBuilder({.listenable = &value,
                                                    .builder = [this](BuildContext&, const WidgetRef&) -> WidgetRef {
                                                      return ColorPicker({.value = value.value(),
                                                                          .onChanged = [this](Color c) {
                                                                            changes.push_back(c);
                                                                            value.setValue(c);
                                                                          }});
                                                    }})})});
    }});
    t.pumpWidget(KuvoApp({.home = home,
                          .theme = lightTheme(),
                          .darkTheme = darkTheme(),
                          .themeMode = dark ? CoreThemeMode::dark : CoreThemeMode::light,
                          .recentColors = std::move(recentColors)}));
    t.pumpAndSettle();
  }

  /// The trigger's hex code, or the placeholder.
  bool shows(const std::string& text) const { return t.exists(find::text(text)); }
  bool panelOpen() const { return t.exists(find::byType<PopoverShell>()); }
  bool swatchDashed() const {
    for (engine::Element* e : t.findAll(find::byType<engine::CustomPaint>())) {
      const auto& paint = static_cast<const engine::CustomPaint&>(e->widget());
      if (std::dynamic_pointer_cast<const DashedRectPainter>(paint.props.painter)) return true;
    }
    return false;
  }
  /// The text of the `index`-th text input in tree order; the row's own input comes first.
  std::string inputText(std::size_t index = 0) const {
    const auto inputs = t.findAll(find::byType<engine::EditableText>());
    if (index >= inputs.size()) return "<no input>";
    return static_cast<const engine::EditableText&>(inputs[index]->widget()).props.controller->text();
  }
  void typeInto(std::size_t index, const std::string& text) {
    const auto inputs = t.findAll(find::byType<engine::EditableText>());
    ASSERT_LT(index, inputs.size());
    t.enterText(first(t, find::byPredicate([w = &inputs[index]->widget()](const engine::Widget& x) { return &x == w; })),
                text);
    t.pumpAndSettle();
  }
  void openPanel() {
    t.tap(find::text(shownHex()));
    t.pumpAndSettle();
    ASSERT_TRUE(panelOpen());
  }
  std::string shownHex() const { return value.value().alpha() == 0 ? "No colour picked" : toolkitColorToHex(value.value()); }
  void dragArea(engine::Offset fraction) {
    const engine::Rect r = t.getRect(find::byType<SaturationValueArea>());
    t.tapAt({r.left + r.width() * fraction.dx, r.top + r.height() * fraction.dy});
    t.pumpAndSettle();
  }
  void tapText(const std::string& text) {
    t.tap(first(t, find::text(text)));
    t.pumpAndSettle();
  }
  std::vector<std::string> recent() const {
    std::vector<std::string> out;
    if (storage) {
      for (const CoreColor& c : storage->recentColors()) out.push_back(c.toHex());
    }
    return out;
  }
  double sliderHue() const { return t.widget<HueSlider>(find::byType<HueSlider>()).props.hue; }

  mutable engine::WidgetTester t;
  engine::ValueNotifier<Color> value;
  std::vector<Color> changes;
  RecentColorsStorage* storage = nullptr;
};

TEST(ColorPicker, AnEmptyValueShowsThePlaceholderAnEmptyInputAndADashedSwatchUntilTheFirstCommit) {
  PickerHarness h(Color(0x00FF0000));
  EXPECT_TRUE(h.shows("No colour picked"));
  EXPECT_FALSE(h.shows("#FF0000")) << "an empty value hides its channels";
  EXPECT_EQ(h.inputText(), "");
  EXPECT_TRUE(h.swatchDashed());

  h.typeInto(0, "00ff00");
  EXPECT_TRUE(h.shows("#00FF00"));
  EXPECT_FALSE(h.swatchDashed());
}

TEST(ColorPicker, AHalfTransparentValueShowsAndCommitsOpaque) {
  PickerHarness h(Color(0x80336699));
  EXPECT_TRUE(h.shows("#336699"));
  EXPECT_FALSE(h.swatchDashed());
  h.openPanel();
  h.tapText("Save");
  ASSERT_EQ(h.changes.size(), 1u);
  EXPECT_EQ(h.changes[0], Color(0xFF336699));
}

TEST(ColorPicker, TypingAValidHexCommitsItOnceRecordsItAndRecreatesTheInput) {
  PickerHarness h(Color(0xFF0000FF));
  ASSERT_NE(h.storage, nullptr);
  h.typeInto(0, "ff0000");
  ASSERT_EQ(h.changes.size(), 1u);
  EXPECT_EQ(h.changes[0], Color(0xFFFF0000));
  EXPECT_EQ(h.recent(), std::vector<std::string>{"#FF0000"});
  EXPECT_TRUE(h.shows("#FF0000"));
  EXPECT_EQ(h.inputText(), "#FF0000") << "the input was made afresh with the normalised text";
}

TEST(ColorPicker, TypingAnIncompleteHexChangesNothingAndKeepsTheText) {
  PickerHarness h(Color(0xFF0000FF));
  h.typeInto(0, "#12");
  EXPECT_TRUE(h.changes.empty());
  EXPECT_TRUE(h.recent().empty());
  EXPECT_TRUE(h.shows("#0000FF"));
  EXPECT_EQ(h.inputText(), "#12");
}

TEST(ColorPicker, DraftsShowInTheTriggerAndEveryCloseButSaveRestoresTheCommittedColour) {
  for (const bool byCancel : {false, true}) {
    SCOPED_TRACE(byCancel ? "Cancel" : "outside tap");
    PickerHarness h(Color(0xFF0000FF));
    h.openPanel();
    h.dragArea({0.999, 0});  // full saturation and value at the panel's hue (blue)
    h.dragArea({0, 0});  // white
    EXPECT_TRUE(h.shows("#FFFFFF")) << "the trigger follows the draft";
    EXPECT_EQ(h.inputText(), "#FFFFFF") << "and so does the row's input";
    if (byCancel) {
      h.tapText("Cancel");
    } else {
      h.t.tapAt({620, 620});
      h.t.pumpAndSettle();
    }
    EXPECT_FALSE(h.panelOpen());
    EXPECT_TRUE(h.shows("#0000FF"));
    EXPECT_FALSE(h.shows("#FFFFFF"));
    EXPECT_TRUE(h.changes.empty());
    EXPECT_TRUE(h.recent().empty());
  }
}

TEST(ColorPicker, SaveCommitsTheDraftOnceAndKeepsItInTheTrigger) {
  PickerHarness h(Color(0xFF0000FF));
  h.openPanel();
  h.dragArea({0, 0.999});  // black
  h.tapText("Save");
  EXPECT_FALSE(h.panelOpen());
  ASSERT_EQ(h.changes.size(), 1u);
  EXPECT_EQ(h.changes[0], Color(0xFF000000));
  EXPECT_TRUE(h.shows("#000000"));
  EXPECT_EQ(h.recent(), std::vector<std::string>{"#000000"});
}

TEST(ColorPicker, ThePanelOpensInRgbWithTheOwnersLatestColour) {
  PickerHarness h(Color(0xFF0000FF));
  h.openPanel();
  h.tapText("HSV");
  EXPECT_TRUE(h.shows("V"));
  h.tapText("Cancel");

  h.value.setValue(Color(0xFF123456));  // changed by the owner while closed
  h.t.pumpAndSettle();
  h.openPanel();
  EXPECT_TRUE(h.shows("R"));
  EXPECT_FALSE(h.shows("V"));
  EXPECT_EQ(h.t.widget<PopoverShell>(find::byType<PopoverShell>()).props.hex, "#123456");
}

TEST(ColorPicker, AGreyDraftKeepsTheHueAndASaturatedOneTakesItsOwn) {
  PickerHarness h(Color(0xFF00FF00));  // hue 120
  h.openPanel();
  ASSERT_DOUBLE_EQ(h.sliderHue(), 120);
  h.typeInto(1, "808080");  // the panel's hex input
  EXPECT_DOUBLE_EQ(h.sliderHue(), 120) << "a grey has no hue of its own";
  h.dragArea({0.999, 0});
  EXPECT_TRUE(h.shows("#00FF00")) << "the area still paints and picks at the kept hue";
  h.typeInto(1, "0000ff");
  EXPECT_DOUBLE_EQ(h.sliderHue(), 240);
}

TEST(ColorPicker, EditingOneChannelKeepsTheOthers) {
  PickerHarness h(Color(0xFF102030));
  h.openPanel();
  // Inputs in tree order: the row's, the panel's hex, then R, G and B.
  EXPECT_EQ(h.inputText(3), "32");
  h.typeInto(3, "255");
  EXPECT_TRUE(h.shows("#10FF30"));
  h.typeInto(3, "abc");
  EXPECT_TRUE(h.shows("#10FF30")) << "text that is not a number is ignored";
}

TEST(ColorPicker, RecentColoursShowTheFirstTenAndMarkTheDraft) {
  PickerHarness h(Color(0xFF0000FF));
  h.openPanel();
  EXPECT_FALSE(h.shows("Recently used")) << "an empty history shows no title and no row";
  h.tapText("Cancel");
  for (std::uint32_t i = 0; i < 12; ++i) h.storage->addHistory(CoreColor(0xFF000010u + i));
  h.storage->addHistory(CoreColor(0xFF0000FF));
  h.t.pumpAndSettle();
  h.openPanel();
  EXPECT_TRUE(h.shows("Recently used"));
  const auto swatches = h.t.findAll(find::byType<RecentSwatch>());
  ASSERT_EQ(swatches.size(), 10u) << "the storage keeps ten";
  int selected = 0;
  for (engine::Element* e : swatches) {
    const auto& swatch = static_cast<const RecentSwatch&>(e->widget());
    if (swatch.props.selected) {
      ++selected;
      EXPECT_EQ(swatch.props.color, Color(0xFF0000FF));
    }
  }
  EXPECT_EQ(selected, 1);

  // Pressing a swatch only drafts it.
  h.t.tap(first(h.t, find::byType<RecentSwatch>()));
  h.t.pumpAndSettle();
  EXPECT_TRUE(h.changes.empty());
}

TEST(ColorPicker, ATokenColourInTheHistoryShowsAndDraftsAsTheColourItStandsFor) {
  PickerHarness h(Color(0xFF0000FF), {640, 640}, false, {CoreColor(CoreColorToken::primary)});
  h.openPanel();
  const auto& swatch = h.t.widget<RecentSwatch>(find::byType<RecentSwatch>());
  const Color primary = CoreColorToToolkit::toValue(Theme::of(h.t.element(find::byType<RecentSwatch>())).colorScheme().primary());
  EXPECT_EQ(swatch.props.color, primary);
  h.t.tap(find::byType<RecentSwatch>());
  h.t.pumpAndSettle();
  EXPECT_TRUE(h.shows(toolkitColorToHex(primary)));
}

// --- goldens ---

std::string goldenPath(const std::string& name, bool dark) {
  return std::string(TARVIK_TEST_DATA_DIR) + "/" + name + (dark ? "_dark" : "_light") + ".png";
}

void expectGolden(engine::WidgetTester& t, const std::string& name, bool dark) {
  const auto result = t.matchesGolden(goldenPath(name, dark));
  EXPECT_TRUE(result.matches) << result.message;
}

TEST(ColorPickerGoldens, TriggerEmptyAndFilled) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    for (const auto& [name, colour] : {std::pair{"color_picker_trigger_empty", Color(0x00000000)},
                                       std::pair{"color_picker_trigger_filled", Color(0xFF3B82F6)}}) {
      PickerHarness h(colour, {360, 72}, dark);
      expectGolden(h.t, name, dark);
    }
  }
}

TEST(ColorPickerGoldens, PanelInEachModeWithRecentColours) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    PickerHarness h(Color(0xFF3B82F6), {340, 640}, dark);
    ASSERT_NE(h.storage, nullptr);
    for (const std::uint32_t argb : {0xFFEF4444u, 0xFFF59E0Bu, 0xFF10B981u, 0xFF3B82F6u, 0xFF8B5CF6u, 0xFF111827u}) {
      h.storage->addHistory(CoreColor(argb));
    }
    h.t.pumpAndSettle();
    h.openPanel();
    for (const auto& [tab, name] : {std::pair{"RGB", "color_picker_panel_rgb"}, std::pair{"HSL", "color_picker_panel_hsl"},
                                    std::pair{"HSV", "color_picker_panel_hsv"}}) {
      h.tapText(tab);
      h.t.hover({330, 630});  // away from the panel, so no hover wash shows
      h.t.pumpAndSettle();
      expectGolden(h.t, name, dark);
    }
  }
}

TEST(ColorPickingLayer, HoldsTheContentUnderItsKeyedBoundaryAndLetsTapsThrough) {
  engine::WidgetTester t({200, 200});
  ColorPickingLayerState* layer = nullptr;
  int taps = 0;
  WidgetRef home = engine::Builder({.builder = [&](BuildContext& context) -> WidgetRef {
    layer = ColorPickingLayer::maybeOf(context);
    return engine::GestureDetector(
        {.onTap = [&] { ++taps; }, .behavior = engine::HitTestBehavior::opaque, .child = engine::SizedBox::expand()});
  }});
  t.pumpWidget(KuvoApp({.home = home, .theme = lightTheme(), .themeMode = CoreThemeMode::light}));
  t.pumpAndSettle();
  ASSERT_NE(layer, nullptr);
  engine::Element* boundary = layer->boundaryKey().currentContext();
  ASSERT_NE(boundary, nullptr);
  EXPECT_NE(dynamic_cast<const engine::RepaintBoundary*>(&boundary->widget()), nullptr);
  t.tapAt({100, 100});
  t.pumpAndSettle();
  EXPECT_EQ(taps, 1);
}

}  // namespace tarvik::kit::color_picker_test
