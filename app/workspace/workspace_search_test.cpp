#include "app/workspace/workspace_search.hpp"

#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/base/errors.hpp"

namespace tarvik {
namespace {

class SearchTest : public testing::TempWorkspace {
 protected:
  // A search's worker hands its last message to the loop when it stops; let the loop take
  // it before the loop goes away.
  void TearDown() override {
    loop.run();
    TempWorkspace::TearDown();
  }
};

struct Collected {
  std::vector<SearchHit> hits;
  std::exception_ptr error;
};

awaitable<Collected> drain(platform::Stream<SearchHit> stream) {
  Collected out;
  while (true) {
    try {
      auto hit = co_await stream.next();
      if (!hit) break;
      out.hits.push_back(std::move(*hit));
    } catch (...) {
      out.error = std::current_exception();
    }
  }
  co_return out;
}

WorkspaceSearch::CandidateProvider fixed(std::vector<std::string> candidates) {
  return [candidates]() -> awaitable<std::vector<std::string>> { co_return candidates; };
}

SearchRequest request(std::string query, bool isRegex = false, bool matchCase = false, bool wholeWord = false,
                      std::vector<std::string> excludes = {}) {
  return SearchRequest{std::move(query), isRegex, matchCase, wholeWord, std::move(excludes)};
}

std::vector<std::string> brief(const std::vector<SearchHit>& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) {
    out.push_back(h.path + ":" + std::to_string(h.line) + ":" + std::to_string(h.column) + "+" +
                  std::to_string(h.matchLength));
  }
  return out;
}

TEST_F(SearchTest, FindsPlainRegexWholeWordAndCaseMatchesInCandidateOrder) {
  put("a.txt", "Foo foo\n\tfood, foo.\n");
  put("b/é.txt", "ééfoo\r\nbar\r\n");
  put("c.txt", "nothing here\n");
  WorkspaceSearch search(loop.executor(), fixed({"b/é.txt", "a.txt", "c.txt"}), root);
  const struct {
    SearchRequest request;
    std::vector<std::string> hits;
  } cases[] = {
      {request("foo"), {"b/é.txt:1:3+3", "a.txt:1:1+3", "a.txt:1:5+3", "a.txt:2:2+3", "a.txt:2:8+3"}},
      {request("foo", false, true), {"b/é.txt:1:3+3", "a.txt:1:5+3", "a.txt:2:2+3", "a.txt:2:8+3"}},
      {request("foo", false, false, true), {"a.txt:1:1+3", "a.txt:1:5+3", "a.txt:2:8+3"}},
      {request("fo+d?\\b", true, true), {"b/é.txt:1:3+3", "a.txt:1:5+3", "a.txt:2:2+4", "a.txt:2:8+3"}},
      {request("^bar\r$", true), {"b/é.txt:2:1+4"}},
      {request("foo\nfood"), {}},
  };
  for (const auto& c : cases) {
    const auto result = run(drain(run(search.search(c.request))));
    EXPECT_FALSE(result.error);
    EXPECT_EQ(brief(result.hits), c.hits) << c.request.query;
  }
  const auto crlf = run(drain(run(search.search(request("bar")))));
  ASSERT_EQ(crlf.hits.size(), 1u);
  EXPECT_EQ(crlf.hits[0].lineText, "bar\r");
  EXPECT_EQ(search.lastSummary(), (SearchSummary{1, 0, 0}));
}

TEST_F(SearchTest, ExcludesSkipsAndCounts) {
  put("build/out.js", "x");
  put("src/build/gen.js", "x");
  put("src/app.min.js", "x");
  put("keep.min.js", "x");
  put("src/main.js", "x\nx");
  put("image.png", std::string("\x89PNG\r\n\x1a\n\xff x", 11));
  WorkspaceSearch search(loop.executor(),
                         fixed({"build/out.js", "src/build/gen.js", "src/app.min.js", "keep.min.js", "src/main.js",
                                "image.png", "missing.txt"}),
                         root);
  const auto result =
      run(drain(run(search.search(request("x", false, false, false, {"build/", "*.min.js", "!keep.min.js"})))));
  EXPECT_EQ(brief(result.hits), (std::vector<std::string>{"keep.min.js:1:1+1", "src/main.js:1:1+1", "src/main.js:2:1+1"}));
  EXPECT_EQ(search.lastSummary(), (SearchSummary{2, 2, 3}));

  WorkspaceSearch empty(loop.executor(), fixed({}), root);
  EXPECT_TRUE(run(drain(run(empty.search(request("x"))))).hits.empty());
  EXPECT_EQ(empty.lastSummary(), (SearchSummary{0, 0, 0}));
}

TEST_F(SearchTest, LargeAndBinaryFilesAreSkippedAndCounted) {
  std::string large;
  while (large.size() <= (16u << 20)) large += "x hit\n";
  put("large.txt", large);
  put("nul.txt", std::string("hit\0hit\n", 8));  // valid UTF-8, but binary
  put("late-nul.txt", "hit\n" + std::string(9000, ' ') + std::string(1, '\0'));
  put("text.txt", "hit\n");
  WorkspaceSearch search(loop.executor(), fixed({"large.txt", "nul.txt", "late-nul.txt", "text.txt"}), root);
  const auto result = run(drain(run(search.search(request("hit")))));
  EXPECT_EQ(brief(result.hits), (std::vector<std::string>{"late-nul.txt:1:1+3", "text.txt:1:1+3"}));
  EXPECT_EQ(search.lastSummary(), (SearchSummary{2, 2, 0}));
}

TEST_F(SearchTest, RefusesBadInputWithoutDisturbingTheRunningSearch) {
  put("a.txt", "needle\n");
  bool release = false;
  auto slow = [&release]() -> awaitable<std::vector<std::string>> {
    auto nothing = [] {};
    while (!release) co_await platform::runOffLoop(nothing);
    co_return std::vector<std::string>{"a.txt"};
  };
  WorkspaceSearch search(loop.executor(), slow, root);
  auto stream = run(search.search(request("needle")));
  EXPECT_THROW(run(search.search(request("   "))), platform::ArgumentError);
  EXPECT_THROW(run(search.search(request("(", true))), platform::FormatError);
  try {
    run(search.search(request("x", false, false, false, {"ok/", "[[:nope:]]"})));
    FAIL();
  } catch (const SearchExcludeException& error) {
    EXPECT_EQ(error.pattern(), "[[:nope:]]");
  }
  release = true;
  EXPECT_EQ(brief(run(drain(stream)).hits), std::vector<std::string>{"a.txt:1:1+6"});
}

TEST_F(SearchTest, ANewSearchEndsTheOldStreamAtOnce) {
  for (int i = 0; i < 50; ++i) put("f" + std::to_string(i) + ".txt", "old new\n");
  std::vector<std::string> candidates;
  for (int i = 0; i < 50; ++i) candidates.push_back("f" + std::to_string(i) + ".txt");
  // Candidates come only once the test lets them: a search's worker cannot deliver hits
  // before the next search or the cancel replaces it.
  // Shared: a replaced search's provider may still be waiting when the test ends.
  auto hold = std::make_shared<bool>(true);
  auto held = [hold, candidates]() -> awaitable<std::vector<std::string>> {
    auto nothing = [] {};
    while (*hold) co_await platform::runOffLoop(nothing);
    co_return candidates;
  };
  WorkspaceSearch search(loop.executor(), held, root);
  auto first = run(search.search(request("old")));
  auto second = run(search.search(request("new")));
  *hold = false;
  const auto firstHits = run(drain(first)).hits;
  const auto secondHits = run(drain(second)).hits;
  EXPECT_TRUE(firstHits.empty());
  ASSERT_EQ(secondHits.size(), 50u);
  for (const auto& hit : secondHits) EXPECT_EQ(hit.column, 5);

  *hold = true;
  auto third = run(search.search(request("new")));
  run(search.cancel());
  *hold = false;
  EXPECT_TRUE(run(drain(third)).hits.empty());
}

TEST_F(SearchTest, AFailingProviderOrARunawayExpressionEndsTheStreamWithTheError) {
  auto failing = []() -> awaitable<std::vector<std::string>> {
    throw std::runtime_error("listing failed");
    co_return std::vector<std::string>{};
  };
  WorkspaceSearch broken(loop.executor(), failing, root);
  const auto result = run(drain(run(broken.search(request("x")))));
  EXPECT_TRUE(result.error);

  put("a.txt", std::string(40, 'a') + "!");
  WorkspaceSearch search(loop.executor(), fixed({"a.txt"}), root);
  const auto runaway = run(drain(run(search.search(request("(a+)+$", true, true)))));
  EXPECT_TRUE(runaway.error);
}

}  // namespace
}  // namespace tarvik
