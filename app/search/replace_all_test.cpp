#include "app/search/replace_all.hpp"

#include "app/editor/code_line_editing_controller.hpp"
#include "app/editor/document_buffer_registry.hpp"
#include "app/editor/editor_document.hpp"
#include "app/editor/editor_session_bloc.hpp"
#include "app/workspace/human_edit_writer.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/fake_clock.hpp"

namespace tarvik {
namespace replace_all_test {

TEST(ReplaceAllInText, PreserveCaseLiteralAndEmptyReplacements) {
  const auto foo = searchPatternOf(false, false, "foo", false);
  const struct {
    SearchPattern pattern;
    bool preserveCase;
    std::string replacement;
    std::string in;
    std::string out;
  } cases[] = {
      {foo, true, "bar", "Foo FOO foo", "Bar BAR bar"},
      {foo, false, "bar", "Foo FOO foo", "bar bar bar"},
      {searchPatternOf(true, false, "(f)oo", false), false, "$1", "foo x", "$1 x"},
      {foo, false, "", "a foo b foo", "a  b "},
      {foo, false, "bar", "nothing", "nothing"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(replaceAllInText(c.in, c.pattern, c.preserveCase, c.replacement), c.out) << c.in;
  }
}

/// Replace all through a real editor session whose saves go to the folder on disk.
class ReplaceAllTest : public testing::TempWorkspace {
 protected:
  ReplaceAllPorts ports() {
    return {.find = [this](const std::string& path) { return registry.find(path); },
            .open = [this](const std::string& path) -> awaitable<bool> {
              co_return co_await session->openDocument(path, path, std::nullopt, true);
            },
            .save = [this](const std::string& path) { return session->saveDocument(path); }};
  }
  ReplaceAllReport replace(std::vector<std::string> paths, std::string query, bool preserveCase,
                           std::string replacement, bool isRegex = false) {
    return run(replaceAllInBuffers(ports(), std::move(paths), searchPatternOf(isRegex, false, query, false),
                                   preserveCase, std::move(replacement)));
  }
  void SetUp() override {
    TempWorkspace::SetUp();
    writer = std::make_unique<HumanEditWriter>(root);
    session = std::make_unique<EditorSessionBloc>(loop.executor(), registry, *writer);
  }
  void TearDown() override {
    session->close();
    registry.releaseAll();
    loop.run();
    TempWorkspace::TearDown();
  }

  platform::FakeClock clock{loop.context()};
  DocumentBufferRegistry registry{clock};
  std::unique_ptr<HumanEditWriter> writer;
  std::unique_ptr<EditorSessionBloc> session;
};

TEST_F(ReplaceAllTest, SavesEachChangedFileAsOneUndoableEdit) {
  put("a.txt", "Foo FOO foo\n");
  put("b.txt", "no match here\n");
  const auto report = replace({"a.txt", "b.txt"}, "foo", true, "bar");
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(get("a.txt"), "Bar BAR bar\n");
  EXPECT_EQ(get("b.txt"), "no match here\n");
  // Both stay open; one undo brings the old text back, the caret is at the start.
  auto a = registry.find("a.txt");
  ASSERT_TRUE(a && registry.find("b.txt"));
  EXPECT_EQ(a->controller().selection(), CodeLineSelection{});
  a->controller().undo();
  EXPECT_EQ(a->controller().text(), "Foo FOO foo\n");
}

TEST_F(ReplaceAllTest, DollarDigitIsLiteralAndEmptyDeletes) {
  put("a.txt", "foo(1) foo(2)\n");
  put("b.txt", "x foo y\n");
  EXPECT_TRUE(replace({"a.txt"}, "foo\\((\\d)\\)", false, "$1", true).failures.empty());
  EXPECT_EQ(get("a.txt"), "$1 $1\n");
  EXPECT_TRUE(replace({"b.txt"}, "foo", false, "").failures.empty());
  EXPECT_EQ(get("b.txt"), "x  y\n");
}

TEST_F(ReplaceAllTest, ASaveRefusedBecauseTheFileChangedOnDiskIsReported) {
  put("a.txt", "foo\n");
  ASSERT_TRUE(run(session->openDocument("a.txt", "a.txt")));
  put("a.txt", "foo changed elsewhere\n");
  const auto report = replace({"a.txt"}, "foo", false, "bar");
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].path, "a.txt");
  EXPECT_FALSE(report.failures[0].message.empty());
  // The edit stays in the document, unsaved; the disk keeps the outside change.
  EXPECT_EQ(registry.find("a.txt")->controller().text(), "bar\n");
  EXPECT_EQ(get("a.txt"), "foo changed elsewhere\n");
}

TEST_F(ReplaceAllTest, UnsavedEditsAreSavedWithTheReplacementButAFileThatWentIsNotBroughtBack) {
  put("dirty.txt", "foo\nline two\n");
  put("gone.txt", "foo\n");
  ASSERT_TRUE(run(session->openDocument("dirty.txt", "dirty.txt")));
  ASSERT_TRUE(run(session->openDocument("gone.txt", "gone.txt")));
  auto dirty = registry.find("dirty.txt");
  CodeLineEditingValue typed;
  typed.lines = CodeLineEditingController::splitLines("foo\nline two, typed\n");
  dirty->controller().runRevocableReplace(std::move(typed));
  std::filesystem::remove(root / "gone.txt");
  registry.find("gone.txt")->markExternalChange(DocumentExternalChange::deleted);
  const auto report = replace({"dirty.txt", "gone.txt"}, "foo", false, "bar");
  EXPECT_EQ(report.failures,
            (std::vector<ReplaceSaveFailure>{{.path = "gone.txt", .message = std::string(kReplaceFileWent)}}));
  EXPECT_EQ(get("dirty.txt"), "bar\nline two, typed\n");
  EXPECT_FALSE(dirty->hasUnsavedChanges());
  // The file that went stays gone; the replacement waits in its document, undoable.
  EXPECT_FALSE(std::filesystem::exists(root / "gone.txt"));
  auto gone = registry.find("gone.txt");
  EXPECT_EQ(gone->controller().text(), "bar\n");
  gone->controller().undo();
  EXPECT_EQ(gone->controller().text(), "foo\n");
}

TEST_F(ReplaceAllTest, AnUnreadableFileInTheMiddleDoesNotStopTheOthers) {
  put("1.txt", "foo\n");
  std::filesystem::create_directories(root / "2.txt");  // matched once, no longer a readable file
  put("3.txt", "foo\n");
  const auto report = replace({"1.txt", "2.txt", "3.txt"}, "foo", false, "bar");
  EXPECT_EQ(report, (ReplaceAllReport{{{"2.txt", std::string(kReplaceOpenFailed)}}}));
  EXPECT_EQ(get("1.txt"), "bar\n");
  EXPECT_EQ(get("3.txt"), "bar\n");
}

TEST_F(ReplaceAllTest, AnExpressionTooCostlyForOneFileIsReportedAndTheRestGoOn) {
  put("slow.txt", std::string(4000, 'a') + "b\n");
  put("fine.txt", "aaa");
  const auto report = replace({"slow.txt", "fine.txt"}, "(a+)+$", false, "x", true);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].path, "slow.txt");
  EXPECT_EQ(get("slow.txt"), std::string(4000, 'a') + "b\n");
  EXPECT_EQ(get("fine.txt"), "x");
}

TEST_F(ReplaceAllTest, AnOpenerWithoutABufferIsReported) {
  auto p = ports();
  p.open = [](const std::string&) -> awaitable<bool> { co_return true; };
  const auto report = run(replaceAllInBuffers(p, {"x.txt"}, searchPatternOf(false, false, "x", false), false, "y"));
  EXPECT_EQ(report, (ReplaceAllReport{{{"x.txt", std::string(kReplaceNoBuffer)}}}));
}

}  // namespace replace_all_test
}  // namespace tarvik
