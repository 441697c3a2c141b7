#include "app/editor/forge/forge_document_mirror.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

struct Mirrored {
  explicit Mirrored(std::string_view text) : document(text) { control.setUndoController(&history); }
  CodeLineEditingController document;
  ForgeController control;
  ForgeDocumentHistory history{document};
  ForgeDocumentMirror mirror{document, control};
};

TEST(ForgeDocumentMirror, CaretAfterAnEmojiRoundTrips) {
  Mirrored m("x = '\U0001F600';\nnext");
  // The document counts code points: the caret after the emoji is column 6.
  m.document.setSelection(CodeLineSelection::collapsed(0, 6));
  const ForgePosition caret = m.control.caret();
  EXPECT_EQ(caret, (ForgePosition{0, 6}));
  EXPECT_EQ(m.control.text().utf16ColumnOf(caret.line, caret.column), 7);
  m.control.moveCaret(ForgeMove::left, false);
  EXPECT_EQ(m.document.selection(), CodeLineSelection::collapsed(0, 5));
  EXPECT_EQ(m.control.text().utf16ColumnOf(0, m.control.caret().column), 5);
  m.control.moveCaret(ForgeMove::right, false);
  EXPECT_EQ(m.document.selection(), CodeLineSelection::collapsed(0, 6));
}

TEST(ForgeDocumentMirror, EachControlEditIsOneDocumentStepAndUndoIsShared) {
  Mirrored m("a\nb\nc");
  EXPECT_FALSE(m.control.undo());
  m.control.setSelection({m.control.text().offsetOf({1, 1}), m.control.text().offsetOf({1, 1})});
  m.control.insertText("x");
  m.control.newline();
  EXPECT_EQ(m.document.text(), "a\nbx\n\nc");
  EXPECT_EQ(m.document.selection(), CodeLineSelection::collapsed(2, 0));
  ASSERT_TRUE(m.control.canUndo());
  EXPECT_TRUE(m.control.undo());
  EXPECT_EQ(m.document.text(), "a\nbx\nc");
  EXPECT_EQ(m.control.fullText(), "a\nbx\nc");
  m.document.undo();
  EXPECT_EQ(m.control.fullText(), "a\nb\nc");
  EXPECT_FALSE(m.control.canUndo());
  EXPECT_FALSE(m.control.undo());
  EXPECT_TRUE(m.control.redo());
  EXPECT_EQ(m.control.fullText(), "a\nbx\nc");
}

TEST(ForgeDocumentMirror, TypedWordsAreOneUndoStepEach) {
  Mirrored m("");
  for (const char* key : {"i", "f", " ", "o", "k"}) m.control.insertText(key);
  EXPECT_EQ(m.document.text(), "if ok");
  EXPECT_TRUE(m.control.undo());
  EXPECT_EQ(m.control.fullText(), "if ");
  EXPECT_TRUE(m.control.undo());
  EXPECT_EQ(m.control.fullText(), "");
  EXPECT_FALSE(m.control.canUndo());
  EXPECT_TRUE(m.control.redo());
  EXPECT_EQ(m.control.fullText(), "if ");
}

TEST(ForgeDocumentMirror, OnlyChangedLinesMoveEitherWay) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\n";
  Mirrored m(text);
  // A document edit of one line replaces that line of the control alone.
  CodeLineEditingValue v = m.document.value();
  v.lines[50] = "changed";
  v.lines.insert(v.lines.begin() + 51, "added");
  const int version = m.control.editVersion();
  m.document.setValue(v);
  EXPECT_EQ(m.control.editVersion(), version + 1);
  EXPECT_EQ(m.control.fullText(), m.document.text());
  // Control edits spanning lines splice the right range back.
  m.control.setSelection({m.control.text().offsetOf({10, 2}), m.control.text().offsetOf({12, 4})});
  m.control.insertText("Z");
  m.control.setSelection({m.control.text().offsetOf({90, 0}), m.control.text().offsetOf({90, 0})});
  m.control.insertText("\n\n");
  EXPECT_EQ(m.document.text(), m.control.fullText());
  EXPECT_EQ(m.document.lines()[10], "liZ 12");
}

// Korean entry: the input method shows ㅎ, 하, 한 while composing, then commits 한.
TEST(ForgeDocumentMirror, PreeditNeverReachesTheDocumentAndTheCommitIsOneStep) {
  Mirrored m("x");
  m.control.setSelection({1, 1});
  int documentChanges = 0;
  auto sub = m.document.addListener([&] { ++documentChanges; });
  for (const char* preedit : {"ㅎ", "하", "한"}) {
    m.control.updateComposing(preedit, 1);
    EXPECT_EQ(m.document.text(), "x");
    EXPECT_EQ(m.control.fullText(), "x");
    EXPECT_EQ(m.control.preedit(), preedit);
  }
  EXPECT_EQ(documentChanges, 0);
  m.control.commitText("한");
  EXPECT_FALSE(m.control.isComposing());
  EXPECT_EQ(m.document.text(), "x한");
  EXPECT_EQ(m.document.selection(), CodeLineSelection::collapsed(0, 2));
  EXPECT_EQ(documentChanges, 1);
  EXPECT_TRUE(m.control.undo());
  EXPECT_EQ(m.document.text(), "x");
  EXPECT_FALSE(m.control.canUndo());
}

TEST(ForgeDocumentMirror, DocumentLineBreaksOfEveryKindBecomeLineFeeds) {
  Mirrored m("");
  CodeLineEditingValue v;
  v.lines = {"a\r\nb", "c\rd"};
  m.document.setValue(v);
  EXPECT_EQ(m.control.fullText(), "a\nb\nc\nd");
}

TEST(ForgeDocumentMirror, AControlCopyMadeBesideTheLinesIsTakenOnlyWhileItMatches) {
  const std::vector<std::string> lines{"  final first = compute(1) + offset;", "", "  final second = 2;"};
  struct Case {
    const char* name;
    bool editFirst;
    std::string shown;
  };
  for (const Case& c : {Case{"unchanged", false, "  final first = compute(1) + offset;\n\n  final second = 2;"},
                        Case{"edited before shown", true, "changed\n\n  final second = 2;"}}) {
    SCOPED_TRACE(c.name);
    CodeLineEditingController document(lines);
    auto ready = std::make_shared<ForgeText>(lines);
    const char* readyLine = ready->line(0).data();
    document.offerControlText(ready);
    ready.reset();
    if (c.editFirst) document.runRevocableReplaceLines(0, 1, {"changed"}, CodeLineSelection::collapsed(0, 0));
    ForgeController control;
    ForgeDocumentHistory history{document};
    control.setUndoController(&history);
    ForgeDocumentMirror mirror{document, control};
    EXPECT_EQ(control.fullText(), c.shown);
    // Taken whole, not copied again; a stale copy is never shown.
    EXPECT_EQ(control.text().line(0).data() == readyLine, !c.editFirst);
    EXPECT_EQ(document.takeControlText(), nullptr);
    // The control and the document stay in step after the hand-over.
    control.setSelection({2, 2});
    control.insertText("x");
    EXPECT_EQ(document.text(), control.fullText());
    EXPECT_TRUE(control.undo());
    EXPECT_EQ(document.text(), c.shown);
  }
}

}  // namespace
}  // namespace tarvik
