#include "app/design/components/form/text_field.hpp"

#include "app/design/components/components/infra/focus_outline.hpp"
#include "app/design/components/form/form_field.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/editing/editable_text.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace text_field_test {

using engine::LogicalKeyboardKey;
using engine::WidgetRef;

const engine::Key kField = engine::ValueKey(std::string("field"));

WidgetRef host(WidgetRef child) {
  return engine::DefaultShortcutsAndActions({.child = engine::DefaultTextEditingShortcuts(
      {.child = Theme({.data = ThemeData::fromCore(CoreThemePresets::light()),
                       .child = engine::Align({.alignment = engine::Alignment::topLeft(),
                                               .child = engine::SizedBox({.width = 300, .child = std::move(child)})})})})});
}

engine::Finder editable() { return engine::find::byType<engine::EditableText>(); }

struct Recorded {
  std::vector<std::string> changed;
  std::vector<std::string> submitted;
};

TextField::Props recording(Recorded& r, TextField::Props p = {}) {
  p.key = kField;
  p.onChanged = [&r](const std::string& s) { r.changed.push_back(s); };
  p.onSubmitted = [&r](const std::string& s) { r.submitted.push_back(s); };
  return p;
}

TEST(TextFieldKorean, ComposesJamoThenSyllableAndCommits) {
  engine::TextEditingController c;
  engine::WidgetTester t;
  Recorded r;
  t.pumpWidget(host(TextField(recording(r, {.controller = &c}))));
  t.tap(editable());
  t.pump();
  for (const char* step : {"ㅎ", "하", "한"}) {
    t.imeCompose(step);
    t.pump();
    EXPECT_EQ(c.text(), step);
    EXPECT_TRUE(c.value().isComposing());
  }
  t.imeCommit("한");
  t.pump();
  EXPECT_EQ(c.text(), "한");
  EXPECT_FALSE(c.value().isComposing());
  EXPECT_EQ(r.changed.back(), "한");
}

TEST(TextFieldKorean, MaxLengthHoldsWhileComposing) {
  engine::TextEditingController c("가나");
  engine::WidgetTester t;
  t.pumpWidget(host(TextField({.controller = &c, .maxLength = 2})));
  t.tap(editable());
  t.pump();
  for (const char* step : {"ㄷ", "다", "닫"}) {
    t.imeCompose(step);
    t.pump();
    EXPECT_EQ(c.text(), "가나") << step;
  }
  t.imeCommit("닫");
  t.pump();
  EXPECT_EQ(c.text(), "가나");
}

TEST(TextFieldKorean, EnterThatEndsACompositionDoesNotSubmit) {
  engine::TextEditingController c;
  engine::WidgetTester t;
  Recorded r;
  int parentKeys = 0;
  t.pumpWidget(host(engine::Focus({.onKeyEvent =
                                       [&](engine::FocusNode&, const engine::KeyEvent& e) {
                                         if (e.type != engine::KeyEventType::up) ++parentKeys;
                                         return engine::KeyEventResult::ignored;
                                       },
                                   .child = TextField(recording(r, {.controller = &c}))})));
  t.tap(editable());
  t.pump();
  t.imeCompose("한");
  t.pump();
  // The input method takes Enter (and Escape, arrows) to end its composition.
  for (auto key : {LogicalKeyboardKey::escape, LogicalKeyboardKey::arrowDown, LogicalKeyboardKey::enter})
    EXPECT_TRUE(t.sendKeyEvent(key));
  t.imeCommit("한");
  t.pump();
  EXPECT_TRUE(r.submitted.empty());
  EXPECT_EQ(parentKeys, 0);
  t.sendKeyEvent(LogicalKeyboardKey::enter);
  EXPECT_EQ(r.submitted, std::vector<std::string>{"한"});
}

TEST(TextFieldKorean, SelectAllOnFocusCoversKoreanText) {
  engine::FocusNode node("field");
  engine::TextEditingController c("안녕하세요");
  engine::WidgetTester t;
  t.pumpWidget(host(TextField({.controller = &c, .focusNode = &node, .selectAllOnFocus = true})));
  node.requestFocus();
  t.pump();
  t.pump();
  EXPECT_EQ(c.selection(), (engine::TextSelection{0, int(c.text().size())}));
  // Focus that leaves within the frame selects nothing.
  node.unfocus();
  t.pump();
  c.setSelection(engine::TextSelection::collapsed(0));
  node.requestFocus();
  t.binding().focusManager().applyFocusChangesIfNeeded();
  node.unfocus();
  t.pump();
  t.pump();
  EXPECT_EQ(c.selection(), engine::TextSelection::collapsed(0));
}

TEST(TextField, StartsWithValueOverInitialValueAndPushesChangedValues) {
  engine::WidgetTester t;
  auto field = [&](std::string value) {
    return host(TextField({.key = kField, .initialValue = "initial", .value = std::move(value)}));
  };
  t.pumpWidget(field("value"));
  auto text = [&] { return t.widget<engine::EditableText>(editable()).props.controller->text(); };
  EXPECT_EQ(text(), "value");
  // The user types; a configuration carrying what was typed changes nothing.
  t.tap(editable());
  t.pump();
  t.typeText("!");
  t.pump();
  const auto typed = text();
  const auto caret = t.widget<engine::EditableText>(editable()).props.controller->selection();
  t.pumpWidget(field(typed));
  EXPECT_EQ(t.widget<engine::EditableText>(editable()).props.controller->selection(), caret);
  // Another value replaces the text and drops the caret.
  t.pumpWidget(field("other"));
  EXPECT_EQ(text(), "other");
  EXPECT_FALSE(t.widget<engine::EditableText>(editable()).props.controller->selection().isValid());
}

TEST(TextField, SwappingControllersReportsAndNeverDisposesTheCallers) {
  auto caller = std::make_unique<engine::TextEditingController>("mine");
  engine::WidgetTester t;
  t.pumpWidget(host(TextField({.key = kField, .controller = caller.get()})));
  using State = engine::State<TextField>;
  auto entry = [&]() -> std::optional<std::string> {
    auto& s = t.state<State>(engine::find::byKey(kField));
    auto* supplier = dynamic_cast<FormValueSupplier<std::string>*>(&s);
    return supplier->formEntry()->value;
  };
  EXPECT_EQ(entry(), "mine");
  // Back to an own controller, seeded from `value`; reported at once.
  t.pumpWidget(host(TextField({.key = kField, .value = "own"})));
  EXPECT_EQ(entry(), "own");
  caller->setText("still alive");  // not disposed, no longer listened to
  EXPECT_EQ(entry(), "own");
  // Emptied text is reported as none.
  t.pumpWidget(host(TextField({.key = kField, .controller = caller.get()})));
  caller->setText("");
  EXPECT_EQ(entry(), std::nullopt);
}

TEST(TextField, SwappedFocusNodeNoLongerReachesTheField) {
  engine::FocusNode first("first"), second("second");
  engine::WidgetTester t;
  t.pumpWidget(host(TextField({.key = kField, .focusNode = &first})));
  t.pumpWidget(host(TextField({.key = kField, .focusNode = &second})));
  first.requestFocus();
  t.pump();
  EXPECT_FALSE(second.hasFocus());
  second.requestFocus();
  t.pump();
  EXPECT_TRUE(second.hasFocus());
}

TEST(TextField, SwitchingObscuringHidesAndShowsAtOnce) {
  engine::TextEditingController c("secret");
  engine::WidgetTester t;
  auto field = [&](bool obscure) { return host(TextField({.controller = &c, .obscureText = obscure})); };
  t.pumpWidget(field(false));
  EXPECT_FALSE(t.widget<engine::EditableText>(editable()).props.obscureText);
  t.pumpWidget(field(true));
  EXPECT_TRUE(t.widget<engine::EditableText>(editable()).props.obscureText);
  t.pumpWidget(field(false));
  EXPECT_FALSE(t.widget<engine::EditableText>(editable()).props.obscureText);
  EXPECT_EQ(c.text(), "secret");
}

TEST(TextField, MaxLengthCutsTypedText) {
  engine::TextEditingController c;
  engine::WidgetTester t;
  t.pumpWidget(host(TextField({.controller = &c, .maxLength = 7})));
  t.tap(editable());
  t.pump();
  t.typeText("123456789");
  t.pump();
  EXPECT_EQ(c.text(), "1234567");
}

TEST(TextField, ErrorWithoutLabelHoldsFieldAndErrorLineOnly) {
  engine::WidgetTester t;
  t.pumpWidget(host(TextField({.errorText = "필수 항목입니다"})));
  EXPECT_TRUE(t.exists(engine::find::text("필수 항목입니다")));
  EXPECT_EQ(t.findAll(engine::find::byType<engine::Column>()).size(), 1u);
}

TEST(TextField, FocusRingShowsForKeyboardFocusAndFollowsTheHighlightMode) {
  engine::WidgetTester t;
  t.pumpWidget(host(engine::Column({.children = {TextField({.key = kField}), TextField({})}})));
  auto rings = [&] {
    std::vector<bool> out;
    for (auto* e : t.findAll(engine::find::byType<FocusOutline>()))
      out.push_back(static_cast<const FocusOutline&>(e->widget()).props.visible);
    return out;
  };
  const engine::Offset first = t.getCenter(engine::find::byKey(kField));
  t.tapAt(first);
  t.pump();
  EXPECT_EQ(rings(), (std::vector<bool>{false, false})) << "a click shows no ring";
  t.sendKeyEvent(LogicalKeyboardKey::keyA);
  t.pump();
  EXPECT_EQ(rings(), (std::vector<bool>{false, false})) << "and typing keeps it off";
  t.sendKeyEvent(LogicalKeyboardKey::tab);
  t.pump();
  EXPECT_EQ(rings(), (std::vector<bool>{false, true})) << "Tab shows it";
  t.hover(first);  // pointer movement switches the highlight mode
  t.tapAt({first.dx, first.dy + 200});
  t.pump();
  EXPECT_EQ(rings(), (std::vector<bool>{false, false}));
  t.sendKeyEvent(LogicalKeyboardKey::shiftLeft);
  t.pump();
  EXPECT_EQ(rings(), (std::vector<bool>{false, true}));
}

TEST(TextField, DisabledFieldTakesNoPointerButKeepsHover) {
  engine::TextEditingController c("x");
  engine::WidgetTester t;
  t.pumpWidget(host(TextField({.key = kField, .controller = &c, .enabled = false})));
  t.hover(t.getCenter(engine::find::byKey(kField)));
  t.pump();
  EXPECT_EQ(t.cursorHost().cursors.begin()->second, engine::SystemMouseCursor::forbidden);
  const engine::FocusNode* before = t.binding().focusManager().primaryFocus();
  t.tap(engine::find::byKey(kField));
  t.pump();
  EXPECT_EQ(t.binding().focusManager().primaryFocus(), before);
  EXPECT_EQ(t.dispatcher().textInputClient(), nullptr);
  EXPECT_EQ(c.selection(), engine::TextSelection::collapsed(1));
}

TEST(TextField, HintWrapsOnlyInMultiLineFields) {
  const std::string hint = "아주 긴 안내 문구가 여기에 들어가서 한 줄에 다 들어가지 않습니다 long hint text";
  std::vector<double> heights;
  for (const int maxLines : {1, 3}) {
    engine::WidgetTester t;
    t.pumpWidget(host(TextField({.maxLines = maxLines, .hintText = hint})));
    heights.push_back(t.getSize(engine::find::text(hint)).height);
  }
  EXPECT_GT(heights[1], heights[0] * 1.5);
}

TEST(FormValueSupplier, KeepsTheEntryForEqualValuesAndReplacesItOtherwise) {
  FormValueSupplier<std::string> s;
  s.setFormValue(std::string("a"));
  const auto* first = s.formEntry();
  s.setFormValue(std::string("a"));
  EXPECT_EQ(s.formEntry(), first);
  s.setFormValue(std::nullopt);
  ASSERT_NE(s.formEntry(), first);
  EXPECT_EQ(s.formEntry()->value, std::nullopt);
  const auto* none = s.formEntry();
  s.setFormValue(std::nullopt);
  EXPECT_EQ(s.formEntry(), none);
}

}  // namespace text_field_test
}  // namespace tarvik::kit
