#include "app/editor/editor_document_source.hpp"

#include "app/editor/document_buffer_registry.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using namespace std::chrono_literals;

class DocumentSourceTest : public ::testing::Test {
 protected:
  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  DocumentBufferRegistry registry{clock};
  std::vector<TextDocumentSnapshot> pushed;
  std::vector<std::string> closed;

  std::shared_ptr<EditorDocument> open(const std::string& key, const std::string& text) {
    return registry.open(contentHashOfText(text), key, "dart", key, text);
  }
  static void type(EditorDocument& document, const std::string& text) {
    CodeLineEditingValue value;
    value.lines = CodeLineEditingController::splitLines(text);
    document.controller().setValue(value);
  }
  std::unique_ptr<EditorDocumentSource> follow() {
    auto source = std::make_unique<EditorDocumentSource>(registry, [](const std::string& key) { return "file:///w/" + key; });
    listeners_.push_back(source->changes().listen([this](const TextDocumentSnapshot& s) { pushed.push_back(s); }));
    listeners_.push_back(source->closedDocuments().listen([this](const std::string& uri) { closed.push_back(uri); }));
    return source;
  }

 private:
  std::vector<platform::Subscription> listeners_;
};

TEST_F(DocumentSourceTest, DocumentsOpenBeforeTheSourceAreReportedAtVersionOne) {
  open("a.dart", "a");
  open("b.dart", "b");
  auto source = follow();
  EXPECT_TRUE(pushed.empty());  // pushed during construction, before anyone listened
  EXPECT_EQ(source->openDocuments(), (std::vector<TextDocumentSnapshot>{{"file:///w/a.dart", 1, "a", "dart"},
                                                                        {"file:///w/b.dart", 1, "b", "dart"}}));
  EXPECT_EQ(source->versionOfPathKey("a.dart"), 1);
  EXPECT_EQ(source->versionOf("file:///w/b.dart"), 1);
}

TEST_F(DocumentSourceTest, PushesOncePerSettledTextChange) {
  auto source = follow();
  auto doc = open("lib/main.dart", "void main() {}");
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0], (TextDocumentSnapshot{"file:///w/lib/main.dart", 1, "void main() {}", "dart"}));

  // A burst of typing gives one snapshot once the text settled.
  type(*doc, "void main() {");
  type(*doc, "void main() { print");
  EXPECT_EQ(pushed.size(), 1u);
  clock.advance(300ms);
  ASSERT_EQ(pushed.size(), 2u);
  EXPECT_EQ(pushed[1].version, 2);
  EXPECT_EQ(pushed[1].text, "void main() { print");

  // Saving changes the buffer but not the text.
  doc->markSavedAs(contentHashOfText("void main() { print"), std::string("void main() { print"));
  // An edit undone before it settled changes nothing either.
  type(*doc, "xyz");
  doc->controller().undo();
  clock.advance(300ms);
  EXPECT_EQ(pushed.size(), 2u);

  // An undo after a push pushes the older text once it settles.
  doc->controller().undo();
  clock.advance(300ms);
  ASSERT_EQ(pushed.size(), 3u);
  EXPECT_EQ(pushed[2].version, 3);
  EXPECT_EQ(pushed[2].text, "void main() {");
}

TEST_F(DocumentSourceTest, ClosingEmitsTheUriOnceAndReopeningStartsAgain) {
  auto source = follow();
  open("a.dart", "a");
  auto b = open("b.dart", "b");
  type(*b, "bb");
  clock.advance(300ms);
  EXPECT_EQ(source->versionOfPathKey("b.dart"), 2);
  registry.release("b.dart", true);
  EXPECT_EQ(closed, std::vector<std::string>{"file:///w/b.dart"});
  EXPECT_EQ(source->versionOfPathKey("b.dart"), std::nullopt);
  open("b.dart", "b");
  EXPECT_EQ(pushed.back(), (TextDocumentSnapshot{"file:///w/b.dart", 1, "b", "dart"}));
  registry.releaseAll();
  EXPECT_EQ(closed, (std::vector<std::string>{"file:///w/b.dart", "file:///w/a.dart", "file:///w/b.dart"}));
}

TEST_F(DocumentSourceTest, NothingAfterDispose) {
  auto source = follow();
  auto a = open("a.dart", "a");
  source->dispose();
  const auto count = pushed.size();
  type(*a, "changed");
  clock.advance(300ms);
  open("b.dart", "b");
  registry.release("a.dart", true);
  EXPECT_EQ(pushed.size(), count);
  EXPECT_TRUE(closed.empty());
  source->dispose();
}

}  // namespace
}  // namespace tarvik
