#include "app/search/search_bloc.hpp"

#include "app/workspace/testing/temp_workspace.hpp"
#include "app/workspace/workspace_search.hpp"

#include <functional>

namespace tarvik {
namespace search_bloc_test {

TEST(SearchStateTest, ExcludePatternsSplitTrimAndDropEmptyPieces) {
  const struct {
    std::string text;
    std::vector<std::string> patterns;
  } cases[] = {
      {"*.g.dart, build/", {"*.g.dart", "build/"}},
      {"a,,b ,\n c", {"a", "b", "c"}},
      {" , \n,, ", {}},
      {"x,x", {"x", "x"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SearchState{.excludes = c.text}.excludePatterns(), c.patterns) << c.text;
  }
}

TEST(SearchStateTest, CanRunNeedsTextAndNoRunAndClearFlagsWin) {
  EXPECT_FALSE(SearchState{.query = "   "}.canRun());
  EXPECT_TRUE(SearchState{.query = "  x"}.canRun());
  EXPECT_FALSE((SearchState{.query = "x", .phase = SearchPhase::running}.canRun()));
  const SearchState erred{.regexError = "bad"};
  EXPECT_EQ(erred.copyWith({.regexError = "new", .clearRegexError = true}).regexError, std::nullopt);
  EXPECT_EQ(erred.copyWith({.query = "q"}).regexError, "bad");
}

/// A generated folder searched by the real workspace search; the candidates can be held
/// back to keep a run going.
class SearchBlocTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    for (int i = 0; i < 20; ++i) put("src/f" + std::to_string(i) + ".txt", "alpha foo\n  foo bar\nnothing\n");
    put("notes.md", "Foo  foo\n");
    for (int i = 0; i < 20; ++i) candidates.push_back("src/f" + std::to_string(i) + ".txt");
    candidates.push_back("notes.md");
    search = std::make_unique<WorkspaceSearch>(
        loop.executor(),
        [this]() -> awaitable<std::vector<std::string>> {
          auto nothing = [] {};
          while (hold) co_await platform::runOffLoop(nothing);
          co_return candidates;
        },
        root);
    bloc = std::make_unique<SearchBloc>(loop.executor(), *search);
    stateListener = bloc->addListener([this] { ++notifications; });
  }
  void TearDown() override {
    hold = false;
    run(bloc->close());
    bloc.reset();
    search.reset();
    loop.run();
    TempWorkspace::TearDown();
  }
  void runUntil(const std::function<bool()>& done) {
    run([](const std::function<bool()>& d) -> awaitable<void> {
      auto nothing = [] {};
      while (!d()) co_await platform::runOffLoop(nothing);
    }(done));
  }
  void searchFor(std::string query) {
    bloc->add(SearchQueryChanged{std::move(query)});
    bloc->add(SearchRequested{});
  }
  void settle() {
    runUntil([this] { return bloc->state().phase != SearchPhase::running; });
  }

  std::vector<std::string> candidates;
  bool hold = false;
  std::unique_ptr<WorkspaceSearch> search;
  std::unique_ptr<SearchBloc> bloc;
  platform::Subscription stateListener;
  int notifications = 0;
};

TEST_F(SearchBlocTest, ARunCollectsEveryHitAndTheSummary) {
  searchFor("foo");
  settle();
  const auto& s = bloc->state();
  EXPECT_EQ(s.phase, SearchPhase::completed);
  EXPECT_EQ(s.matchCount, 42);
  EXPECT_EQ(s.fileCount, 21);
  EXPECT_EQ(bloc->collector().hits().size(), 42u);
  EXPECT_EQ(bloc->collector().pathKeys().front(), "src/f0.txt");
  EXPECT_EQ(bloc->collector().pathKeys().size(), 21u);

  // Nothing found: completed with the summary's counts.
  bloc->add(SearchExcludesChanged{"src/"});
  searchFor("zebra");
  settle();
  EXPECT_EQ(bloc->state().phase, SearchPhase::completed);
  EXPECT_EQ(bloc->state().matchCount, 0);
  EXPECT_EQ(bloc->state().excludedFileCount, 20);
  EXPECT_TRUE(bloc->collector().isEmpty());
}

TEST_F(SearchBlocTest, SpacesOnlyDoNothingAndLeadingSpacesAreSought) {
  searchFor("   ");
  loop.poll();
  EXPECT_EQ(bloc->state().phase, SearchPhase::idle);

  searchFor("  foo");
  settle();
  // Only the indented line of each file and the double space in the notes match.
  EXPECT_EQ(bloc->state().matchCount, 21);
  EXPECT_EQ(bloc->collector().hits().front().column, 1);
  EXPECT_EQ(bloc->collector().hits().back().path, "notes.md");
  EXPECT_EQ(bloc->collector().hits().back().column, 4);
}

TEST_F(SearchBlocTest, ARequestWhileRunningIsIgnored) {
  hold = true;
  searchFor("foo");
  runUntil([this] { return bloc->state().phase == SearchPhase::running; });
  bloc->add(SearchQueryChanged{"bar"});
  bloc->add(SearchRequested{});
  loop.poll();
  hold = false;
  settle();
  // The run goes on with the query it started with.
  EXPECT_EQ(bloc->state().matchCount, 42);
  EXPECT_EQ(bloc->state().query, "bar");
}

TEST_F(SearchBlocTest, TwoRequestsAtOnceEndWithOneWholeRun) {
  bloc->add(SearchQueryChanged{"foo"});
  bloc->add(SearchRequested{});
  bloc->add(SearchRequested{});
  loop.poll();
  settle();
  loop.run();
  EXPECT_EQ(bloc->state().phase, SearchPhase::completed);
  EXPECT_EQ(bloc->state().matchCount, 42);
  EXPECT_EQ(bloc->collector().hits().size(), 42u);
}

TEST_F(SearchBlocTest, RefusedRequestsReportAndKeepTheEarlierHits) {
  searchFor("foo");
  settle();
  bloc->add(SearchRegexToggled{});
  searchFor("(foo");
  loop.poll();
  runUntil([this] { return bloc->state().regexError.has_value(); });
  EXPECT_EQ(bloc->state().phase, SearchPhase::completed);
  EXPECT_EQ(bloc->collector().hits().size(), 42u);
  bloc->add(SearchRegexToggled{});
  EXPECT_EQ(bloc->state().regexError, std::nullopt);

  bloc->add(SearchExcludesChanged{"ok/, [[:nope:]], [z"});
  bloc->add(SearchRequested{});
  runUntil([this] { return bloc->state().excludeError.has_value(); });
  EXPECT_EQ(*bloc->state().excludeError, "[[:nope:]] — unknown character class [:nope:]");
  EXPECT_EQ(bloc->collector().hits().size(), 42u);
  bloc->add(SearchExcludesChanged{"ok/"});
  EXPECT_EQ(bloc->state().excludeError, std::nullopt);

  // An accepted request clears both.
  bloc->add(SearchRegexToggled{});
  searchFor("(");
  runUntil([this] { return bloc->state().regexError.has_value(); });
  bloc->add(SearchExcludesChanged{"[[:nope:]]"});
  bloc->add(SearchRegexToggled{});
  bloc->add(SearchRegexToggled{});
  searchFor("(");
  runUntil([this] { return bloc->state().regexError.has_value(); });
  bloc->add(SearchRegexToggled{});
  bloc->add(SearchExcludesChanged{""});
  searchFor("foo");
  settle();
  EXPECT_EQ(bloc->state().regexError, std::nullopt);
  EXPECT_EQ(bloc->state().excludeError, std::nullopt);
}

// Hits come over in the search's batches: a stop after the first keeps exactly what had
// arrived, and none of the later batches.
TEST_F(SearchBlocTest, StopAfterTheFirstHitsKeepsThemAndNothingMoreArrives) {
  for (int i = 0; i < 120; ++i) {
    put("many/m" + std::to_string(i) + ".txt", "foo\nfoo\nfoo\nfoo\nfoo\n");
    candidates.push_back("many/m" + std::to_string(i) + ".txt");
  }
  int atStop = 0;
  auto stopper = bloc->addListener([&] {
    if (atStop == 0 && bloc->state().matchCount > 0 && bloc->state().phase == SearchPhase::running) {
      atStop = bloc->state().matchCount;
      bloc->add(SearchStopped{});
    }
  });
  searchFor("foo");
  runUntil([this] { return bloc->state().phase == SearchPhase::stopped; });
  loop.run();
  ASSERT_GT(atStop, 0);
  EXPECT_LE(atStop, 42 + 600);
  EXPECT_EQ(bloc->state().matchCount, atStop);
  EXPECT_EQ(bloc->state().fileCount, 0);
  EXPECT_EQ(bloc->collector().hits().size(), static_cast<std::size_t>(atStop));

  // Stopping again publishes nothing new.
  const int before = notifications;
  bloc->add(SearchStopped{});
  loop.run();
  EXPECT_EQ(notifications, before);
}

TEST_F(SearchBlocTest, ClearWhileRunningEmptiesEverythingButTheOptions) {
  bloc->add(SearchCaseToggled{});
  bloc->add(SearchExcludesChanged{"*.md"});
  bool cleared = false;
  auto clearer = bloc->collector().addListener([&] {
    if (!cleared && !bloc->collector().isEmpty()) {
      cleared = true;
      bloc->add(SearchCleared{});
    }
  });
  searchFor("foo");
  runUntil([this] { return bloc->state().phase == SearchPhase::idle && bloc->state().query.empty(); });
  loop.run();
  const auto& s = bloc->state();
  EXPECT_EQ(s, (SearchState{.matchCase = true, .excludes = "*.md"}));
  EXPECT_TRUE(bloc->collector().isEmpty());
}

TEST_F(SearchBlocTest, CloseIgnoresLaterEvents) {
  hold = true;
  searchFor("foo");
  runUntil([this] { return bloc->state().phase == SearchPhase::running; });
  run(bloc->close());
  bloc->add(SearchQueryChanged{"other"});
  hold = false;
  loop.run();
  EXPECT_EQ(bloc->state().query, "foo");
  EXPECT_EQ(bloc->state().phase, SearchPhase::running);
}

}  // namespace search_bloc_test
}  // namespace tarvik
