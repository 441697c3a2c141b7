#include "app/language/editor/problems_bloc.hpp"

#include "app/editor/document_buffer_registry.hpp"
#include "app/editor/editor_document_source.hpp"
#include "app/editor/tarvik_diagnostics_sink.hpp"
#include "app/editor/tarvik_monaco_edit_snapshot.hpp"
#include "app/language/editor/problem_quick_fix_snapshot.hpp"
#include "app/language/editor/problem_quick_fix_use_case.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/async/shared_result.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using namespace std::chrono_literals;
using Status = ProblemQuickFixStatus;

constexpr const char* kA = "file:///w/a.dart";
constexpr const char* kB = "file:///w/b.dart";

Diagnostic diagnostic(int line, const std::string& message, DiagnosticSeverity severity = DiagnosticSeverity::error) {
  return Diagnostic{{line, 2, line, 4}, severity, message, std::nullopt};
}

LspQuickFixRef fixOf(std::vector<LspTextEdit> edits, std::optional<int> version = std::nullopt,
                     std::string title = "Fix") {
  return std::make_shared<const LspQuickFix>(LspQuickFix{std::move(title), std::move(edits), std::nullopt, version});
}

/// A web editor page that records what the quick fix does to it.
class FakePage final : public TarvikMonacoEditSnapshot {
 public:
  FakePage(std::string name, std::vector<std::string>& journal, std::string text)
      : name_(std::move(name)), journal_(journal), text_(std::move(text)) {}
  std::optional<std::int64_t> answer = 5;
  std::exception_ptr compensateFailure;
  bool current = true;

  std::string text() const override { return text_; }
  bool isCurrent() const override { return current; }
  awaitable<std::optional<std::int64_t>> commit(std::string next, std::function<bool()> stillCurrent) override {
    journal_.push_back(name_ + " commit " + next + (stillCurrent() ? "" : " (stale)"));
    co_return answer;
  }
  void acknowledge(const std::string& text, std::int64_t version) override {
    journal_.push_back(name_ + " acknowledge " + text + " " + std::to_string(version));
  }
  awaitable<void> compensate(std::string, std::optional<std::int64_t> version) override {
    journal_.push_back(name_ + " compensate " + (version ? std::to_string(*version) : "-"));
    if (compensateFailure) std::rethrow_exception(compensateFailure);
    co_return;
  }
  void release() override { journal_.push_back(name_ + " release"); }

 private:
  std::string name_;
  std::vector<std::string>& journal_;
  std::string text_;
};

class ProblemsTest : public ::testing::Test {
 protected:
  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  DocumentBufferRegistry registry{clock};
  EditorDocumentSource source{registry, [](const std::string& key) { return "file:///w/" + key; }};
  TarvikDiagnosticsSink sink;

  /// What the server answers, and whether the answer waits for `releaseAnswer`.
  LspQuickFixResult answerWith{LspQuickFixStatus::success, {}, std::nullopt};
  std::optional<platform::SharedResult<void>> gate;
  std::vector<std::string> opened;
  int requests = 0;
  int flushes = 0;
  std::vector<std::shared_ptr<TarvikMonacoEditSnapshot>> pages;

  ProblemQuickFixUseCase useCase{
      registry,
      source,
      [this](TarvikProblemEntryRef entry, std::function<bool()>) { return openProblem(std::move(entry)); },
      [this](std::string) { return flush(); },
      [this](std::string) { return capture(); },
      [this](std::string uri, Diagnostic d) { return answer(std::move(uri), std::move(d)); },
  };
  std::unique_ptr<ProblemsBloc> bloc = std::make_unique<ProblemsBloc>(
      loop.executor(), clock, useCase, [](const std::string& uri) { return uri.substr(std::string("file:///w/").size()); },
      sink);

  ~ProblemsTest() override {
    if (bloc) loop.runUntilComplete(bloc->close());
    releaseAnswer();
    clock.flush();
  }

  const ProblemsState& state() const { return bloc->state(); }
  std::shared_ptr<EditorDocument> open(const std::string& key, const std::string& text) {
    return registry.open(contentHashOfText(text), key, "dart", key, text);
  }
  static void type(EditorDocument& document, const std::string& text) {
    CodeLineEditingValue value;
    value.lines = CodeLineEditingController::splitLines(text);
    document.controller().setValue(value);
  }
  void refreshNow() { clock.advance(100ms); }
  void running() {
    sink.serverStatus(LanguageServerRunning{});
    refreshNow();
  }
  void hold() { gate = platform::SharedResult<void>(); }
  void releaseAnswer() {
    if (gate && !gate->isReady()) gate->set();
  }
  TarvikProblemEntryRef entry(std::size_t index) const { return state().entries.at(index); }
  Status quickFixStatus() const { return state().quickFix->status; }
  std::optional<std::string> quickFixMessage() const { return state().quickFix->message; }

  /// a.dart open with one error on line 1 and the server running.
  std::shared_ptr<EditorDocument> oneProblem(const std::string& text = "int x = 1\nint y = 2\n") {
    auto document = open("a.dart", text);
    running();
    sink.publish(kA, {diagnostic(0, "Expected ';'")});
    refreshNow();
    return document;
  }

 private:
  awaitable<bool> openProblem(TarvikProblemEntryRef entry) {
    opened.push_back(entry->path);
    co_return registry.isOpen(entry->path);
  }
  awaitable<void> flush() {
    ++flushes;
    co_return;
  }
  awaitable<std::optional<std::vector<std::shared_ptr<TarvikMonacoEditSnapshot>>>> capture() { co_return pages; }
  awaitable<LspQuickFixResult> answer(std::string, Diagnostic) {
    ++requests;
    if (gate) {
      auto g = *gate;
      co_await g.get();
    }
    co_return answerWith;
  }
};

TEST_F(ProblemsTest, EntriesFollowTheStoreFileByFileWithOneBasedPositions) {
  EXPECT_TRUE(state().isEmpty());
  EXPECT_EQ(state().selectedSeverities, ProblemsState::allSeverities());
  sink.publish(kB, {diagnostic(4, "b1"), diagnostic(0, "b0", DiagnosticSeverity::warning)});
  sink.publish(kA, {diagnostic(2, "a2", DiagnosticSeverity::hint)});
  EXPECT_TRUE(state().isEmpty());  // not before the refresh
  refreshNow();
  ASSERT_EQ(state().entries.size(), 3u);
  EXPECT_EQ(*entry(0), (TarvikProblemEntry{"b.dart", 5, 3, TarvikProblemSeverity::error, "b1", std::nullopt}));
  EXPECT_EQ(entry(1)->message, "b0");
  EXPECT_EQ(entry(2)->toString(), "TarvikProblemEntry(a.dart:3:3 a2)");
  EXPECT_EQ(state().countOf(TarvikProblemSeverity::warning), 1u);

  // Republishing one file rebuilds only its entries.
  const auto b0 = entry(0);
  sink.publish(kA, {diagnostic(2, "a2 again")});
  refreshNow();
  EXPECT_EQ(entry(0), b0);
  EXPECT_EQ(entry(2)->message, "a2 again");

  // A file whose diagnostics are gone leaves the list.
  sink.publish(kB, {});
  refreshNow();
  ASSERT_EQ(state().entries.size(), 1u);
  EXPECT_EQ(entry(0)->path, "a.dart");
  EXPECT_FALSE(bloc->diagnosticFor(b0));
}

TEST_F(ProblemsTest, ABurstOfChangesRefreshesOnce100msAfterTheFirst) {
  int published = 0;
  auto listener = bloc->addListener([&] { ++published; });
  for (int i = 0; i < 20; ++i) {
    sink.publish(kA, {diagnostic(i, "p" + std::to_string(i))});
    clock.advance(2500us);
  }
  EXPECT_EQ(published, 0);
  clock.advance(50ms);
  EXPECT_EQ(published, 1);
  EXPECT_EQ(entry(0)->message, "p19");
  clock.advance(1s);
  EXPECT_EQ(published, 1);
}

TEST_F(ProblemsTest, TheSelectionFollowsItsProblemAcrossRefreshes) {
  oneProblem();
  sink.publish(kB, {diagnostic(0, "other")});
  refreshNow();
  const auto selected = entry(0);
  bloc->add(ProblemSelected{selected});
  EXPECT_EQ(state().selected, selected);

  // Another file changing keeps the very entry.
  sink.publish(kB, {diagnostic(1, "other")});
  refreshNow();
  EXPECT_EQ(state().selected, selected);

  // Republished unchanged: the selection moves to the new equal entry and a quick fix that
  // was under way is stale.
  answerWith.fixes = {fixOf({{";", {0, 9, 0, 9}}})};
  bloc->add(QuickFixRequested{selected});
  clock.flush();
  EXPECT_EQ(quickFixStatus(), Status::ready);
  sink.publish(kA, {diagnostic(0, "Expected ';'")});
  refreshNow();
  EXPECT_NE(state().selected, selected);
  EXPECT_EQ(*state().selected, *selected);
  EXPECT_EQ(quickFixStatus(), Status::stale);
  EXPECT_EQ(quickFixMessage(), "진단이나 언어 서버 상태가 바뀌었습니다. 다시 조회해 주세요.");

  // Two equal entries, neither built from the selected diagnostic: nothing is selected.
  sink.publish(kA, {diagnostic(0, "Expected ';'"), diagnostic(0, "Expected ';'")});
  refreshNow();
  EXPECT_EQ(state().selected, nullptr);
  EXPECT_EQ(state().quickFix, ProblemQuickFixState::idle());
}

TEST_F(ProblemsTest, SeverityFilters) {
  sink.publish(kA, {diagnostic(0, "e"), diagnostic(1, "w", DiagnosticSeverity::warning)});
  refreshNow();
  const auto error = entry(0);
  const auto warning = entry(1);
  bloc->add(ProblemSelected{error});
  bloc->add(SeverityToggled{TarvikProblemSeverity::warning});
  EXPECT_EQ(state().selected, error);
  EXPECT_EQ(state().visibleEntries(), std::vector<TarvikProblemEntryRef>{error});
  EXPECT_EQ(state().countOf(TarvikProblemSeverity::warning), 1u);

  bloc->add(ProblemSelected{warning});  // hidden
  EXPECT_EQ(state().selected, error);
  bloc->add(SeverityToggled{TarvikProblemSeverity::error});
  EXPECT_EQ(state().selected, nullptr);
  EXPECT_TRUE(state().visibleEntries().empty());

  bloc->add(FiltersReset{});
  EXPECT_EQ(state().selectedSeverities, ProblemsState::allSeverities());
  // An entry object of an earlier list is not selectable.
  sink.publish(kA, {diagnostic(5, "new")});
  refreshNow();
  bloc->add(ProblemSelected{error});
  EXPECT_EQ(state().selected, nullptr);
}

TEST_F(ProblemsTest, AFixIsAskedForAndWrittenIntoTheOpenDocumentWithoutSaving) {
  auto document = oneProblem();
  const auto diskHash = document->buffer().diskHash;
  answerWith.fixes = {fixOf({{";", {0, 9, 0, 9}}}, 1)};
  bloc->add(QuickFixRequested{entry(0)});
  EXPECT_EQ(state().selected, entry(0));
  EXPECT_EQ(quickFixStatus(), Status::loading);
  clock.flush();
  EXPECT_EQ(opened, std::vector<std::string>{"a.dart"});
  ASSERT_EQ(quickFixStatus(), Status::ready);
  EXPECT_EQ(quickFixMessage(), std::nullopt);

  bloc->add(QuickFixApplied{state().quickFix->fixes.at(0)});
  clock.flush();
  EXPECT_EQ(quickFixStatus(), Status::applied);
  EXPECT_EQ(quickFixMessage(), "빠른 수정을 적용했습니다. 파일은 저장하지 않았습니다.");
  EXPECT_EQ(document->controller().text(), "int x = 1;\nint y = 2\n");
  EXPECT_EQ(document->buffer().diskHash, diskHash);
  document->controller().undo();
  EXPECT_EQ(document->controller().text(), "int x = 1\nint y = 2\n");
}

TEST_F(ProblemsTest, ServerAnswersBecomeQuickFixStatuses) {
  oneProblem();
  const struct {
    const char* name;
    LspQuickFixResult result;
    Status status;
    std::optional<std::string> message;
  } cases[] = {
      {"unsupported", {LspQuickFixStatus::unsupported, {}, std::nullopt}, Status::unsupported,
       "이 언어 서버는 빠른 수정을 지원하지 않습니다."},
      {"none", {LspQuickFixStatus::success, {}, std::nullopt}, Status::none,
       "이 문제에 사용할 수 있는 빠른 수정이 없습니다."},
      {"failure", {LspQuickFixStatus::failure, {}, "Quick Fix request failed: x"}, Status::failure,
       "빠른 수정을 조회하지 못했습니다. 다시 조회해 주세요."},
      {"only disabled",
       {LspQuickFixStatus::success,
        {std::make_shared<const LspQuickFix>(LspQuickFix{"T", {}, "Command-bearing actions are not supported.", {}})},
        std::nullopt},
       Status::ready, "제안을 적용할 수 없습니다. 각 제안의 사유를 확인해 주세요."},
  };
  for (const auto& c : cases) {
    answerWith = c.result;
    bloc->add(QuickFixRequested{entry(0)});
    clock.flush();
    EXPECT_EQ(quickFixStatus(), c.status) << c.name;
    EXPECT_EQ(quickFixMessage(), c.message) << c.name;
  }
}

TEST_F(ProblemsTest, WithoutARunningServerTheRequestIsUnavailableAtOnce) {
  open("a.dart", "x");
  sink.publish(kA, {diagnostic(0, "e")});
  refreshNow();
  bloc->add(QuickFixRequested{entry(0)});
  EXPECT_EQ(quickFixStatus(), Status::unavailable);
  EXPECT_EQ(quickFixMessage(), "언어 서버가 실행 중일 때 빠른 수정을 조회할 수 있습니다.");
  clock.flush();
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(requests, 0);
}

TEST_F(ProblemsTest, AFileThatCannotBeOpenedFailsTheRequest) {
  running();
  sink.publish(kA, {diagnostic(0, "e")});
  refreshNow();
  bloc->add(QuickFixRequested{entry(0)});
  clock.flush();
  EXPECT_EQ(quickFixStatus(), Status::failure);
  EXPECT_EQ(quickFixMessage(), "파일을 읽을 수 없어 빠른 수정을 조회하지 못했습니다.");
}

TEST_F(ProblemsTest, PremisesThatChangeWhileTheServerComputesDropTheAnswer) {
  auto document = oneProblem();
  answerWith.fixes = {fixOf({{";", {0, 9, 0, 9}}})};

  // Typing in the file.
  hold();
  bloc->add(QuickFixRequested{entry(0)});
  clock.flush();
  type(*document, "int x = 2\nint y = 2\n");
  releaseAnswer();
  clock.flush();
  EXPECT_EQ(quickFixStatus(), Status::stale);
  EXPECT_EQ(quickFixMessage(), "코드가 바뀌어 수정 제안이 만료되었습니다. 다시 조회해 주세요.");

  // Another problem selected: the late answer publishes nothing.
  sink.publish(kA, {diagnostic(0, "first"), diagnostic(1, "second")});
  refreshNow();
  hold();
  bloc->add(QuickFixRequested{entry(0)});
  clock.flush();
  bloc->add(ProblemSelected{entry(1)});
  releaseAnswer();
  clock.flush();
  EXPECT_EQ(state().selected, entry(1));
  EXPECT_EQ(state().quickFix, ProblemQuickFixState::idle());

  // The server stops while fixes are shown: stale at once, before the list refreshes.
  bloc->add(QuickFixRequested{entry(1)});
  clock.flush();
  ASSERT_EQ(quickFixStatus(), Status::ready);
  sink.serverStatus(LanguageServerExited{1});
  EXPECT_EQ(quickFixStatus(), Status::stale);
  EXPECT_EQ(state().serverStatus, LanguageServerStatus(LanguageServerRunning{}));
}

TEST_F(ProblemsTest, ApplyingGuardsAgainstVersionsRangesAndRepeats) {
  auto document = oneProblem("int x = 1\n");
  // The document source has pushed a.dart once: version 1.
  const auto request = [&](LspQuickFixRef fix) {
    answerWith.fixes = {std::move(fix)};
    bloc->add(QuickFixRequested{entry(0)});
    clock.flush();
    EXPECT_EQ(quickFixStatus(), Status::ready);
    return state().quickFix->fixes.at(0);
  };

  // A fix made for another version writes nothing.
  bloc->add(QuickFixApplied{request(fixOf({{";", {0, 9, 0, 9}}}, 7))});
  EXPECT_EQ(quickFixStatus(), Status::stale);
  EXPECT_EQ(document->controller().text(), "int x = 1\n");

  // Edits that change nothing leave the undo history alone.
  bloc->add(QuickFixApplied{request(fixOf({{"1", {0, 8, 0, 9}}}))});
  clock.flush();
  EXPECT_EQ(quickFixMessage(), "수정할 내용이 없습니다. 파일은 저장하지 않았습니다.");
  EXPECT_FALSE(document->controller().canUndo());

  // Overlapping edits fail and leave the document as it was.
  bloc->add(QuickFixApplied{request(fixOf({{"a", {0, 0, 0, 5}}, {"b", {0, 3, 0, 7}}}))});
  clock.flush();
  EXPECT_EQ(quickFixStatus(), Status::failure);
  EXPECT_EQ(quickFixMessage(), "수정 범위가 올바르지 않아 적용하지 못했습니다. 다시 조회해 주세요.");
  EXPECT_EQ(document->controller().text(), "int x = 1\n");

  // Pressed twice quickly: written once; an old button afterwards does nothing.
  const auto fix = request(fixOf({{";", {0, 9, 0, 9}}}));
  bloc->add(QuickFixApplied{fix});
  bloc->add(QuickFixApplied{fix});
  clock.flush();
  EXPECT_EQ(document->controller().text(), "int x = 1;\n");
  EXPECT_EQ(quickFixStatus(), Status::applied);
  bloc->add(QuickFixApplied{fix});
  clock.flush();
  EXPECT_EQ(document->controller().text(), "int x = 1;\n");
  // A fix the area never offered is ignored.
  bloc->add(QuickFixApplied{fixOf({{"?", {0, 0, 0, 0}}})});
  EXPECT_EQ(quickFixStatus(), Status::applied);
}

TEST_F(ProblemsTest, WebEditorPagesTakeTheFixFirstAndAreCompensatedWhenOneFails) {
  auto document = oneProblem("abc");
  std::vector<std::string> journal;
  auto first = std::make_shared<FakePage>("p1", journal, "abc");
  auto second = std::make_shared<FakePage>("p2", journal, "abc");
  pages = {first, second};
  answerWith.fixes = {fixOf({{"X", {0, 1, 0, 2}}})};

  bloc->add(QuickFixRequested{entry(0)});
  clock.flush();
  bloc->add(QuickFixApplied{state().quickFix->fixes.at(0)});
  clock.flush();
  EXPECT_EQ(journal, (std::vector<std::string>{"p1 commit aXc", "p2 commit aXc", "p1 acknowledge aXc 5",
                                               "p2 acknowledge aXc 5", "p1 release", "p2 release"}));
  EXPECT_EQ(document->controller().text(), "aXc");
  EXPECT_EQ(quickFixStatus(), Status::applied);

  // The second page refuses: the first is rolled back, the document is untouched.
  registry.release("a.dart", true);
  auto again = oneProblem("abc");
  journal.clear();
  first = std::make_shared<FakePage>("p1", journal, "abc");
  second = std::make_shared<FakePage>("p2", journal, "abc");
  second->answer = std::nullopt;
  pages = {first, second};
  bloc->add(QuickFixRequested{entry(0)});
  clock.flush();
  ASSERT_EQ(quickFixStatus(), Status::ready);
  bloc->add(QuickFixApplied{state().quickFix->fixes.at(0)});
  clock.flush();
  EXPECT_EQ(journal, (std::vector<std::string>{"p1 commit aXc", "p2 commit aXc", "p2 compensate -", "p1 compensate 5",
                                               "p1 release", "p2 release"}));
  EXPECT_EQ(again->controller().text(), "abc");
  EXPECT_EQ(quickFixStatus(), Status::stale);

  // A page whose outcome cannot be established shows the native failure.
  journal.clear();
  registry.release("a.dart", true);
  auto third = oneProblem("abc");
  first = std::make_shared<FakePage>("p1", journal, "abc");
  first->answer = std::nullopt;
  first->compensateFailure = std::make_exception_ptr(TarvikMonacoTransactionUnresolved("t1"));
  pages = {first};
  bloc->add(QuickFixRequested{entry(0)});
  clock.flush();
  bloc->add(QuickFixApplied{state().quickFix->fixes.at(0)});
  clock.flush();
  EXPECT_EQ(quickFixStatus(), Status::failure);
  EXPECT_EQ(quickFixMessage(),
            "편집기의 수정 결과를 확인하지 못했습니다. 공유 버퍼 반영을 보류했습니다. 다시 조회해 복구해 주세요.");
  EXPECT_EQ(third->controller().text(), "abc");
}

TEST_F(ProblemsTest, NothingChangesAfterClose) {
  oneProblem();
  loop.runUntilComplete(bloc->close());
  const auto before = state();
  sink.publish(kA, {});
  refreshNow();
  bloc->add(ProblemsRefreshed{});
  bloc->add(SeverityToggled{TarvikProblemSeverity::error});
  EXPECT_EQ(state(), before);
  EXPECT_FALSE(bloc->diagnosticFor(before.entries.at(0)));
}

}  // namespace
}  // namespace tarvik
