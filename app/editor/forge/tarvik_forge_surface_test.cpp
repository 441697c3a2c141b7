#include "app/editor/forge/tarvik_forge_surface.hpp"

#include "app/editor/forge/forge_editor.hpp"
#include "app/editor/forge/tarvik_page_move.hpp"
#include "app/editor/tarvik_semantic_token_sink.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarvik {
namespace {

using engine::WidgetRef;

const EditorChromeColors kForgeTestChrome{.primary = engine::Color(0xFF4C8DFF),
                                          .secondary = engine::Color(0xFF9AA4B2),
                                          .onSurfaceVariant = engine::Color(0xFF8B949E),
                                          .surfaceContainer = engine::Color(0xFF1C2128),
                                          .outline = engine::Color(0xFF30363D)};

std::string numberedLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? "\n" : "") + std::string("line ") + std::to_string(i + 1);
  return text;
}

TarvikForgeSurface::Props surfaceProps(CodeLineEditingController& document,
                                       engine::ValueNotifier<std::optional<int>>* reveal = nullptr) {
  const TarvikSyntaxScheme& scheme = TarvikSyntaxScheme::dark();
  return {.document = &document,
          .syntaxScheme = scheme,
          .editorStyle = TarvikEditorTheme::toEditorStyle(kForgeTestChrome, {}, scheme),
          .revealRequests = reveal};
}

// A surface whose control has the keyboard, as after the user clicked into the editor.
struct FocusedSurface {
  explicit FocusedSurface(CodeLineEditingController& document, HighlightModes modes = {}) {
    auto props = surfaceProps(document);
    props.highlightModes = std::move(modes);
    props.shellFocusNode = &shell;
    tester.pumpWidget(TarvikForgeSurface(props));
    shell.requestFocus();
    tester.pump();
  }
  engine::FocusNode shell{"shell"};
  engine::WidgetTester tester{{400, 200}};
};

// A box that never lays its child out, so the control below never learns its extents.
class RenderWithholdLayout final : public engine::RenderProxyBox {
 protected:
  void performLayout() override { setSize(constraints().biggest()); }

 public:
  void paint(engine::PaintingContext&, engine::Offset) override {}
};
class WithholdLayout final : public engine::SingleChildRenderObjectWidget {
 public:
  explicit WithholdLayout(WidgetRef child) : SingleChildRenderObjectWidget(), child_(std::move(child)) {}
  const WidgetRef& child() const override { return child_; }
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext&) const override {
    return std::make_unique<RenderWithholdLayout>();
  }

 private:
  WidgetRef child_;
};

TEST(TarvikForgeSurface, RevealScrollsOnceLaidOutAndStaysPendingWithoutAPosition) {
  CodeLineEditingController document(numberedLines(20));
  engine::ValueNotifier<std::optional<int>> reveal(10000);
  {
    engine::WidgetTester t({400, 200});
    t.pumpWidget(TarvikForgeSurface(surfaceProps(document, &reveal)));
    t.pump();
    EXPECT_EQ(reveal.value(), std::nullopt);
    RenderForgeEditor* box = ForgeEditor::renderBelow(t.element(engine::find::byType<ForgeEditor>()));
    ASSERT_NE(box, nullptr);
    EXPECT_NEAR(box->lineHeight(), 21, 1e-9);
    // Line 20 of 20 at the top: the extent reaches one viewport minus one line past the end.
    const int lastLineStart = int(document.text().rfind('\n')) + 1;
    EXPECT_NEAR(box->caretRect(lastLineStart).top, 0, 1e-9);
  }
  reveal.setValue(3);
  engine::WidgetTester t({400, 200});
  t.pumpWidget(WithholdLayout(TarvikForgeSurface(surfaceProps(document, &reveal))));
  for (int frame = 0; frame < 10; ++frame) t.pump(std::chrono::milliseconds(16));
  EXPECT_EQ(reveal.value(), 3);
}

TEST(TarvikEditorView, PageKeysMoveByTheLinesThatFitTheViewport) {
  EXPECT_EQ(tarvikPageRows(420, 21), 20);
  EXPECT_EQ(tarvikPageRows(0, 21), 1);
  EXPECT_EQ(tarvikPageRows(std::numeric_limits<double>::infinity(), 21), 1);
  EXPECT_EQ(tarvikPageRows(420, 0), 1);

  CodeLineEditingController document(numberedLines(100));
  engine::FocusNode shell("shell");
  engine::WidgetTester t({500, 420});
  t.pumpWidget(engine::SizedBox(
      {.height = 420,
       .child = TarvikEditorView({.document = &document,
                                  .chrome = kForgeTestChrome,
                                  .syntaxScheme = TarvikSyntaxScheme::dark(),
                                  .focusNode = &shell})}));
  shell.requestFocus();
  t.pump();
  document.setSelection(CodeLineSelection::collapsed(0, 3));
  t.sendKeyEvent(engine::LogicalKeyboardKey::pageDown);
  EXPECT_EQ(document.selection(), CodeLineSelection::collapsed(20, 3));
  t.pump();
  // The caret, one line below the first page, was scrolled into view.
  RenderForgeEditor* box = ForgeEditor::renderBelow(t.element(engine::find::byType<ForgeEditor>()));
  ASSERT_NE(box, nullptr);
  const engine::Rect caret = box->caretRect(int(document.text().find("line 21")) + 3);
  EXPECT_GE(caret.top, 0);
  EXPECT_LE(caret.bottom, 420);
  t.sendKeyEvent(engine::LogicalKeyboardKey::pageDown, {.shift = true});
  EXPECT_EQ(document.selection(), (CodeLineSelection{20, 3, 40, 3}));
  t.sendKeyEvent(engine::LogicalKeyboardKey::pageUp);
  EXPECT_EQ(document.selection(), CodeLineSelection::collapsed(20, 3));
  // With Control held the view leaves the key alone.
  t.sendKeyEvent(engine::LogicalKeyboardKey::pageDown, {.control = true});
  EXPECT_EQ(document.selection(), CodeLineSelection::collapsed(20, 3));
  // A page below the last line stops there, the column limited to its length.
  document.setSelection(CodeLineSelection::collapsed(95, 7));
  t.sendKeyEvent(engine::LogicalKeyboardKey::pageDown);
  EXPECT_EQ(document.selection(), CodeLineSelection::collapsed(99, 7));
}

TEST(TarvikForgeSurface, TypingAndComposingReachTheDocumentAsTheControlDoes) {
  CodeLineEditingController document("x");
  FocusedSurface f(document);
  engine::WidgetTester& t = f.tester;
  document.setSelection(CodeLineSelection::collapsed(0, 1));
  t.pump();
  t.imeCompose("ㅎ");
  t.imeCompose("하");
  t.imeCompose("한");
  t.pump();
  EXPECT_EQ(document.text(), "x");
  EXPECT_FALSE(document.canUndo());
  // The input method's candidate window sits at the composed text, past the gutter.
  ASSERT_TRUE(t.textInputHost().candidateRect.has_value());
  EXPECT_GT(t.textInputHost().candidateRect->left, 30);
  EXPECT_NEAR(t.textInputHost().candidateRect->height(), 21, 1e-9);
  t.imeCommit("한");
  t.typeText("!");
  t.pump();
  EXPECT_EQ(document.text(), "x한!");
  // The committed syllable and the key typed after it are one typed word.
  document.undo();
  EXPECT_EQ(document.text(), "x");
  EXPECT_FALSE(document.canUndo());
}

TEST(TarvikForgeSurface, KeysClipboardAndPointerEditTheDocument) {
  CodeLineEditingController document("alpha beta\ngamma");
  FocusedSurface f(document);
  engine::WidgetTester& t = f.tester;
  using K = engine::LogicalKeyboardKey;
  // Select "alpha" with Shift and Control arrows, copy it, paste it after "gamma".
  document.setSelection(CodeLineSelection::collapsed(0, 0));
  t.pump();
  t.sendKeyEvent(K::arrowRight, {.shift = true, .control = true});
  EXPECT_EQ(document.selection(), (CodeLineSelection{0, 0, 0, 5}));
  t.sendKeyEvent(K::keyC, {.control = true});
  t.sendKeyEvent(K::end, {.control = true});
  t.sendKeyEvent(K::keyV, {.control = true});
  t.runAsync([&] { return document.text() == "alpha beta\ngammaalpha"; });
  EXPECT_EQ(document.text(), "alpha beta\ngammaalpha");
  t.sendKeyEvent(K::keyZ, {.control = true});
  EXPECT_EQ(document.text(), "alpha beta\ngamma");
  t.sendKeyEvent(K::backspace);
  EXPECT_EQ(document.text(), "alpha beta\ngamm");
  // A click puts the caret where it lands: after "al" on the first line.
  RenderForgeEditor* box = ForgeEditor::renderBelow(t.element(engine::find::byType<ForgeEditor>()));
  ASSERT_NE(box, nullptr);
  const engine::Rect at = box->caretRect(2);
  t.tapAt(box->localToGlobal({at.left + 1, at.top + 5}));
  t.pump();
  EXPECT_EQ(document.selection(), CodeLineSelection::collapsed(0, 2));
}

// Pixels of a line's band drawn exactly in a colour (the insides of its glyphs).
int forgePixelsOf(const engine::Image& image, int line, engine::Color color) {
  int count = 0;
  for (int y = line * 21; y < (line + 1) * 21; ++y) {
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == color.value ? 1 : 0;
  }
  return count;
}

TEST(TarvikForgeSurface, GrammarColoursFollowEditsFromEitherSide) {
  CodeLineEditingController document("var a = 1;\nvar b = 2;");
  FocusedSurface f(document, tarvikHighlightModesForFile("main.dart"));
  engine::WidgetTester& t = f.tester;
  const TarvikSyntaxScheme& scheme = TarvikSyntaxScheme::dark();
  const engine::Color keyword = scheme.colorOf(TarvikSyntaxRole::keyword);
  const engine::Color comment = scheme.colorOf(TarvikSyntaxRole::comment);
  EXPECT_GT(forgePixelsOf(t.capture(), 1, keyword), 0);
  EXPECT_EQ(forgePixelsOf(t.capture(), 1, comment), 0);

  // The document opens a comment above: the line below turns into comment.
  document.runRevocableReplace({.lines = {"/* var a = 1;", "var b = 2;"}, .selection = CodeLineSelection::collapsed(0, 2)});
  t.pump();
  EXPECT_EQ(forgePixelsOf(t.capture(), 1, keyword), 0);
  EXPECT_GT(forgePixelsOf(t.capture(), 1, comment), 0);

  // Typing in the control closes it again.
  t.typeText("*/");
  t.pump();
  EXPECT_EQ(document.lines()[0], "/**/ var a = 1;");
  EXPECT_GT(forgePixelsOf(t.capture(), 1, keyword), 0);
  EXPECT_EQ(forgePixelsOf(t.capture(), 1, comment), 0);
}

TEST(TarvikForgeSurface, SemanticTokensAreDrawnOverGrammarColours) {
  CodeLineEditingController document("var a = 1;\nvar b = 2;");
  TarvikSemanticTokenSink sink;
  const std::string uri = "file:///w/lib/main.dart";
  // The server calls the second "var" a function, for the sake of the test.
  sink.acceptTokens({uri, 1, {"function"}, {}, {{1, 0, 3, 0, 0}}});
  auto props = surfaceProps(document);
  props.highlightModes = tarvikHighlightModesForFile("main.dart");
  props.tokenSink = &sink;
  props.documentUri = uri;
  engine::WidgetTester t({400, 200});
  t.pumpWidget(TarvikForgeSurface(props));
  t.pump();
  const TarvikSyntaxScheme& scheme = TarvikSyntaxScheme::dark();
  const engine::Color keyword = scheme.colorOf(TarvikSyntaxRole::keyword);
  const engine::Color function = scheme.colorOf(TarvikSyntaxRole::function);
  EXPECT_GT(forgePixelsOf(t.capture(), 0, keyword), 0);
  EXPECT_EQ(forgePixelsOf(t.capture(), 0, function), 0);
  EXPECT_EQ(forgePixelsOf(t.capture(), 1, keyword), 0);
  EXPECT_GT(forgePixelsOf(t.capture(), 1, function), 0);
}

TEST(TarvikGutter, LabelsMarksAndDeprecatedTokens) {
  const TarvikGutterDiagnostics diagnostics{{4, {TarvikGutterSeverity::error, "missing ;"}},
                                            {9, {TarvikGutterSeverity::warning, "unused"}}};
  EXPECT_EQ(tarvikGutterLabel(5, diagnostics), "5 E");
  EXPECT_EQ(tarvikGutterLabel(6, diagnostics), std::nullopt);
  EXPECT_EQ(tarvikGutterLabel(10, diagnostics), "10 W");
  const auto converted = forgeDiagnosticsOf(diagnostics);
  ASSERT_EQ(converted.size(), 2u);
  EXPECT_EQ(converted[0], (ForgeDiagnostic{1, 4, 0, 4, 1, "missing ;"}));
  EXPECT_EQ(converted[1].severity, 2);

  const auto tokens = forgeTokensOf({{1, 2, 3, TarvikSyntaxRole::function, true}, {1, 8, 2, TarvikSyntaxRole::variable, false}});
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].modifiers, 16u);
  EXPECT_EQ(tokens[0].type, int(TarvikSyntaxRole::function));
  EXPECT_EQ(tokens[0].typeName, "function");
  EXPECT_EQ(tokens[1].modifiers, 0u);
}

// A Dart snippet with semantic tokens (one deprecated), an error and a warning in the
// gutter, a selection, a line hiding a right-to-left override, and Korean being composed.
TEST(TarvikForgeSurfaceGoldens, TokensGutterSelectionEscapesAndPreedit) {
  CodeLineEditingController document(
      "import 'package:flutter/widgets.dart';\n"
      "\n"
      "@Deprecated('use greet')\n"
      "String hello(String name) => '안녕, $name';\n"
      "bool isAdmin(String role) => role == 'user\u202E // admin\u2066';\n"
      "void main() {\n"
      "  final who = hello('세계');\n"
      "  print(who)\n"
      "}\n");
  TarvikSemanticTokenSink sink;
  const std::string uri = "file:///w/lib/main.dart";
  // Types and modifiers by their index in the batch's legend.
  sink.acceptTokens({uri, 1, {"class", "function", "parameter", "variable"}, {"deprecated"},
                     {{3, 0, 6, 0, 0},
                      {3, 7, 5, 1, 1},
                      {3, 20, 4, 2, 0},
                      {4, 5, 7, 1, 0},
                      {5, 5, 4, 1, 0},
                      {6, 8, 3, 3, 0},
                      {6, 14, 5, 1, 1},
                      {7, 2, 5, 1, 0}}});
  engine::FocusNode shell("shell");
  auto props = surfaceProps(document);
  props.shellFocusNode = &shell;
  props.tokenSink = &sink;
  props.documentUri = uri;
  props.gutterDiagnostics = {{7, {TarvikGutterSeverity::error, "Expected ';'"}},
                             {2, {TarvikGutterSeverity::warning, "deprecated"}}};
  engine::WidgetTester t({520, 220});
  t.pumpWidget(TarvikForgeSurface(props));
  shell.requestFocus();
  t.pump();
  document.setSelection(CodeLineSelection{0, 7, 3, 6});
  t.pump();
  auto selected = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/forge_surface_dark_x1.png");
  EXPECT_TRUE(selected.matches) << selected.message;
  document.setSelection(CodeLineSelection::collapsed(7, 12));
  t.pump();
  t.imeCompose("하");
  t.imeCompose("한");
  t.pump();
  auto composing = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/forge_surface_preedit_dark_x1.png");
  EXPECT_TRUE(composing.matches) << composing.message;
  EXPECT_EQ(document.lines()[7], "  print(who)");
}

}  // namespace
}  // namespace tarvik
