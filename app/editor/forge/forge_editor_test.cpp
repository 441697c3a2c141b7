#include "app/editor/forge/forge_editor.hpp"

#include "app/editor/forge/tarvik_forge_surface.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/builders.hpp"
#include "engine/widgets/flex.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/layout_boxes.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik {
namespace {

using namespace std::chrono_literals;

const EditorChromeColors kForgeEditorTestChrome{.primary = engine::Color(0xFF4C8DFF),
                                                .secondary = engine::Color(0xFF9AA4B2),
                                                .onSurfaceVariant = engine::Color(0xFF8B949E),
                                                .surfaceContainer = engine::Color(0xFF1C2128),
                                                .outline = engine::Color(0xFF30363D)};

struct FocusedEditor {
  explicit FocusedEditor(std::string_view text, engine::Size size = {400, 210}) : controller(text), tester(size) {
    const TarvikSyntaxScheme& scheme = TarvikSyntaxScheme::dark();
    tester.pumpWidget(ForgeEditor({.controller = &controller,
                                   .scrollController = &scroll,
                                   .focusNode = &node,
                                   .look = forgeLookOf(TarvikEditorTheme::toEditorStyle(kForgeEditorTestChrome, {}, scheme), scheme)}));
    node.requestFocus();
    tester.pump();
    box = ForgeEditor::renderBelow(tester.element(engine::find::byType<ForgeEditor>()));
  }
  /// The global point of a code-point offset's caret, a little inside the line.
  engine::Offset pointAt(int offset) const {
    const engine::Rect r = box->caretRect(offset);
    return box->localToGlobal({r.left + 1, r.top + r.height() / 2});
  }
  std::string selected() const { return controller.selectedText(); }

  ForgeController controller;
  ForgeScrollController scroll;
  engine::FocusNode node{"input"};
  engine::WidgetTester tester;
  RenderForgeEditor* box = nullptr;
};

std::string numbered(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? "\n" : "") + std::string("line ") + std::to_string(i + 1);
  return text;
}

TEST(ForgeEditor, CaretBlinksHoldsOnWhileTypingAndSettlesWhenIdle) {
  FocusedEditor f(numbered(20));
  ASSERT_NE(f.box, nullptr);
  std::vector<bool> seen{f.box->caretVisible()};
  for (int i = 0; i < 3; ++i) {
    f.tester.pump(500ms);
    seen.push_back(f.box->caretVisible());
  }
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
  // A blink redraws the caret alone, not the lines around it.
  EXPECT_LE(f.tester.host().lastDamage().width(), 4);
  EXPECT_EQ(f.box->lastRecordedLines(), 0);

  f.tester.typeText("x");  // on at once, and the half period starts again
  f.tester.pump();
  EXPECT_TRUE(f.box->caretVisible());
  f.tester.pump(499ms);
  EXPECT_TRUE(f.box->caretVisible());
  f.tester.pump(2ms);
  EXPECT_FALSE(f.box->caretVisible());

  // Left alone the caret settles on, and nothing keeps waking the loop or drawing.
  for (int i = 0; i < 25; ++i) f.tester.pump(500ms);
  EXPECT_TRUE(f.box->caretVisible());
  EXPECT_EQ(f.tester.clock().pendingTimers(), 0u);
  EXPECT_FALSE(f.tester.binding().scheduler().hasScheduledFrame());

  // Without the keyboard (the window or the control lost it) there is no caret.
  f.tester.dispatcher().handleWindowFocus(false);
  f.tester.pump();
  EXPECT_FALSE(f.box->caretVisible());
  f.tester.dispatcher().handleWindowFocus(true);
  f.tester.pump();
  EXPECT_TRUE(f.box->caretVisible());
  f.node.unfocus();
  f.tester.pump(600ms);
  EXPECT_FALSE(f.box->caretVisible());
  EXPECT_EQ(f.tester.clock().pendingTimers(), 0u);
}

// The app's keys (Space activates, Tab moves the focus) sit above the editor: a key that
// types stays the editor's.
TEST(ForgeEditor, AKeyThatTypesIsNotTakenByTheShortcutsAbove) {
  using K = engine::LogicalKeyboardKey;
  ForgeController controller("ab");
  ForgeScrollController scroll;
  engine::FocusNode node{"input"};
  engine::WidgetTester tester({400, 210});
  int activated = 0;
  const TarvikSyntaxScheme& scheme = TarvikSyntaxScheme::dark();
  tester.pumpWidget(engine::DefaultShortcutsAndActions(
      {.child = engine::Actions(
           {.actions = {engine::makeAction<engine::ActivateIntent>([&](const engine::ActivateIntent&) { ++activated; })},
            .child = ForgeEditor(
                {.controller = &controller,
                 .scrollController = &scroll,
                 .focusNode = &node,
                 .look = forgeLookOf(TarvikEditorTheme::toEditorStyle(kForgeEditorTestChrome, {}, scheme), scheme)})})}));
  node.requestFocus();
  tester.pump();
  controller.moveCaret(ForgeMove::documentEnd, false);
  EXPECT_FALSE(tester.sendKeyEvent(K::space, {}, " "));
  tester.typeText(" ");
  EXPECT_FALSE(tester.sendKeyEvent(K::character(U'c'), {}, "c"));
  tester.typeText("c");
  tester.pump();
  EXPECT_EQ(controller.fullText(), "ab c");
  EXPECT_EQ(activated, 0);
  EXPECT_TRUE(node.hasFocus());
}

TEST(ForgeEditor, TabTypesAndCtrlTabOrEscapeThenTabLeaveTheEditor) {
  using K = engine::LogicalKeyboardKey;
  ForgeController controller("ab");
  ForgeScrollController scroll;
  engine::FocusNode before{"before"}, node{"input"}, after{"after"};
  engine::WidgetTester tester({400, 210});
  const TarvikSyntaxScheme& scheme = TarvikSyntaxScheme::dark();
  const auto stop = [](engine::FocusNode& n) {
    return engine::Focus({.focusNode = &n, .child = engine::SizedBox({.width = 20, .height = 20})});
  };
  tester.pumpWidget(engine::DefaultShortcutsAndActions(
      {.child = engine::Column(
           {.children = {stop(before),
                         engine::SizedBox(
                             {.height = 150,
                              .child = ForgeEditor({.controller = &controller,
                                                    .scrollController = &scroll,
                                                    .focusNode = &node,
                                                    .look = forgeLookOf(TarvikEditorTheme::toEditorStyle(
                                                                            kForgeEditorTestChrome, {}, scheme),
                                                                        scheme)})}),
                         stop(after)}})}));
  const auto inEditor = [&] {
    node.requestFocus();
    tester.pump();
    ASSERT_TRUE(node.hasFocus());
  };
  inEditor();
  controller.moveCaret(ForgeMove::documentEnd, false);
  tester.sendKeyEvent(K::tab);
  tester.pump();
  EXPECT_EQ(controller.fullText(), "ab  ");
  EXPECT_TRUE(node.hasFocus()) << "Tab alone types";

  tester.sendKeyEvent(K::tab, {.control = true});
  tester.pump();
  EXPECT_TRUE(after.hasFocus());
  inEditor();
  tester.sendKeyEvent(K::tab, {.shift = true, .control = true});
  tester.pump();
  EXPECT_TRUE(before.hasFocus());

  // Escape, then Tab or Shift+Tab; a key between them keeps Tab typing.
  inEditor();
  tester.sendKeyEvent(K::escape);
  tester.sendKeyEvent(K::tab);
  tester.pump();
  EXPECT_TRUE(after.hasFocus());
  inEditor();
  tester.sendKeyEvent(K::escape);
  tester.sendKeyDown(K::shiftLeft, {.shift = true});
  tester.sendKeyEvent(K::tab, {.shift = true});
  tester.sendKeyUp(K::shiftLeft);
  tester.pump();
  EXPECT_TRUE(before.hasFocus());
  inEditor();
  tester.sendKeyEvent(K::escape);
  tester.sendKeyEvent(K::arrowLeft);
  tester.sendKeyEvent(K::tab);
  tester.pump();
  EXPECT_TRUE(node.hasFocus());
  EXPECT_EQ(controller.fullText(), "ab    ");
}

TEST(ForgeEditor, AScreenReaderReadsAndEditsTheWholeTextAndItsSelection) {
  ForgeController controller("héllo\nworld");
  ForgeScrollController scroll;
  engine::FocusNode node{"input"};
  engine::WidgetTester tester({400, 210});
  const TarvikSyntaxScheme& scheme = TarvikSyntaxScheme::dark();
  engine::ValueNotifier<bool> reader{false};
  tester.pumpWidget(engine::ListenableBuilder(
      {.listenable = &reader, .builder = [&](engine::BuildContext& context, const engine::WidgetRef&) {
         engine::MediaQueryData media = engine::MediaQuery::of(context);
         media.supportsAnnounce = reader.value();
         return engine::WidgetRef(engine::MediaQuery(
             {.data = media,
              .child = ForgeEditor({.controller = &controller,
                                    .scrollController = &scroll,
                                    .focusNode = &node,
                                    .look = forgeLookOf(TarvikEditorTheme::toEditorStyle(kForgeEditorTestChrome, {}, scheme),
                                                        scheme)})}));
       }}));
  node.requestFocus();
  tester.pump();
  const auto described = [&]() -> engine::SemanticsNode {
    engine::SemanticsNode found;
    tester.binding().semanticsOwner().tree().visit([&](const engine::SemanticsNode& n) {
      if (n.properties.label == "코드 편집기") found = n;
    });
    return found;
  };
  // Nobody listens: the node is there, without the document.
  engine::SemanticsNode n = described();
  EXPECT_EQ(n.properties.role, engine::SemanticsRole::textField);
  EXPECT_EQ(n.properties.multiline, true);
  EXPECT_EQ(n.properties.focused, true);
  EXPECT_FALSE(n.properties.value);

  reader.setValue(true);
  tester.pump();
  controller.setSelection({1, 3});
  tester.pump();
  n = described();
  EXPECT_EQ(n.properties.value, "héllo\nworld");
  // Bytes: "é" takes two.
  EXPECT_EQ(n.properties.textSelection, (engine::SemanticsTextSelection{1, 4}));
  // Typing is seen at once.
  controller.setSelection({5, 5});
  tester.typeText("!");
  tester.pump();
  EXPECT_EQ(described().properties.value, "héllo!\nworld");

  // A reader's edit replaces the text and places the caret (bytes again).
  ASSERT_TRUE(tester.binding().semanticsOwner().editText(n.id, {"héllo\nthere", {7, 7}}));
  tester.pump();
  EXPECT_EQ(controller.fullText(), "héllo\nthere");
  EXPECT_EQ(controller.selection(), (ForgeSelection{6, 6}));
}

TEST(ForgeEditor, ClicksInARowSelectCaretWordAndLine) {
  const std::string text = "  final value_1 = compute(42);\nnext line\nlast";
  const int inWord = 11;        // inside "value_1"
  const int onLastLine = 43;    // inside "last"
  struct Case {
    int clicks;
    int at;
    std::chrono::milliseconds gap;
    std::string selected;
  };
  for (const Case& c : {Case{1, inWord, 50ms, ""},
                        Case{2, inWord, 50ms, "value_1"},
                        Case{2, 26, 50ms, "42"},
                        Case{2, 16, 50ms, "="},
                        Case{2, 1, 50ms, "  "},
                        Case{3, inWord, 50ms, "  final value_1 = compute(42);\n"},
                        Case{3, onLastLine, 50ms, "last"},
                        Case{4, inWord, 50ms, ""},            // a fourth click starts over
                        Case{2, inWord, 400ms, ""}}) {        // too slow for a double click
    FocusedEditor f(text);
    for (int i = 0; i < c.clicks; ++i) {
      if (i > 0) f.tester.pump(c.gap);
      f.tester.tapAt(f.pointAt(c.at));
    }
    f.tester.pump();
    EXPECT_EQ(f.selected(), c.selected) << c.clicks << " clicks at " << c.at << " " << c.gap.count() << "ms apart";
    if (c.selected.empty()) {
      EXPECT_TRUE(f.controller.selection().isCollapsed());
    }
  }
}

TEST(ForgeEditor, DraggingAfterADoubleClickGrowsTheSelectionByWords) {
  FocusedEditor f("alpha beta gamma delta");
  f.tester.tapAt(f.pointAt(8));  // in "beta"
  f.tester.pump(50ms);
  engine::TestGesture g = f.tester.startGesture(f.pointAt(8));
  g.moveTo(f.pointAt(13));  // into "gamma"
  f.tester.pump();
  EXPECT_EQ(f.selected(), "beta gamma");
  g.moveTo(f.pointAt(2));  // back into "alpha": the word first picked stays selected
  f.tester.pump();
  EXPECT_EQ(f.selected(), "alpha beta");
  EXPECT_EQ(f.controller.selection().extent, 0);
  g.up();
}

TEST(ForgeEditor, ScrollbarFollowsTheViewAndItsThumbDragsIt) {
  FocusedEditor f(numbered(1'000), {400, 210});
  f.tester.pump();
  const engine::Rect box = f.tester.getRect(engine::find::byType<ForgeEditor>());
  // The thumb sits at the top of the right edge; dragging it halfway down the track
  // scrolls about half the document.
  const engine::Offset thumb{box.right - 6, box.top + 6};
  const double maxExtent = f.scroll.maxExtent();
  ASSERT_GT(maxExtent, 0);
  engine::TestGesture g = f.tester.startGesture(thumb);
  g.moveBy({0, box.height() / 2});
  g.up();
  f.tester.pump();
  EXPECT_NEAR(f.scroll.offset() / maxExtent, 0.5, 0.1);
  EXPECT_EQ(f.controller.selection(), (ForgeSelection{0, 0})) << "a press on the bar leaves the caret alone";

  // Scrolling the view moves the thumb: a press where the thumb now is drags again.
  f.scroll.jumpTo(maxExtent);
  f.tester.pump();
  engine::TestGesture back = f.tester.startGesture({box.right - 6, box.bottom - 6});
  back.moveBy({0, -box.height()});
  back.up();
  f.tester.pump();
  EXPECT_EQ(f.scroll.offset(), 0);
}

TEST(ForgeEditor, ALineWiderThanTheViewGetsAHorizontalBar) {
  FocusedEditor f("short\n" + std::string(2'000, 'w') + "\nend", {400, 210});
  const engine::Rect box = f.tester.getRect(engine::find::byType<ForgeEditor>());
  ASSERT_GT(f.scroll.maxHorizontalExtent(), 0);
  EXPECT_EQ(f.scroll.maxExtent(), 0) << "three lines need no vertical bar";
  engine::TestGesture g = f.tester.startGesture({box.left + 8, box.bottom - 6});  // on the thumb
  g.moveBy({box.width(), 0});
  g.up();
  f.tester.pump();
  EXPECT_EQ(f.scroll.horizontalOffset(), f.scroll.maxHorizontalExtent());
  EXPECT_EQ(f.controller.selection(), (ForgeSelection{0, 0})) << "a press on the bar leaves the caret alone";
}

// The thumb a third of the way down, a word picked by a double click and the caret after
// a line picked by a triple click further down.
TEST(ForgeEditorGoldens, ScrollbarWordSelectionAndCaret) {
  std::string text;
  for (int i = 0; i < 90; ++i) {
    text += (i ? "\n" : "") + std::string(i % 3 ? "  final total_" : "void step") + std::to_string(i) + " = add(" +
            std::to_string(i * 7) + ");";
  }
  FocusedEditor f(text, {420, 260});
  f.scroll.jumpTo(30 * f.box->lineHeight());
  f.tester.pump();
  const ForgeText& t = f.controller.text();
  f.tester.tapAt(f.pointAt(t.offsetOf({32, 10})));
  f.tester.pump(50ms);
  f.tester.tapAt(f.pointAt(t.offsetOf({32, 10})));
  f.tester.pump(1s);  // the caret shows; the selection stays
  EXPECT_EQ(f.selected(), "total_32");
  const auto word = f.tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/forge_editor_word_dark_x1.png");
  EXPECT_TRUE(word.matches) << word.message;
  for (int i = 0; i < 3; ++i) {
    f.tester.pump(50ms);
    f.tester.tapAt(f.pointAt(t.offsetOf({36, 4})));
  }
  f.tester.pump(1s);
  EXPECT_EQ(f.selected(), t.line(36) + "\n");
  const auto line = f.tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/forge_editor_line_dark_x1.png");
  EXPECT_TRUE(line.matches) << line.message;
}

}  // namespace
}  // namespace tarvik
