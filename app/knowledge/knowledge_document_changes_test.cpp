#include "app/knowledge/knowledge_document_changes.hpp"

#include "app/workspace/directory_watcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/fake_clock.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <filesystem>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

class RefusingWatcher final : public DirectoryWatcher {
 public:
  std::optional<platform::Subscription> watch(const fs::path&, DirectoryWatchHandlers) override { return std::nullopt; }
};

std::vector<KnowledgeDocument> documents(const Strings& paths, const std::string& content = "text") {
  std::vector<KnowledgeDocument> out;
  for (const auto& p : paths) out.push_back({.path = p, .title = p, .content = content});
  return out;
}

class KnowledgeDocumentChangesTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    put("src/app.ts", "let a = 1;");
    put("docs/guide.md", "# Guide");
    put("build/x.ts", "x");
    put("node_modules/y.js", "y");
    put("coverage/z.ts", "z");
    put("Build/w.ts", "w");
  }

  std::unique_ptr<KnowledgeDocumentChanges> pollingTracker(KnowledgeDocumentChanges::Options options = {}) {
    return std::make_unique<KnowledgeDocumentChanges>(root, clock, loop.executor(), std::make_unique<RefusingWatcher>(),
                                                      options);
  }

  // Runs the loop until `done` holds or `limit` of real time passed.
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    platform::SystemClock real(loop.context());
    const auto deadline = real.now() + limit;
    auto wait = [&]() -> awaitable<bool> {
      while (!done()) {
        if (real.now() >= deadline) co_return false;
        co_await real.sleepFor(2ms);
      }
      co_return true;
    };
    return run(wait());
  }

  void touch(const std::string& relative, const std::string& bytes) {
    put(relative, bytes);
    // Stamps compare times and sizes: a new size makes the change visible however fast.
  }

  platform::FakeClock clock{loop.context()};
};

TEST_F(KnowledgeDocumentChangesTest, RealWatchMarksEveryOrganisedDocumentWithinATenthOfASecond) {
  platform::SystemClock real(loop.context());
  KnowledgeDocumentChanges tracker(root, real, loop.executor());
  run(tracker.watching());
  ASSERT_TRUE(tracker.isWatching());
  tracker.organized(documents({"README.md", "docs/guide.md"}));

  touch("docs/guide.md", "# Guide, rewritten");
  touch("build/x.ts", "changed");
  touch("node_modules/y.js", "changed");
  touch("src/app.ts", "let a = 2;");
  ASSERT_TRUE(waitFor([&] { return !tracker.sourcesFor("README.md").empty(); }, 100ms));
  EXPECT_EQ(tracker.sourcesFor("README.md"), Strings{"src/app.ts"});
  EXPECT_EQ(tracker.sourcesFor("docs/guide.md"), Strings{"src/app.ts"});

  // A folder made after the start is watched too, and a move records both names.
  fs::create_directories(root / "src" / "feature");
  waitFor([] { return false; }, 50ms);  // lets the new folder's watch be placed
  put("src/feature/new.dart", "x");
  fs::rename(root / "src" / "app.ts", root / "src" / "main.ts");
  ASSERT_TRUE(waitFor([&] { return tracker.sourcesFor("README.md").size() == 3; }, 500ms))
      << ::testing::PrintToString(tracker.sourcesFor("README.md"));
  auto recorded = tracker.sourcesFor("README.md");
  std::sort(recorded.begin(), recorded.end());
  EXPECT_EQ(recorded, (Strings{"src/app.ts", "src/feature/new.dart", "src/main.ts"}));
  tracker.dispose();
}

TEST_F(KnowledgeDocumentChangesTest, PollingRecordsChangesNewAndDeletedSources) {
  auto tracker = pollingTracker();
  run(tracker->checkSources());  // seeds, then compares
  tracker->organized(documents({"README.md"}));
  EXPECT_TRUE(tracker->sourcesFor("README.md").empty());

  touch("src/app.ts", "let a = 22;");
  touch("docs/guide.md", "markdown is not a source");
  touch("build/x.ts", "ignored folder");
  touch("coverage/z.ts", "ignored folder");
  touch("Build/w.ts", "other case is not ignored");
  touch("lib/new.DART", "new");
  fs::remove(root / "src" / "app.ts");
  touch("src/other.py", "print()");
  run(tracker->checkSources());
  auto recorded = tracker->sourcesFor("README.md");
  std::sort(recorded.begin(), recorded.end());
  EXPECT_EQ(recorded, (Strings{"Build/w.ts", "lib/new.DART", "src/app.ts", "src/other.py"}));
  EXPECT_TRUE(tracker->sourcesFor("docs/none.md").empty());
}

TEST_F(KnowledgeDocumentChangesTest, IncompleteWalksRecordOnlyFilesSeenBefore) {
  for (int i = 0; i < 20; ++i) put("a/f" + std::to_string(i) + ".ts", "x");
  auto tracker = pollingTracker({.walkLimit = 10});
  run(tracker->checkSources());
  tracker->organized(documents({"README.md"}));
  const auto seen = KnowledgeDocumentChanges::snapshotOf(root, 10, std::atomic<bool>(false));
  ASSERT_FALSE(seen.complete);
  ASSERT_FALSE(seen.files.empty());
  const std::string known = seen.files.begin()->first;
  put(known, "a longer text than before");
  fs::remove(root / "src" / "app.ts");
  run(tracker->checkSources());
  EXPECT_EQ(tracker->sourcesFor("README.md"), Strings{known});
}

TEST_F(KnowledgeDocumentChangesTest, TheWalkLimitCountsEveryListedEntry) {
  for (int i = 0; i < 9; ++i) put("few/f" + std::to_string(i) + ".md", "x");
  // The root lists 7 entries, "few" nine, "src", "docs" and "Build" one each; the ignored
  // folders count but are not entered.
  const std::atomic<bool> stop{false};
  EXPECT_TRUE(KnowledgeDocumentChanges::snapshotOf(root, 19, stop).complete);
  EXPECT_FALSE(KnowledgeDocumentChanges::snapshotOf(root, 18, stop).complete);
}

TEST_F(KnowledgeDocumentChangesTest, ReorganisingKeepsStaleSetsOfUnchangedDocuments) {
  auto tracker = pollingTracker();
  run(tracker->checkSources());
  tracker->organized(documents({"a.md", "b.md"}));
  touch("src/app.ts", "let a = 333;");
  run(tracker->checkSources());
  ASSERT_EQ(tracker->sourcesFor("a.md"), Strings{"src/app.ts"});
  auto next = documents({"a.md", "b.md"});
  next[1].content = "rewritten";
  tracker->organized(next);
  EXPECT_EQ(tracker->sourcesFor("a.md"), Strings{"src/app.ts"});
  EXPECT_TRUE(tracker->sourcesFor("b.md").empty());
}

TEST_F(KnowledgeDocumentChangesTest, PollsEveryTwoSecondsWhileActiveAndRefreshesEveryMinute) {
  auto tracker = pollingTracker();
  run(tracker->checkSources());
  tracker->organized(documents({"a.md"}));
  int notifications = 0;
  auto listening = tracker->addListener([&] { ++notifications; });
  tracker->setActive(true);
  touch("src/app.ts", "let a = 4444;");
  clock.advance(1999ms);
  EXPECT_TRUE(tracker->sourcesFor("a.md").empty());
  clock.advance(1ms);
  ASSERT_TRUE(waitFor([&] { return !tracker->sourcesFor("a.md").empty(); }, 1000ms));
  EXPECT_EQ(notifications, 1);
  tracker->setActive(false);
  clock.advance(58s);
  EXPECT_EQ(notifications, 2);  // the minute's refresh of the age text
  EXPECT_EQ(knowledgeOrganizedAgo(*tracker->organizedAt(), tracker->now()), "1분 전");
}

TEST(KnowledgeOrganizedAgo, AgeTexts) {
  const platform::WallTime at{std::chrono::seconds(1'000'000)};
  for (const auto& [elapsed, text] : std::vector<std::pair<std::chrono::seconds, std::string>>{
           {-5s, "방금"},
           {59s, "방금"},
           {60s, "1분 전"},
           {59min + 59s, "59분 전"},
           {1h, "1시간 전"},
           {23h + 59min, "23시간 전"},
           {24h, "1일 전"},
           {24h * 9 + 5h, "9일 전"},
       }) {
    EXPECT_EQ(knowledgeOrganizedAgo(at, at + elapsed), text) << elapsed.count();
  }
}

}  // namespace
}  // namespace tarvik
