#include "app/design/components/form/text_area.hpp"

#include "app/design/components/components/infra/focus_outline.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/editing/editable_text.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::kit {
namespace text_area_test {

using engine::LogicalKeyboardKey;
using engine::WidgetRef;

const engine::Key kArea = engine::ValueKey(std::string("area"));

WidgetRef host(WidgetRef child) {
  return engine::DefaultShortcutsAndActions({.child = engine::DefaultTextEditingShortcuts(
      {.child = Theme({.data = ThemeData::fromCore(CoreThemePresets::light()),
                       .child = engine::Align({.alignment = engine::Alignment::topLeft(),
                                               .child = engine::SizedBox({.width = 320, .child = std::move(child)})})})})});
}

engine::Finder editable() { return engine::find::byType<engine::EditableText>(); }

double hintOpacity(engine::WidgetTester& t, const std::string& hint) {
  double out = -1;
  t.element(engine::find::text(hint)).visitAncestorElements([&](engine::Element& e) {
    if (const auto* o = dynamic_cast<const engine::Opacity*>(&e.widget())) {
      out = o->props.opacity;
      return false;
    }
    return true;
  });
  return out;
}

TEST(TextArea, HeightFollowsLinesAndStaysWhenTheTextOverflowsOrEmpties) {
  engine::TextEditingController c;
  engine::WidgetTester t;
  t.pumpWidget(host(TextArea({.key = kArea, .maxLength = 2000, .hintText = "요청 내용을 적어 주세요", .lines = 3, .controller = &c})));
  const double empty = t.getSize(engine::find::byKey(kArea)).height;
  const double threeLines = t.getSize(editable()).height;
  EXPECT_NEAR(empty, threeLines + 26, 0.5);  // 12 of padding and 1 of border above and below

  c.setText("1\n2\n3\n4\n5\n6\n7");
  t.pump();
  EXPECT_EQ(t.getSize(engine::find::byKey(kArea)).height, empty);
  EXPECT_EQ(hintOpacity(t, "요청 내용을 적어 주세요"), 0);
  c.setText("");
  t.pump();
  EXPECT_EQ(t.getSize(engine::find::byKey(kArea)).height, empty);
  EXPECT_EQ(hintOpacity(t, "요청 내용을 적어 주세요"), 1);
}

TEST(TextArea, LengthLimitHoldsForPastesAndKoreanCompositionMidLine) {
  engine::TextEditingController c(std::string(1998, 'a'));
  engine::WidgetTester t;
  t.pumpWidget(host(TextArea({.maxLength = 2000, .hintText = "", .lines = 3, .controller = &c})));
  t.tap(editable());
  t.pump();
  c.setSelection(engine::TextSelection::collapsed(1000));
  t.pump();
  for (const char* step : {"ㅎ", "하", "한"}) {
    t.imeCompose(step);
    t.pump();
  }
  t.imeCommit("한");
  t.pump();
  EXPECT_EQ(engine::characterCount(c.text()), 1999);
  EXPECT_EQ(c.text().substr(1000, 3), "한");
  // The next syllable fills the last place; a third never appears, also while composing.
  t.imeCompose("글");
  t.imeCommit("글");
  t.imeCompose("자");
  t.pump();
  EXPECT_EQ(engine::characterCount(c.text()), 2000);
  EXPECT_EQ(c.text().find("자"), std::string::npos);
  // Paste beyond the limit.
  c.setText("");
  t.enterText(editable(), std::string(2500, 'b'));
  EXPECT_LE(engine::characterCount(c.text()), 2000);
}

TEST(TextArea, EnterBreaksTheLineAndOnlyKeyboardFocusShowsTheRing) {
  engine::TextEditingController c;
  std::vector<std::string> changes;
  engine::WidgetTester t;
  t.pumpWidget(host(engine::Column({.children = {TextArea({.key = kArea,
                                                          .maxLength = 100,
                                                          .hintText = "",
                                                          .lines = 3,
                                                          .controller = &c,
                                                          .onChanged = [&](const std::string& s) { changes.push_back(s); }}),
                                                 TextArea({.maxLength = 100, .hintText = "", .lines = 2})}})));
  auto rings = [&] {
    std::vector<bool> out;
    for (auto* e : t.findAll(engine::find::byType<FocusOutline>()))
      out.push_back(static_cast<const FocusOutline&>(e->widget()).props.visible);
    return out;
  };
  t.tapAt(t.getCenter(engine::find::byKey(kArea)));
  t.pump();
  EXPECT_EQ(rings(), (std::vector<bool>{false, false}));
  t.typeText("a");
  t.sendKeyEvent(LogicalKeyboardKey::enter);
  t.pump();
  EXPECT_EQ(c.text(), "a\n");
  EXPECT_EQ(changes.back(), "a\n");
  t.sendKeyEvent(LogicalKeyboardKey::tab);
  t.pump();
  EXPECT_EQ(rings(), (std::vector<bool>{false, true}));
}

}  // namespace text_area_test
}  // namespace tarvik::kit
