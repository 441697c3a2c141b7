#include "app/editor/document_buffer_registry.hpp"

#include "app/contracts/testing/contract_fakes.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

class DocumentTest : public ::testing::Test {
 protected:
  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  DocumentBufferRegistry registry{clock};

  std::shared_ptr<EditorDocument> open(const std::string& key, const std::string& text) {
    return registry.open(contentHashOfText(text), key, "plaintext", key, text);
  }
  void type(EditorDocument& d, const std::string& text) {
    CodeLineEditingValue value;
    value.lines = CodeLineEditingController::splitLines(text);
    d.controller().setValue(value);
  }
};

TEST_F(DocumentTest, DirtinessSettlesAfterTheQuietPeriod) {
  const std::string crlf = "a\r\nb\r\n";
  auto doc = registry.open(contentHashOfText(crlf), "w.txt", "plaintext", "w.txt", crlf);
  EXPECT_FALSE(doc->buffer().isDirty());
  doc->controller().setSelection(CodeLineSelection::collapsed(1, 0));  // a caret move is enough
  clock.advance(std::chrono::milliseconds(300));
  EXPECT_TRUE(doc->buffer().isDirty());  // the text holds line feeds only

  auto clean = open("c.txt", "one");
  type(*clean, "two");
  EXPECT_TRUE(clean->hasUnsavedChanges());
  clean->controller().undo();
  EXPECT_FALSE(clean->hasUnsavedChanges());
  clock.advance(std::chrono::milliseconds(300));
  EXPECT_FALSE(clean->buffer().isDirty());

  type(*clean, "saved");
  const auto savedHash = contentHashOfText("saved");
  type(*clean, "saved and more");
  clean->markSavedAs(savedHash, std::string("saved"));
  EXPECT_TRUE(clean->buffer().isDirty());
  EXPECT_EQ(registry.dirtyPathKeys(), (std::vector<std::string>{"w.txt", "c.txt"}));
  EXPECT_THROW(registry.release("c.txt", false), DirtyDocumentDiscardedError);
  EXPECT_TRUE(registry.isOpen("c.txt"));
  registry.release("c.txt", true);
  EXPECT_EQ(registry.openPathKeys(), std::vector<std::string>{"w.txt"});
}

TEST_F(DocumentTest, RevealsClampedPositionsAndSnapshotsSelections) {
  auto doc = open("a.txt", "first\nsecond line\nlast");
  std::vector<std::optional<int>> revealed;
  auto sub = doc->revealedLine().addListener([&] { revealed.push_back(doc->revealedLine().value()); });
  doc->revealAt(0, 0);
  EXPECT_EQ(doc->controller().selection(), CodeLineSelection::collapsed(0, 0));
  doc->revealAt(99, 99);
  EXPECT_EQ(doc->controller().selection(), CodeLineSelection::collapsed(2, 4));
  doc->revealAt(3, 1);
  EXPECT_EQ(revealed, (std::vector<std::optional<int>>{0, std::nullopt, 2, std::nullopt, 2}));

  doc->controller().setSelection(CodeLineSelection::collapsed(1, 3));
  const auto line = doc->selectionSnapshot();
  EXPECT_EQ(line, (TarvikEditorSelectionSnapshot{"second line", contentHashOfText("first\nsecond line\nlast"), 2, 1,
                                                 2, 12}));
  doc->controller().setSelection(CodeLineSelection{2, 2, 0, 3});
  EXPECT_EQ(doc->selectionSnapshot().text, "st\nsecond line\nla");

  auto big = open("big.txt", std::string(16'385, 'x'));
  big->controller().setSelection({0, 0, 0, 16'384});
  EXPECT_EQ(big->selectionSnapshot().text.size(), 16'384u);
  big->controller().setSelection({0, 0, 0, 16'385});
  EXPECT_THROW(big->selectionSnapshot(), platform::FormatError);
}

TEST_F(DocumentTest, AppliesTextEditsAsOneUndoableChange) {
  const std::string text = "a😀b\nline two";
  auto doc = open("e.txt", text);
  const auto at = [](int sl, int sc, int el, int ec) { return DiagnosticRange{sl, sc, el, ec}; };
  EXPECT_EQ(doc->previewTextEdits({{"X", at(0, 0, 0, 0)}, {"Y", at(0, 0, 0, 0)}}, text), "XYa😀b\nline two");
  EXPECT_EQ(doc->previewTextEdits({{"!", at(1, 8, 1, 8)}}, text), "a😀b\nline two!");
  const struct {
    DiagnosticRange range;
    std::string message;
  } bad[] = {
      {at(0, 2, 0, 2), "Text edit position splits a UTF-16 surrogate pair."},
      {at(2, 0, 2, 0), "Text edit position is outside the buffer."},
      {at(1, 9, 1, 9), "Text edit column is outside the line."},
      {at(1, 3, 1, 1), "Text edit range is reversed."},
  };
  for (const auto& b : bad) {
    try {
      doc->previewTextEdits({{"", b.range}}, text);
      ADD_FAILURE() << b.message;
    } catch (const platform::FormatError& error) {
      EXPECT_EQ(error.message(), b.message);
    }
  }
  EXPECT_THROW(doc->previewTextEdits({{"a", at(0, 0, 0, 2)}, {"b", at(0, 1, 0, 3)}}, text), platform::FormatError);
  EXPECT_THROW(doc->previewTextEdits({}, "other"), platform::StateError);
  EXPECT_FALSE(doc->applyTextEdits({{"a", at(0, 0, 0, 1)}}, text));
  EXPECT_TRUE(doc->applyTextEdits({{"A\r\n", at(0, 0, 0, 1)}}, text));
  EXPECT_EQ(doc->controller().text(), "A\n😀b\nline two");
  doc->controller().undo();
  EXPECT_EQ(doc->controller().text(), text);
}

TEST_F(DocumentTest, OpeningSkipsStaleReadsAndKnownDocuments) {
  testing::FakeHumanEditStore store;
  store.files["a.txt"] = "alpha";
  store.files["pic.png"] = "png";
  const OpenDocumentUseCase useCase(store);
  bool current = true;
  auto isCurrent = [&] { return current; };
  auto outcome = loop.runUntilComplete(openDocumentInto("a.txt", isCurrent, "plaintext", useCase, "a.txt", registry));
  ASSERT_TRUE(std::holds_alternative<DocumentOpened>(outcome));
  outcome = loop.runUntilComplete(openDocumentInto("a.txt", isCurrent, "plaintext", useCase, "a.txt", registry));
  EXPECT_EQ(store.reads.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<DocumentImageOpened>(
      loop.runUntilComplete(openDocumentInto("pic.png", isCurrent, "plaintext", useCase, "pic.png", registry))));
  EXPECT_EQ(loop.runUntilComplete(openDocumentInto("m", isCurrent, "plaintext", useCase, "missing", registry)),
            OpenDocumentOutcome(DocumentOpenFailed{"missing 가 없습니다"}));
  current = false;
  EXPECT_TRUE(std::holds_alternative<DocumentOpenCancelled>(
      loop.runUntilComplete(openDocumentInto("b", isCurrent, "plaintext", useCase, "b", registry))));
  EXPECT_EQ(registry.openPathKeys(), std::vector<std::string>{"a.txt"});
}

TEST_F(DocumentTest, PreparedTextGivesTheDocumentOfThePlainPath) {
  for (const std::string text : {"", "alpha", "a\nb\n", "a\r\nb\r\n", "a\rb", "tail\r", "가\n😀 나\n\n"}) {
    SCOPED_TRACE(text);
    const auto plain = open("plain", text);
    const auto prepared =
        registry.open(contentHashOfText(text), "prepared", "plaintext", "prepared", prepareDocumentText(text, contentHashOfText(text)));
    EXPECT_EQ(prepared->controller().lines(), plain->controller().lines());
    EXPECT_EQ(prepared->controller().takeText(), plain->controller().text());
    EXPECT_EQ(prepared->buffer().diskHash, plain->buffer().diskHash);
    EXPECT_EQ(prepared->currentContentHash(), contentHashOfText(plain->controller().text()));
    EXPECT_EQ(prepared->hasUnsavedChanges(), plain->hasUnsavedChanges());
    // The seeded hash belongs to the text it was made for and no other.
    type(*prepared, text + "x");
    EXPECT_EQ(prepared->currentContentHash(), contentHashOfText(prepared->controller().text()));
    EXPECT_TRUE(prepared->hasUnsavedChanges());
    prepared->controller().undo();
    EXPECT_EQ(prepared->currentContentHash(), contentHashOfText(plain->controller().text()));
    registry.release("plain", true);
    registry.release("prepared", true);
  }
}

TEST_F(DocumentTest, OpeningWhileTheTextIsPreparedKeepsWhatWasRegisteredMeanwhile) {
  testing::FakeHumanEditStore store;
  store.files["a.txt"] = "from disk";
  const OpenDocumentUseCase useCase(store);
  // `isCurrent` is asked before the read, after it and after the text was prepared.
  int asked = 0;
  std::shared_ptr<EditorDocument> meanwhile;
  auto opensMeanwhile = [&] {
    if (++asked == 3) {
      meanwhile = open("a.txt", "from disk");
      type(*meanwhile, "edited meanwhile");
    }
    return true;
  };
  auto outcome = loop.runUntilComplete(openDocumentInto("a.txt", opensMeanwhile, "plaintext", useCase, "a.txt", registry));
  ASSERT_TRUE(std::holds_alternative<DocumentOpened>(outcome));
  EXPECT_EQ(std::get<DocumentOpened>(outcome).document, meanwhile);
  EXPECT_EQ(meanwhile->controller().text(), "edited meanwhile");
  EXPECT_EQ(registry.openPathKeys(), std::vector<std::string>{"a.txt"});

  auto staleWhenPrepared = [&] { return ++asked < 3; };
  store.files["b.txt"] = "bravo\r\n";
  asked = 0;
  EXPECT_TRUE(std::holds_alternative<DocumentOpenCancelled>(
      loop.runUntilComplete(openDocumentInto("b", staleWhenPrepared, "plaintext", useCase, "b.txt", registry))));
  EXPECT_EQ(registry.openPathKeys(), std::vector<std::string>{"a.txt"});
  asked = -10;
  outcome = loop.runUntilComplete(openDocumentInto("b", staleWhenPrepared, "plaintext", useCase, "b.txt", registry));
  ASSERT_TRUE(std::holds_alternative<DocumentOpened>(outcome));
  const auto& b = *std::get<DocumentOpened>(outcome).document;
  EXPECT_EQ(b.controller().text(), "bravo\n");
  EXPECT_EQ(b.currentContentHash(), contentHashOfText("bravo\n"));
  EXPECT_FALSE(b.hasUnsavedChanges());
}

}  // namespace
}  // namespace tarvik
