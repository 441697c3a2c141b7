#include "engine/editing/editable_text.hpp"
#include "engine/editing/text_boundaries.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focusable_action_detector.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::engine {
namespace {

using namespace std::chrono_literals;
using K = LogicalKeyboardKey;

WidgetRef app(WidgetRef child) {
  return DefaultShortcutsAndActions({.child = DefaultTextEditingShortcuts({.child = std::move(child)})});
}

WidgetRef field(TextEditingController& c, EditableText::Props extra = {}) {
  extra.key = ValueKey(std::string("field"));
  extra.controller = &c;
  return Align({.alignment = Alignment::topLeft(),
                .child = SizedBox({.width = 300, .child = EditableText(std::move(extra))})});
}

struct EditFixture {
  TextEditingController controller;
  WidgetTester t;
  void show(EditableText::Props props = {}) {
    t.pumpWidget(app(field(controller, std::move(props))));
    t.tap(find::byKey(ValueKey(std::string("field"))));
    t.pump();
  }
  RenderEditable& render() {
    RenderEditable* found = nullptr;
    std::function<void(RenderObject&)> visit = [&](RenderObject& r) {
      if (auto* e = dynamic_cast<RenderEditable*>(&r)) found = e;
      r.visitChildren(visit);
    };
    visit(t.renderObject(find::byKey(ValueKey(std::string("field")))));
    return *found;
  }
  std::string selected() const {
    const auto& v = controller.value();
    return v.text.substr(std::size_t(v.selection.start()), std::size_t(v.selection.end() - v.selection.start()));
  }
};

TEST(Editing, KoreanCompositionThroughTheInputMethodKeepsTheComposingRangeAndMaxLength) {
  EditFixture f;
  std::vector<std::string> changes;
  f.show({.maxLength = 3, .onChanged = [&](const std::string& s) { changes.push_back(s); }});
  f.t.typeText("ab");
  f.t.pump(1s);
  f.t.imeCompose("ㅎ");
  EXPECT_EQ(f.controller.text(), "abㅎ");
  EXPECT_EQ(f.controller.value().composing, (TextRange{2, 5}));
  f.t.imeCompose("하");
  f.t.imeCompose("한");
  EXPECT_EQ(f.controller.text(), "ab한");
  EXPECT_EQ(f.controller.value().composing, (TextRange{2, 5}));
  EXPECT_EQ(f.controller.selection(), TextSelection::collapsed(5));
  f.t.pump();
  EXPECT_EQ(f.render().config().composing, (TextRange{2, 5})) << "the composing text is drawn underlined";
  ASSERT_TRUE(f.t.textInputHost().candidateRect);
  const Rect caretAtComposing = f.render().caretRect(2);
  EXPECT_NEAR(f.t.textInputHost().candidateRect->left, caretAtComposing.left, 0.5)
      << "the candidate window sits at the composing text";
  f.t.imeCommit("한");
  EXPECT_EQ(f.controller.text(), "ab한");
  EXPECT_FALSE(f.controller.value().isComposing());
  // The text is full: further composition is refused as it is typed, not after.
  f.t.imeCompose("ㄱ");
  EXPECT_EQ(f.controller.text(), "ab한");
  f.t.imeCommit("가");
  EXPECT_EQ(f.controller.text(), "ab한");
  EXPECT_EQ(changes.back(), "ab한");
  // Undo takes the committed syllable back in one step, not jamo by jamo.
  f.t.sendKeyEvent(K::keyZ, {.control = true});
  EXPECT_EQ(f.controller.text(), "ab");
}

TEST(Editing, FocusLossKeepsTheComposingTextAndResetsTheInputMethod) {
  FocusNode other;
  TextEditingController c;
  WidgetTester t;
  t.pumpWidget(app(Column({.children = {field(c), Focus({.focusNode = &other, .child = SizedBox({.height = 10})})}})));
  t.tap(find::byKey(ValueKey(std::string("field"))));
  t.pump();
  EXPECT_TRUE(t.textInputHost().visible);
  t.imeCompose("한");
  other.requestFocus();
  t.pump();
  EXPECT_EQ(c.text(), "한");
  EXPECT_FALSE(c.value().isComposing());
  EXPECT_EQ(t.textInputHost().finishComposingCount, 1);
  EXPECT_FALSE(t.textInputHost().visible);
  t.imeCommit("x");  // no client any more
  EXPECT_EQ(c.text(), "한");
}

TEST(Editing, WordAndLineSelectionByClicksWithAClipboardRoundTrip) {
  TextEditingController source("hello brave world\nsecond line here");
  TextEditingController target;
  WidgetTester t;
  t.pumpWidget(app(Column({.children = {
                               SizedBox({.width = 400, .child = EditableText({.key = ValueKey(std::string("src")),
                                                                              .controller = &source,
                                                                              .maxLines = 0})}),
                               SizedBox({.width = 400, .child = EditableText({.key = ValueKey(std::string("dst")),
                                                                              .controller = &target})}),
                           }})));
  const Rect src = t.getRect(find::byKey(ValueKey(std::string("src"))));
  RenderEditable* r = nullptr;
  std::function<void(RenderObject&)> visit = [&](RenderObject& o) {
    if (auto* e = dynamic_cast<RenderEditable*>(&o); e && !r) r = e;
    o.visitChildren(visit);
  };
  visit(t.renderObject(find::byKey(ValueKey(std::string("src")))));
  const Rect braveCaret = r->caretRect(8);  // inside "brave"
  const Offset onBrave = src.topLeft() + braveCaret.center();
  t.tapAt(onBrave);
  t.pump(50ms);
  t.tapAt(onBrave);
  t.pump();
  EXPECT_EQ(source.value().selection, (TextSelection{6, 11}));
  t.sendKeyEvent(K::keyC, {.control = true});
  t.pump();
  t.tapAt(onBrave);  // a third click selects the line
  t.pump();
  EXPECT_EQ(source.value().selection, (TextSelection{0, 17}));
  t.pump(400ms);
  t.tap(find::byKey(ValueKey(std::string("dst"))));
  t.pump();
  t.sendKeyEvent(K::keyV, {.control = true});
  t.pump();
  EXPECT_EQ(target.text(), "brave");
  // Cut from the source line and paste it, line break removed, into the one-line field.
  t.tapAt(onBrave);
  t.pump(50ms);
  t.tapAt(onBrave);
  t.pump(50ms);
  t.tapAt(onBrave);
  t.pump();
  t.sendKeyEvent(K::keyA, {.control = true});
  t.sendKeyEvent(K::keyX, {.control = true});
  t.pump();
  EXPECT_EQ(source.text(), "");
  t.tap(find::byKey(ValueKey(std::string("dst"))));
  t.pump();
  t.sendKeyEvent(K::keyV, {.control = true});
  t.pump();
  EXPECT_EQ(target.text(), "bravehello brave worldsecond line here");
}

TEST(Editing, KeyboardMovesSelectsDeletesAndUndoes) {
  EditFixture f;
  f.controller.setText("one two three");
  f.show();
  struct Step {
    LogicalKeyboardKey key;
    KeyModifiers mods;
    TextSelection want;
  };
  const Step steps[] = {
      {K::home, {}, TextSelection::collapsed(0)},
      {K::arrowRight, {.control = true}, TextSelection::collapsed(3)},
      {K::arrowRight, {.control = true}, TextSelection::collapsed(7)},
      {K::arrowLeft, {.shift = true, .control = true}, {7, 4}},
      {K::arrowLeft, {}, TextSelection::collapsed(4)},  // a collapsing move lands at the side
      {K::arrowRight, {.shift = true}, {4, 5}},
      {K::end, {.shift = true}, {4, 13}},
      {K::home, {.control = true}, TextSelection::collapsed(0)},
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(f.t.sendKeyEvent(s.key, s.mods));
    EXPECT_EQ(f.controller.selection(), s.want) << s.key.keyLabel();
  }
  f.t.sendKeyEvent(K::end);
  f.t.sendKeyEvent(K::backspace, {.control = true});
  EXPECT_EQ(f.controller.text(), "one two ");
  f.t.pump(1s);
  f.t.sendKeyEvent(K::home);
  f.t.sendKeyEvent(K::delete_);
  EXPECT_EQ(f.controller.text(), "ne two ");
  f.t.sendKeyEvent(K::keyZ, {.control = true});
  EXPECT_EQ(f.controller.text(), "one two ");
  f.t.sendKeyEvent(K::keyZ, {.control = true});
  EXPECT_EQ(f.controller.text(), "one two three");
  f.t.sendKeyEvent(K::keyZ, {.shift = true, .control = true});
  EXPECT_EQ(f.controller.text(), "one two ");
  // Up and Down are not a one-line field's: they go on to the shortcuts above.
  const TextSelection before = f.controller.selection();
  f.t.sendKeyEvent(K::arrowUp);
  EXPECT_EQ(f.controller.selection(), before);
}

TEST(Editing, SpaceAndEnterInAFieldInsideAnActivatableControl) {
  EditFixture f;
  std::vector<std::string> log;
  f.t.pumpWidget(app(FocusableActionDetector(
      {.actions = {makeAction<ActivateIntent>([&](const ActivateIntent&) { log.push_back("activate"); })},
       .child = field(f.controller, {.onSubmitted = [&](const std::string& s) { log.push_back("submit " + s); }})})));
  f.t.tap(find::byKey(ValueKey(std::string("field"))));
  f.t.pump();
  EXPECT_FALSE(f.t.sendKeyDown(K::space)) << "left to text input, which types it";
  f.t.typeText("a b");
  EXPECT_TRUE(f.t.sendKeyEvent(K::enter));
  EXPECT_EQ(log, (std::vector<std::string>{"submit a b"}));
}

TEST(Editing, ObscuredTextShowsBulletsAndNeverReachesTheClipboard) {
  EditFixture f;
  f.show({.obscureText = true});
  f.t.typeText("pässwörd");
  f.t.pump();
  EXPECT_EQ(f.render().config().text, "••••••••");
  EXPECT_TRUE(f.t.textInputHost().configuration.obscureText);
  f.t.sendKeyEvent(K::keyA, {.control = true});
  f.t.pump();
  EXPECT_EQ(f.render().config().selection, (TextSelection{0, 24}));
  f.t.sendKeyEvent(K::keyC, {.control = true});
  f.t.pump();
  auto clip = dynamic_cast<MemoryClipboard*>(&f.t.dispatcher().clipboard());
  ASSERT_NE(clip, nullptr);
  EXPECT_FALSE(clip->text());
  f.t.sendKeyEvent(K::arrowRight);
  f.t.sendKeyEvent(K::backspace);
  EXPECT_EQ(f.controller.text(), "pässwör");
}

/// Pixels inside `area` that are mostly red (the placeholder's colour in these tests).
int redPixels(const Image& image, Rect area) {
  int n = 0;
  for (int y = int(area.top); y < int(area.bottom); ++y)
    for (int x = int(area.left); x < int(area.right); ++x) {
      const std::uint32_t p = image.pixel(x, y);
      if (((p >> 16) & 0xFF) > 0xA0 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60) ++n;
    }
  return n;
}

TEST(Editing, PlaceholderShowsOnlyWhileEmptyAndTheCaretBlinksUntilTheUserIdles) {
  TextEditingController c;
  WidgetTester t;
  const auto finder = find::byKey(ValueKey(std::string("field")));
  t.pumpWidget(app(field(c, {.style = {.color = Color(0xFF000000)},
                             .placeholder = "Search files",
                             .placeholderStyle = {.color = Color(0xFFFF0000)}})));
  const Rect area = t.getRect(finder);
  EXPECT_GT(redPixels(t.capture(), area), 0);
  t.enterText(finder, "abc");
  EXPECT_EQ(c.text(), "abc");
  EXPECT_EQ(redPixels(t.capture(), area), 0);

  EditFixture f;
  f.show();
  auto caret = [&] { return f.render().config().cursorVisible; };
  std::vector<bool> seen{caret()};
  for (int i = 0; i < 3; ++i) {
    f.t.pump(500ms);
    seen.push_back(caret());
  }
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
  f.t.typeText("x");  // typing shows the caret at once and restarts the blink
  f.t.pump();
  EXPECT_TRUE(caret());
  f.t.pump(499ms);
  EXPECT_TRUE(caret());
  // Left alone, the caret settles on and nothing keeps waking the loop.
  for (int i = 0; i < 25; ++i) f.t.pump(500ms);
  EXPECT_TRUE(caret());
  EXPECT_EQ(f.t.clock().pendingTimers(), 0u);
}

TEST(Editing, SelectableTextSelectsAndCopiesButTakesNoTyping) {
  WidgetTester t;
  const auto finder = find::byKey(ValueKey(std::string("sel")));
  t.pumpWidget(app(Align({.alignment = Alignment::topLeft(),
                          .child = SizedBox({.key = ValueKey(std::string("sel")), .width = 300,
                                             .child = SelectableText({.text = "hello brave world"})})})));
  RenderEditable* r = nullptr;
  std::function<void(RenderObject&)> visit = [&](RenderObject& o) {
    if (auto* e = dynamic_cast<RenderEditable*>(&o); e && !r) r = e;
    o.visitChildren(visit);
  };
  visit(t.renderObject(finder));
  ASSERT_NE(r, nullptr);
  const Offset onBrave = t.getRect(finder).topLeft() + r->caretRect(8).center();
  t.tapAt(onBrave);
  t.pump(50ms);
  t.tapAt(onBrave);
  t.pump();
  EXPECT_EQ(r->config().selection, (TextSelection{6, 11}));
  EXPECT_FALSE(r->config().cursorVisible);
  EXPECT_FALSE(t.textInputHost().visible) << "no input method for read-only text";
  t.sendKeyEvent(K::keyC, {.control = true});
  for (auto [key, mods] : {std::pair{K::keyX, KeyModifiers{.control = true}}, {K::backspace, KeyModifiers{}},
                           {K::keyV, KeyModifiers{.control = true}}})
    t.sendKeyEvent(key, mods);
  t.typeText("typed");
  t.pump();
  EXPECT_EQ(r->config().text, "hello brave world");
  auto* clip = dynamic_cast<MemoryClipboard*>(&t.dispatcher().clipboard());
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->text(), std::optional<std::string>("brave"));
}

TEST(Editing, MultilineFieldScrollsToTheCaretAndAKeyPressRelaysOutOneLine) {
  EditFixture f;
  std::string text;
  for (int i = 0; i < 50; ++i) text += "line " + std::to_string(i) + (i < 49 ? "\n" : "");
  f.controller.setText(text);
  f.show({.maxLines = 5, .minLines = 5});
  const double lh = f.render().lineHeight();
  EXPECT_NEAR(f.render().size().height, 5 * lh, 0.5);
  f.t.sendKeyEvent(K::end, {.control = true});
  f.t.pump();
  EXPECT_GT(f.render().scrollOffset().dy, 40 * lh) << "the caret at the end is scrolled into view";
  f.t.sendKeyEvent(K::home, {.control = true});
  f.t.pump();
  EXPECT_EQ(f.render().scrollOffset().dy, 0);
  f.t.sendKeyEvent(K::arrowDown);
  f.t.sendKeyEvent(K::arrowDown);
  EXPECT_EQ(f.render().hardLineBoundary(f.controller.selection().extentOffset).first, int(text.find("line 2")));
  f.t.typeText("x");
  f.t.pump();
  EXPECT_EQ(f.render().lastRelayoutLines(), 1);
  f.t.sendKeyEvent(K::enter);
  f.t.pump();
  EXPECT_EQ(f.render().lineCount(), 51);
  f.t.scrollAt(f.t.getCenter(find::byKey(ValueKey(std::string("field")))), {0, 3 * lh});
  f.t.pump();
  EXPECT_NEAR(f.render().scrollOffset().dy, 3 * lh, 0.5);
}

TEST(Editing, AKeyRedrawsOnlyItsLineAndTheCaretAndLeavesNothingStale) {
  EditFixture f;
  std::string text;
  for (int i = 0; i < 8; ++i) text += "line " + std::to_string(i) + (i < 7 ? "\n" : "");
  f.controller.setText(text);
  f.show({.maxLines = 5, .minLines = 5});
  f.controller.setSelection(TextSelection::collapsed(int(text.find("line 2")) + 6));
  f.t.pump();
  const double lh = f.render().lineHeight();
  const Rect field = f.t.getRect(find::byKey(ValueKey(std::string("field"))));
  f.t.typeText("x");
  f.t.pump();
  Rect damage = f.t.host().lastDamage();
  EXPECT_FALSE(damage.isEmpty());
  EXPECT_LT(damage.height(), 1.5 * lh) << "only the edited line and the caret";
  EXPECT_GE(damage.top, field.top + 1.5 * lh);
  f.t.pump(500ms);  // the caret blinks off
  damage = f.t.host().lastDamage();
  EXPECT_LE(damage.width(), 4) << "a blink redraws the caret alone";
  // A new line moves the lines below it; what the frames drew bit by bit must equal a
  // frame drawn whole.
  f.t.sendKeyEvent(K::enter);
  f.t.typeText("y");
  f.t.pump();
  f.t.sendKeyEvent(K::backspace);
  f.t.sendKeyEvent(K::backspace);
  f.t.pump();
  const std::vector<std::uint8_t> drawnInParts = f.t.host().encodePng();
  f.t.host().setSize({800, 600}, 1.0);
  f.t.pump();
  EXPECT_TRUE(drawnInParts == f.t.host().encodePng());
}

TEST(Editing, PasteBeyondMaxLengthKeepsOnlyWhatFits) {
  EditFixture f;
  f.show({.maxLength = 5});
  f.t.typeText("ab");
  f.t.sendKeyEvent(K::home);
  f.t.typeText("🇰🇷xyzw");  // a flag is one character
  EXPECT_EQ(f.controller.text(), "🇰🇷xyab");
  EXPECT_EQ(characterCount(f.controller.text()), 5);
}

TEST(Editing, AnEmptyPreeditWithNothingComposedLeavesTheSelectedTextAlone) {
  // Input methods report an empty preedit when they reset, also when nothing was being
  // composed; that must not act as typing over the selection.
  EditFixture f;
  f.controller.setText("keep this");
  f.show();
  f.t.sendKeyEvent(K::keyA, {.control = true});
  ASSERT_EQ(f.controller.selection(), (TextSelection{0, 9}));
  f.t.imeCompose("");
  EXPECT_EQ(f.controller.text(), "keep this");
  EXPECT_EQ(f.controller.selection(), (TextSelection{0, 9}));
  // An empty preedit still cancels a real composition.
  f.t.sendKeyEvent(K::end);
  f.t.imeCompose("ㅎ");
  f.t.imeCompose("");
  EXPECT_EQ(f.controller.text(), "keep this");
  EXPECT_FALSE(f.controller.value().isComposing());
}

TEST(Editing, UndoAfterTheAppReplacedTheTextReturnsToThatText) {
  EditFixture f;
  f.show();
  f.t.typeText("sent message");
  f.t.pump(1s);
  f.controller.setText("draft");  // the app replaced the text (say, cleared it after sending)
  f.t.pump(1s);
  f.t.typeText("!");
  EXPECT_EQ(f.controller.text(), "draft!");
  f.t.sendKeyEvent(K::keyZ, {.control = true});
  EXPECT_EQ(f.controller.text(), "draft");
  f.t.sendKeyEvent(K::keyZ, {.control = true});
  EXPECT_EQ(f.controller.text(), "draft") << "nothing before the app's text is the user's to undo";
}

TEST(Editing, AFieldTakesAGivenFocusNodeInPlaceOfItsOwnWhileFocused) {
  TextEditingController c("abc");
  FocusNode given;
  WidgetTester t;
  t.pumpWidget(app(field(c)));
  t.tap(find::byKey(ValueKey(std::string("field"))));
  t.pump();
  t.pumpWidget(app(field(c, {.focusNode = &given})));
  t.pump();
  given.requestFocus();
  t.pump();
  EXPECT_TRUE(given.hasFocus());
  t.typeText("d");
  EXPECT_EQ(c.text(), "abcd");
}

TEST(Editing, TurningReadOnlyWhileComposingKeepsTheComposedText) {
  EditFixture f;
  f.show();
  f.t.typeText("ab");
  f.t.imeCompose("한");
  f.t.pumpWidget(app(field(f.controller, {.readOnly = true})));
  EXPECT_EQ(f.controller.text(), "ab한");
  EXPECT_FALSE(f.controller.value().isComposing()) << "no composing underline left on a read-only field";
  f.t.pumpWidget(app(field(f.controller)));
  f.t.pump();
  f.t.typeText("x");
  EXPECT_EQ(f.controller.text(), "ab한x");
}

TEST(TextEditingValue, SelectionConvertsToAndFromUtf16Units) {
  TextEditingValue v{.text = "a😀b한"};
  v.selection = TextSelection::collapsed(5);  // after the emoji (4 bytes, 2 UTF-16 units)
  EXPECT_EQ(v.selectionUtf16(), (std::pair<int, int>{3, 3}));
  EXPECT_EQ(v.withSelectionUtf16(3, 5).selection, (TextSelection{5, 9}));
  EXPECT_EQ(v.withSelectionUtf16(2, 2).selection, TextSelection::collapsed(1)) << "inside a surrogate pair";
}

TEST(TextBoundaries, WordsAndCharactersFollowUnicode) {
  const std::string s = "한국어 text, 🇰🇷!";
  const auto& b = TextBoundaries::of(s);
  EXPECT_EQ(b.wordAt(3), (std::pair<int, int>{0, 9}));
  EXPECT_EQ(b.nextWordEnd(0), 9);
  EXPECT_EQ(b.previousWordStart(14), 10);
  const int flag = int(s.find("🇰"));
  EXPECT_EQ(b.nextCharacter(flag), flag + 8);
}

TEST(TextBoundaries, MalformedUtf8StaysInsideTheText) {
  for (const std::string& s : {std::string("ab\xE4"), std::string("\xF0\x9F"), std::string("a\xFF") + "b", std::string("x\x80"),
                              std::string("a\0b", 3)}) {
    const auto& b = TextBoundaries::of(s);
    const int size = int(s.size());
    for (int o = 0; o <= size; ++o) {
      EXPECT_LE(b.nextCharacter(o), size) << o;
      EXPECT_GE(b.previousCharacter(o), 0) << o;
      EXPECT_LE(b.nextWordEnd(o), size) << o;
    }
    EXPECT_LE(b.offsetAfterCharacters(100), size);
  }
  EXPECT_EQ(characterCount("ab\xE4"), 3);
  EXPECT_EQ(TextBoundaries::of("\xE4\xB8").nextCharacter(0), 1) << "a malformed byte is a character of its own";
}

}  // namespace
}  // namespace tarvik::engine

namespace tarvik::engine {
namespace {

TEST(Editing, FieldsAppearInTheSemanticsTreeAndFocusFromIt) {
  TextEditingController plain("hello"), secret("hunter2");
  WidgetTester t;
  t.pumpWidget(app(Column({.children = {SizedBox({.width = 200, .child = EditableText({.controller = &plain})}),
                                        SizedBox({.width = 200, .child = EditableText({.controller = &secret, .obscureText = true})})}})));
  SemanticsOwner& owner = t.binding().semanticsOwner();
  std::vector<SemanticsNode> fields;
  owner.tree().visit([&](const SemanticsNode& n) {
    if (n.properties.textField) fields.push_back(n);
  });
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].properties.value, std::optional<std::string>("hello"));
  EXPECT_EQ(fields[1].properties.value, std::optional<std::string>(""));
  EXPECT_EQ(fields[1].properties.obscured, std::optional<bool>(true));
  EXPECT_TRUE(owner.performAction(fields[0].id, SemanticsAction::tap));
  t.pump();
  EXPECT_TRUE(t.textInputHost().visible);
  std::optional<bool> focused;
  owner.tree().visit([&](const SemanticsNode& n) {
    if (n.id == fields[0].id) focused = n.properties.focused;
  });
  EXPECT_EQ(focused, std::optional<bool>(true));
}

}  // namespace
}  // namespace tarvik::engine

namespace tarvik::engine {
namespace {

TEST(Editing, TypingInAFieldBelowTheViewportScrollsItsCaretIntoView) {
  ScrollController controller;
  FocusNode node;
  TextEditingController text;
  WidgetTester t{Size{400, 300}};
  t.pumpWidget(app(SingleChildScrollView({.controller = &controller,
                                          .child = Column({.children = {SizedBox({.height = 500}),
                                                                        SizedBox({.width = 200, .child = EditableText({.controller = &text, .focusNode = &node})}),
                                                                        SizedBox({.height = 500})}})})));
  node.requestFocus();
  t.pump();
  t.typeText("a");
  t.pump();
  t.pump();
  // The caret line (500 + a line) plus 20 of room ends at the viewport's end.
  EXPECT_GT(controller.offset(), 200);
  EXPECT_LT(controller.offset(), 260);
}

}  // namespace
}  // namespace tarvik::engine
