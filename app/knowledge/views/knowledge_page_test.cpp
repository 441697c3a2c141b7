#include "app/knowledge/views/knowledge_page.hpp"

#include "app/knowledge/documents/knowledge_document_view.hpp"
#include "app/knowledge/documents/knowledge_documents_pane.hpp"
#include "app/knowledge/documents/knowledge_questions_pane.hpp"
#include "app/knowledge/knowledge_rebuild_card.hpp"
#include "app/knowledge/knowledge_retriever.hpp"
#include "app/knowledge/views/knowledge_evidence_panel.hpp"
#include "app/knowledge/views/knowledge_toolbar.hpp"
#include "app/knowledge/views/knowledge_trace_view.hpp"
#include "app/knowledge/views/knowledge_views_test_support.hpp"
#include "engine/widgets/ticker_provider.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/wait_list.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace tarvik::knowledge_views_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kPayments =
    "# 결제\n"
    "결제가 실패하면 카드사 응답을 기록하고 한 번 다시 시도합니다.\n"
    "\n"
    "## 결제 실패 처리\n"
    "실패가 두 번 이어지면 주문을 보류하고 고객에게 알립니다.\n"
    "\n"
    "## 환불\n"
    "환불은 결제 후 7일 안에만 됩니다.\n"
    "\n"
    "- [ ] 부분 환불을 허용할까요?\n";

KnowledgeReadProgress midRead() {
  KnowledgeReadProgress progress;
  progress.paths = std::make_shared<const std::vector<std::string>>(
      std::vector<std::string>{"README.md", "docs/설치.md", "docs/guide.md", "docs/04-b.md", "docs/05-c.md"});
  progress.done = 2;
  progress.sources.push_back(std::make_shared<const KnowledgeSource>(KnowledgeSource{.path = "README.md", .text = "# 제품 개요\n본문"}));
  progress.skipped = {"docs/설치.md"};
  return progress;
}

/// Searches that wait on the pool until the test lets them go, in the order they began.
/// Each keeps only a weak hold on the trace it answered: once that is gone, the page has
/// dropped it.
class SearchGate {
 public:
  KnowledgePage::Search search() {
    return [this](const KnowledgeGraph& graph, std::string_view question, int depth, KnowledgeTraversal traversal) {
      std::unique_lock lock(mutex_);
      const std::size_t index = asked_.size();
      asked_.emplace_back(question);
      changed_.wait(lock, [&] { return released_ > index; });
      auto trace = std::make_shared<const KnowledgeTrace>(KnowledgeRetriever().search(graph, question, depth, traversal));
      answers_.push_back(trace);
      return trace;
    };
  }

  /// Lets the first `count` searches finish.
  void release(std::size_t count = std::numeric_limits<std::size_t>::max()) {
    std::lock_guard lock(mutex_);
    released_ = count;
    changed_.notify_all();
  }

  std::vector<std::string> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

  /// The `index`th search has answered and nothing holds its trace any more.
  bool dropped(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return index < answers_.size() && answers_[index].expired();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> asked_;
  std::vector<std::weak_ptr<const KnowledgeTrace>> answers_;
  std::size_t released_ = 0;
};

class KnowledgePageTest : public ::testing::Test {
 protected:
  KnowledgePageTest() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // One folder per process: copies of the suite may run side by side on one machine.
    root = fs::path(::testing::TempDir()) /
           ("knowledge_page_" + std::to_string(::getpid()) + "_" + std::string(info->name())) / "가계부";
    fs::remove_all(root.parent_path());
    fs::create_directories(root);
  }
  ~KnowledgePageTest() override {
    gate.release();
    t.pumpWidget(engine::SizedBox({}));
    fs::remove_all(root.parent_path());
  }

  void write(const std::string& relative, const std::string& text) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative) << text;
  }

  void writeProject() {
    write("README.md", "# 가계부\n가족이 함께 쓰는 가계부 앱입니다. 결제와 환불을 다룹니다.\n");
    write("docs/payments.md", kPayments);
  }

  /// Reads through the real repository unless a test scripts `script`, and counts the
  /// reads that ended either way.
  KnowledgePage::Open open() {
    return [this](std::string directory, KnowledgeReadOptions options) -> awaitable<KnowledgeRepositoryLoad> {
      ++started;
      struct Count {
        int& ended;
        ~Count() { ++ended; }
      } count{ended};
      auto reading = script ? script(std::move(directory), std::move(options))
                            : KnowledgeRepository::open(std::move(directory), std::move(options));
      co_return co_await std::move(reading);
    };
  }

  void show(double scale = 1) {
    t.pumpWidget(app(rebuilder.live([this] {
                       return engine::TickerMode({.enabled = shown,
                                                  .child = KnowledgePage({.directory = directory,
                                                                          .onChooseApp = [this] { ++chosen; },
                                                                          .projectName = projectName,
                                                                          .onOpenSource = onOpenSource,
                                                                          .request = request,
                                                                          .open = open(),
                                                                          .search = search})});
                     }),
                     scale));
  }

  void rebuild() {
    rebuilder.rebuild();
    t.pump();
  }

  /// Waits until the page is no longer loading and every read it started has ended, then
  /// lets the page settle.
  void settle() {
    ASSERT_TRUE(t.runAsync([this] {
      t.pump();
      return !toolbar().props.organizing && ended == started;
    }));
    t.pumpAndSettle();
  }

  void selectTab(int tab) {
    toolbar().props.onTab(tab);
    t.pump();
  }

  const KnowledgeToolbar& toolbar() const { return t.widget<KnowledgeToolbar>(byKey("knowledge.toolbar")); }

  /// The trace the evidence panel shows, or null when it is not shown.
  const KnowledgeTrace* shownTrace() const {
    const auto panel = byKey("knowledge.evidencePanel");
    return t.exists(panel) ? t.widget<KnowledgeEvidencePanel>(panel).props.trace : nullptr;
  }

  /// Waits until the evidence panel shows a trace that `wanted` accepts.
  void awaitTrace(const std::function<bool(const KnowledgeTrace&)>& wanted) {
    ASSERT_TRUE(t.runAsync([&] {
      t.pump();
      const KnowledgeTrace* trace = shownTrace();
      return trace && wanted(*trace);
    }));
  }

  /// Waits until the page has either dropped the gate's `index`th answer or shows a trace.
  void awaitDropped(std::size_t index) {
    ASSERT_TRUE(t.runAsync([&] {
      t.pump();
      return gate.dropped(index) || shownTrace();
    }));
    EXPECT_TRUE(gate.dropped(index));
  }

  /// Asks without waiting for the answer.
  void submit(const std::string& question) {
    t.enterText(byKey("knowledge.question"), question);
    t.tap(byKey("knowledge.ask"));
    t.pump();
  }

  void ask(const std::string& question) {
    submit(question);
    awaitTrace([&](const KnowledgeTrace& trace) { return trace.question == question; });
  }

  /// Declared before the tester: searches still held on the pool when the test ends use
  /// it until the tester's loop has taken their answers.
  SearchGate gate;
  engine::WidgetTester t{{1280, 800}};
  Rebuilder rebuilder;
  fs::path root;
  std::optional<std::string> directory;
  std::optional<std::string> projectName;
  std::function<void(std::string, int)> onOpenSource;
  std::optional<KnowledgeEvidenceRequest> request;
  /// Whether the main window shows the page's slot.
  bool shown = true;
  KnowledgePage::Open script;
  /// The retriever with the page's settings when empty.
  KnowledgePage::Search search;
  int started = 0;
  int ended = 0;
  int chosen = 0;
};

TEST(KnowledgePageTitle, ProjectNameThenFolderNameThenProject) {
  EXPECT_EQ(KnowledgePage::titleOf("우리 가계부", "/work/apps/gagyebu"), "우리 가계부");
  EXPECT_EQ(KnowledgePage::titleOf(std::nullopt, "/work/apps/gagyebu/"), "gagyebu");
  EXPECT_EQ(KnowledgePage::titleOf(std::nullopt, "/"), "프로젝트");
  EXPECT_EQ(KnowledgePage::titleOf(std::nullopt, std::nullopt), "프로젝트");
}

TEST_F(KnowledgePageTest, WithoutAFolderOnlyTheChooseButtonShows) {
  show();
  settle();
  EXPECT_EQ(toolbar().props.title, "프로젝트");
  EXPECT_FALSE(t.exists(byKey("knowledge.question")));
  EXPECT_FALSE(t.exists(byKey("knowledge.empty")));
  t.tap(byKey("knowledge.chooseApp"));
  EXPECT_EQ(chosen, 1);
}

TEST_F(KnowledgePageTest, LoadsTheFolderThenAnswersAQuestionOnTheTraceTab) {
  writeProject();
  directory = root.string();
  show();
  // The first build already shows the rebuild card.
  EXPECT_TRUE(t.exists(byKey("knowledge.organizing")));
  EXPECT_TRUE(toolbar().props.organizing);
  settle();
  EXPECT_FALSE(t.exists(byKey("knowledge.organizing")));
  EXPECT_EQ(toolbar().props.title, "가계부");
  EXPECT_EQ(toolbar().props.documents.size(), 2u);
  EXPECT_EQ(toolbar().props.tabs, (std::vector<std::string>{"지도", "문서", "열린 질문"}));
  EXPECT_TRUE(t.exists(byKey("knowledge.node.section-2")));
  EXPECT_TRUE(t.exists(engine::find::text("열린 질문 1")));
  EXPECT_TRUE(t.exists(engine::find::textContaining("문서 2개 · 그래프 노드 ")));

  ask("결제가 실패하면?");
  EXPECT_EQ(toolbar().props.selectedTab, 3);
  EXPECT_EQ(toolbar().props.tabs.back(), "검색 경로");
  const auto& panel = t.widget<KnowledgeEvidencePanel>(byKey("knowledge.evidencePanel"));
  ASSERT_NE(panel.props.trace, nullptr);
  EXPECT_EQ(panel.props.trace->question, "결제가 실패하면?");
  EXPECT_FALSE(panel.props.trace->evidence.empty());
  EXPECT_EQ(panel.props.trace->depth, 2);

  // Three hops deep re-asks the same question with the same walk.
  t.tap(byKey("knowledge.trace.depth.3"));
  awaitTrace([](const KnowledgeTrace& trace) { return trace.depth == 3; });
  const auto& deeper = t.widget<KnowledgeEvidencePanel>(byKey("knowledge.evidencePanel"));
  EXPECT_EQ(deeper.props.trace->question, "결제가 실패하면?");
  EXPECT_EQ(deeper.props.trace->depth, 3);
  EXPECT_EQ(deeper.props.trace->traversal, KnowledgeTraversal::bfs);

  // Return in the field asks as the button does.
  t.enterText(byKey("knowledge.question"), "결제 실패 처리는?");
  t.sendKeyEvent(engine::LogicalKeyboardKey::enter);
  awaitTrace([](const KnowledgeTrace& trace) { return trace.question == "결제 실패 처리는?"; });

  // A reload on the trace tab stays there.
  t.tap(byKey("knowledge.reorganize"));
  settle();
  EXPECT_EQ(toolbar().props.selectedTab, 3);
  // On another tab it returns to the map.
  selectTab(1);
  t.tap(byKey("knowledge.reorganize"));
  settle();
  EXPECT_EQ(toolbar().props.selectedTab, 0);
}

// One search runs at a time: questions asked meanwhile replace the one waiting, and the
// answer to a question overtaken while it ran is never shown.
TEST_F(KnowledgePageTest, AQuestionAskedWhileASearchRunsWinsAndTheOvertakenAnswerIsNeverShown) {
  writeProject();
  directory = root.string();
  search = gate.search();
  show();
  settle();
  submit("결제가 실패하면?");
  ASSERT_TRUE(t.runAsync([&] { return gate.asked().size() == 1; }));
  submit("환불은 언제까지?");
  submit("결제 실패 처리는?");
  gate.release(1);
  awaitDropped(0);
  ASSERT_TRUE(t.runAsync([&] { return gate.asked().size() == 2; }));
  EXPECT_EQ(shownTrace(), nullptr);
  EXPECT_EQ(toolbar().props.tabs.size(), 3u);
  EXPECT_EQ(toolbar().props.selectedTab, 0);

  gate.release();
  awaitTrace([](const KnowledgeTrace& trace) { return trace.question == "결제 실패 처리는?"; });
  EXPECT_EQ(toolbar().props.selectedTab, 3);
  EXPECT_EQ(gate.asked(), (std::vector<std::string>{"결제가 실패하면?", "결제 실패 처리는?"}));
}

// An answer for a graph the page no longer shows, overtaken by an agent team's trace, or
// for a page that is gone, is dropped.
TEST_F(KnowledgePageTest, AnswersForAGraphNoLongerShownOrOvertakenOrForAPageGoneAreDropped) {
  writeProject();
  const fs::path other = root.parent_path() / "other";
  fs::create_directories(other);
  std::ofstream(other / "README.md") << "# 주문\n결제가 끝나면 주문을 확정합니다.\n";
  directory = root.string();
  search = gate.search();
  show();
  settle();
  const auto expectNoTrace = [&](const char* after) {
    EXPECT_EQ(shownTrace(), nullptr) << after;
    EXPECT_EQ(toolbar().props.tabs.size(), 3u) << after;
    EXPECT_EQ(toolbar().props.selectedTab, 0) << after;
  };

  // A reload that finishes while the search runs brings a new graph.
  submit("결제가 실패하면?");
  ASSERT_TRUE(t.runAsync([&] { return gate.asked().size() == 1; }));
  t.tap(byKey("knowledge.reorganize"));
  settle();
  gate.release(1);
  awaitDropped(0);
  expectNoTrace("reload");

  submit("환불은 언제까지?");
  ASSERT_TRUE(t.runAsync([&] { return gate.asked().size() == 2; }));
  directory = other.string();
  rebuild();
  settle();
  gate.release(2);
  awaitDropped(1);
  expectNoTrace("other folder");

  // The new folder's graph answers.
  gate.release(3);
  ask("결제가 끝나면?");

  // An agent team's trace shown while a search runs overtakes it.
  submit("주문은 언제 확정돼?");
  ASSERT_TRUE(t.runAsync([&] { return gate.asked().size() == 4; }));
  const auto sent = std::make_shared<const KnowledgeTrace>(sampleTrace());
  request = KnowledgeEvidenceRequest{.serial = 1, .trace = sent};
  rebuild();
  t.pump();
  ASSERT_EQ(shownTrace(), sent.get());
  gate.release(4);
  ASSERT_TRUE(t.runAsync([&] {
    t.pump();
    return gate.dropped(3) || shownTrace() != sent.get();
  }));
  EXPECT_EQ(shownTrace(), sent.get());

  // A page gone before its answer comes.
  submit("주문은 언제 확정돼?");
  ASSERT_TRUE(t.runAsync([&] { return gate.asked().size() == 5; }));
  t.pumpWidget(engine::SizedBox({}));
  gate.release();
  ASSERT_TRUE(t.runAsync([&] { return gate.dropped(4); }));
}

TEST_F(KnowledgePageTest, EmptyKnowledgeOnTheMapTabButThePanesStillShow) {
  directory = root.string();
  show();
  settle();
  EXPECT_TRUE(t.exists(byKey("knowledge.empty")));
  EXPECT_FALSE(t.exists(byKey("knowledge.question")));
  selectTab(1);
  EXPECT_TRUE(t.exists(engine::find::byType<KnowledgeDocumentsPane>()));
  selectTab(2);
  EXPECT_TRUE(t.exists(engine::find::byType<KnowledgeQuestionsPane>()));
}

// Whatever makes a current read fail, loading ends with the message and a retry, and
// what was shown before stays.
TEST_F(KnowledgePageTest, AnyFailureOfTheCurrentLoadEndsLoadingWithRetry) {
  writeProject();
  directory = root.string();
  show();
  settle();
  ASSERT_EQ(toolbar().props.documents.size(), 2u);
  const std::vector<std::pair<std::string, std::function<void()>>> failures{
      {"graph build failed", [] { throw std::runtime_error("graph build failed"); }},
      {"unreadable", [] { throw std::logic_error("unreadable"); }},
      {"docs: Permission denied", [] {
         throw fs::filesystem_error("docs", std::make_error_code(std::errc::permission_denied));
       }}};
  for (const auto& [message, fail] : failures) {
    script = [fail](std::string, KnowledgeReadOptions) -> awaitable<KnowledgeRepositoryLoad> {
      fail();
      co_return KnowledgeRepositoryLoad{};
    };
    t.tap(byKey("knowledge.reorganize"));
    settle();
    EXPECT_FALSE(t.exists(byKey("knowledge.organizing"))) << message;
    EXPECT_FALSE(toolbar().props.organizing) << message;
    EXPECT_TRUE(t.exists(engine::find::textContaining(message))) << message;
    EXPECT_EQ(toolbar().props.documents.size(), 2u) << message;
  }
  script = {};
  t.tap(byKey("knowledge.retry"));
  settle();
  EXPECT_FALSE(t.exists(byKey("knowledge.retry")));
  EXPECT_TRUE(t.exists(byKey("knowledge.node.project")));
}

TEST_F(KnowledgePageTest, StoppingKeepsWhatWasShownAndTheAbandonedReadChangesNothing) {
  writeProject();
  directory = root.string();
  show();
  settle();
  bool hold = true;
  platform::WaitList released;
  script = [&](std::string, KnowledgeReadOptions options) -> awaitable<KnowledgeRepositoryLoad> {
    options.onProgress(midRead());
    while (hold) co_await released.wait();
    // A late read with other documents: the page must not take them.
    KnowledgeRepositoryLoad late;
    late.documents.push_back({.path = "docs/late.md", .title = "늦음", .content = "# 늦음"});
    co_return late;
  };
  t.tap(byKey("knowledge.reorganize"));
  t.runAsync([&] { return started == 2; });
  t.pump();
  EXPECT_TRUE(t.exists(byKey("knowledge.organizing")));
  EXPECT_EQ(toolbar().props.organizing, true);
  t.tap(byKey("knowledge.reorganize"));
  t.pump();
  EXPECT_FALSE(t.exists(byKey("knowledge.organizing")));
  EXPECT_EQ(toolbar().props.documents.size(), 2u);
  hold = false;
  released.notifyAll();
  settle();
  EXPECT_EQ(toolbar().props.documents.size(), 2u);
  EXPECT_FALSE(toolbar().props.organizing);
}

TEST_F(KnowledgePageTest, EvidenceRequestsByTheirSerialAndWhatOpeningEvidenceHighlights) {
  write("docs/auth.md", "# Auth\n" + std::string(60, '\n'));
  directory = root.string();
  auto trace = std::make_shared<const KnowledgeTrace>(sampleTrace());
  request = KnowledgeEvidenceRequest{.serial = 1, .trace = trace};
  show();
  settle();
  EXPECT_EQ(toolbar().props.selectedTab, 3);
  EXPECT_EQ(t.widget<KnowledgeEvidencePanel>(byKey("knowledge.evidencePanel")).props.trace, trace.get());
  EXPECT_TRUE(t.exists(engine::find::text(trace->question)));

  // The same request again changes nothing; a higher serial shows it again.
  selectTab(0);
  rebuild();
  EXPECT_EQ(toolbar().props.selectedTab, 0);
  request->serial = 2;
  rebuild();
  t.pump();
  EXPECT_EQ(toolbar().props.selectedTab, 3);

  // Evidence 1 spans lines 44 to 52; a node without evidence opens at its own line.
  t.tap(byKey("knowledge.evidence.open.1"));
  t.pump();
  const auto& view = t.widget<KnowledgeDocumentView>(byKey("knowledge.document.docs/auth.md"));
  EXPECT_EQ(view.props.highlight, (KnowledgeLineRange{.start = 44, .end = 52}));
  EXPECT_TRUE(view.props.reading == false);

  // Another folder drops the trace and its tab; the tab number stays until chosen.
  fs::create_directories(root.parent_path() / "other");
  directory = (root.parent_path() / "other").string();
  rebuild();
  EXPECT_EQ(toolbar().props.tabs.size(), 3u);
  EXPECT_EQ(toolbar().props.selectedTab, 3);
  settle();
}

// A trace plays once by itself, and the replay action plays it again; hiding the page
// shows the end at once, and showing the trace tab again does not replay it.
TEST_F(KnowledgePageTest, HidingThePageFinishesTheTraceWhichThenDoesNotReplayByItself) {
  directory = root.string();
  request = KnowledgeEvidenceRequest{.serial = 1, .trace = std::make_shared<const KnowledgeTrace>(sampleTrace())};
  show();
  settle();
  const auto motion = [this] { return t.widget<KnowledgeTraceView>(byKey("knowledge.traceView")).props.motion; };
  ASSERT_EQ(toolbar().props.selectedTab, 3);
  EXPECT_GT(motion()->duration(), 0);
  EXPECT_EQ(motion()->time(), motion()->duration());

  t.tap(byKey("knowledge.trace.replay"));
  for (int frame = 0; frame < 10; ++frame) t.pump(16ms);
  ASSERT_TRUE(motion()->playing());
  ASSERT_LT(motion()->time(), motion()->duration());
  shown = false;
  rebuild();
  EXPECT_FALSE(motion()->playing());
  EXPECT_EQ(motion()->time(), motion()->duration());

  shown = true;
  rebuild();
  selectTab(0);
  selectTab(3);
  t.pump(16ms);
  EXPECT_FALSE(motion()->playing());
  EXPECT_EQ(motion()->time(), motion()->duration());
}

TEST_F(KnowledgePageTest, OpenQuestionsAnswerInTheEditorOrInTheDocumentsTab) {
  writeProject();
  directory = root.string();
  std::vector<std::pair<std::string, int>> opened;
  onOpenSource = [&](std::string path, int line) { opened.emplace_back(std::move(path), line); };
  show();
  settle();
  selectTab(2);
  const auto& pane = t.widget<KnowledgeQuestionsPane>(engine::find::byType<KnowledgeQuestionsPane>());
  ASSERT_EQ(pane.props.questions.size(), 1u);
  const KnowledgeQuestionEntry entry = pane.props.questions.front();
  pane.props.onAnswer(entry);
  EXPECT_EQ(opened, (std::vector<std::pair<std::string, int>>{{"docs/payments.md", 10}}));

  onOpenSource = {};
  rebuild();
  t.widget<KnowledgeQuestionsPane>(engine::find::byType<KnowledgeQuestionsPane>()).props.onAnswer(entry);
  t.pump();
  EXPECT_EQ(toolbar().props.selectedTab, 1);
  EXPECT_EQ(t.widget<KnowledgeDocumentsPane>(engine::find::byType<KnowledgeDocumentsPane>()).props.selected->path,
            "docs/payments.md");
}

// --- Goldens: the page in the main window's (dark) theme at text scales 1 and 1.25. ---

class KnowledgePageGolden : public KnowledgePageTest, public ::testing::WithParamInterface<double> {
 protected:
  void expectGolden(const std::string& name) {
    const auto result = t.matchesGolden(goldenPath(name, GetParam()));
    EXPECT_TRUE(result.matches) << name << ": " << result.message;
  }
};

TEST_P(KnowledgePageGolden, NoFolderEmptyKnowledgeAndMidRead) {
  show(GetParam());
  settle();
  expectGolden("page_no_folder");

  directory = root.string();
  rebuild();
  settle();
  expectGolden("page_empty");

  bool hold = true;
  platform::WaitList released;
  script = [&](std::string, KnowledgeReadOptions options) -> awaitable<KnowledgeRepositoryLoad> {
    options.onProgress(midRead());
    while (hold) co_await released.wait();
    co_return KnowledgeRepositoryLoad{};
  };
  t.tap(byKey("knowledge.start"));
  t.runAsync([&] { return started == 2; });
  t.pumpAndSettle();
  expectGolden("page_mid_read");
  hold = false;
  released.notifyAll();
  settle();
}

TEST_P(KnowledgePageGolden, MapAfterRevealWithAHoveredSectionThenTheTrace) {
  writeProject();
  directory = root.string();
  show(GetParam());
  settle();
  t.hover(t.getCenter(byKey("knowledge.node.section-2")));
  t.pumpAndSettle();
  expectGolden("page_map_hovered");

  t.removeMouse();
  ask("결제가 실패하면 어떻게 돼?");
  for (int frame = 0; frame < 60; ++frame) t.pump(16ms);
  expectGolden("page_trace_mid_play");
  t.pumpAndSettle();
  expectGolden("page_trace_finished");
}

INSTANTIATE_TEST_SUITE_P(TextScales, KnowledgePageGolden, ::testing::Values(1.0, 1.25),
                         [](const ::testing::TestParamInfo<double>& info) { return info.param > 1 ? "125" : "100"; });

}  // namespace
}  // namespace tarvik::knowledge_views_test
