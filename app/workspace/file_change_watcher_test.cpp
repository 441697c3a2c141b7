#include "app/workspace/file_change_watcher.hpp"

#include "app/workspace/human_edit_writer.hpp"
#include "app/workspace/inotify_directory_watcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/clock.hpp"
#include "platform/crypto/content_hash.hpp"

#include <cstdio>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

/// Folder watches that the test drives by hand.
class FakeDirectoryWatcher final : public DirectoryWatcher {
 public:
  std::optional<platform::Subscription> watch(const fs::path& folder, DirectoryWatchHandlers handlers) override {
    const auto key = folder.string();
    watches[key] = std::move(handlers);
    ++opened;
    return platform::Subscription([this, key] { watches.erase(key); });
  }
  void send(const fs::path& folder, RawFileEvent event) {
    if (const auto it = watches.find(folder.string()); it != watches.end()) it->second.onEvent(event);
  }
  void rescan(const fs::path& folder, bool ended) {
    if (const auto it = watches.find(folder.string()); it != watches.end()) it->second.onRescan(ended);
  }
  std::map<std::string, DirectoryWatchHandlers> watches;
  int opened = 0;
};

class WatcherTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    fake = std::make_shared<FakeDirectoryWatcher>();
    watcher = std::make_unique<FileChangeWatcher>(loop.executor(), root, fake);
    subscription = watcher->changes().listen([this](const FileChange& c) { seen.push_back(c); });
  }
  void TearDown() override {
    subscription.cancel();
    watcher.reset();
    TempWorkspace::TearDown();
  }
  /// Runs the loop until pending own-write checks have finished.
  void settle() {
    for (int i = 0; i < 50; ++i) {
      run(platform::runOffLoop([] {}));
      loop.poll();
    }
  }
  std::string abs(const std::string& relative) const { return (root / relative).string(); }

  std::shared_ptr<FakeDirectoryWatcher> fake;
  std::unique_ptr<FileChangeWatcher> watcher;
  platform::Subscription subscription;
  std::vector<FileChange> seen;
};

TEST_F(WatcherTest, ReportsOutsideChangesOfWatchedDocumentsOnly) {
  put("lib/a.dart", "a");
  put("lib/b.dart", "b");
  put("sub/pubspec.yaml", "x");
  put("pubspec.yaml", "x");
  for (const auto* key : {"lib/a.dart", "lib/b.dart", "sub/pubspec.yaml", "pubspec.yaml", ".gitignore"}) {
    run(watcher->watchDocument(key));
  }
  EXPECT_EQ(fake->opened, 3);  // lib, sub and the root; one watch per folder
  const auto lib = root / "lib";
  fake->send(lib, {abs("lib/a.dart"), RawFileEventKind::modified});
  fake->send(lib, {abs("lib/other.dart"), RawFileEventKind::modified});
  fake->send(lib, {abs("lib/gen"), RawFileEventKind::created, std::nullopt, true});
  fake->send(root / "sub", {abs("sub/pubspec.yaml"), RawFileEventKind::modified});
  fake->send(root, {abs("pubspec.yaml"), RawFileEventKind::modified});
  fake->send(root, {abs(".gitignore"), RawFileEventKind::modified});
  fake->send(lib, {abs("lib/b.dart"), RawFileEventKind::moved, abs("lib/c.dart")});
  fake->send(lib, {abs("lib/a.dart"), RawFileEventKind::moved, (base / "away.dart").string()});
  fake->send(root / "sub", {abs("sub/pubspec.yaml"), RawFileEventKind::moved});
  settle();
  EXPECT_EQ(seen, (std::vector<FileChange>{
                      {"lib/b.dart", FileChangeKind::moved, "lib/c.dart"},
                      {"lib/a.dart", FileChangeKind::moved, (base / "away.dart").string()},
                      {"sub/pubspec.yaml", FileChangeKind::deleted, std::nullopt},
                      {"lib/a.dart", FileChangeKind::modified, std::nullopt},
                      {"sub/pubspec.yaml", FileChangeKind::modified, std::nullopt},
                  }));
}

TEST_F(WatcherTest, AnAnnouncedWriteIsQuietAndOtherContentIsReported) {
  put("a.txt", "old");
  run(watcher->watchDocument("a.txt"));
  HumanEditWriter writer(root, [this](const std::string& path, const std::string& hash) {
    watcher->expectHashAfterWrite(path, hash);
  });
  run(writer.write("a.txt", "mine", platform::contentHashOf(std::string("old")).hex()));
  fake->send(root, {abs("a.txt"), RawFileEventKind::modified});
  settle();
  EXPECT_TRUE(seen.empty());
  put("a.txt", "theirs");
  fake->send(root, {abs("a.txt"), RawFileEventKind::modified});
  settle();
  EXPECT_EQ(seen, (std::vector<FileChange>{{"a.txt", FileChangeKind::modified, std::nullopt}}));

  // A deletion forgets the announcement: recreating the same content is someone else.
  seen.clear();
  watcher->expectHashAfterWrite("a.txt", platform::contentHashOf(std::string("again")).hex());
  fake->send(root, {abs("a.txt"), RawFileEventKind::deleted});
  put("a.txt", "again");
  fake->send(root, {abs("a.txt"), RawFileEventKind::created});
  settle();
  EXPECT_EQ(seen, (std::vector<FileChange>{{"a.txt", FileChangeKind::deleted, std::nullopt},
                                           {"a.txt", FileChangeKind::modified, std::nullopt}}));
}

TEST_F(WatcherTest, ATemporaryFileMovedOverADocumentIsAModification) {
  put("doc.txt", "1");
  run(watcher->watchDocument("doc.txt"));
  put(".doc.txt.swp", "2");
  fake->send(root, {abs(".doc.txt.swp"), RawFileEventKind::moved, abs("doc.txt")});
  settle();
  EXPECT_EQ(seen, (std::vector<FileChange>{{"doc.txt", FileChangeKind::modified, std::nullopt}}));
}

TEST_F(WatcherTest, SharesFolderWatchesAndStopsAfterUnwatchOrDispose) {
  put("d/a", "");
  put("d/b", "");
  run(watcher->watchDocument("d/a"));
  run(watcher->watchDocument("d/b"));
  run(watcher->watchDocument("missing/x"));
  EXPECT_EQ(fake->watches.size(), 1u);
  run(watcher->unwatchDocument("d/a"));
  EXPECT_EQ(fake->watches.size(), 1u);
  fake->send(root / "d", {abs("d/a"), RawFileEventKind::deleted});
  run(watcher->unwatchDocument("d/b"));
  EXPECT_TRUE(fake->watches.empty());
  EXPECT_EQ(watcher->watchedDocuments(), std::vector<std::string>{"missing/x"});
  run(watcher->watchDocument("d/b"));
  // Unwatched while the own-write check of its event reads the file.
  watcher->expectHashAfterWrite("d/b", "0000");
  auto eventThenUnwatch = [&]() -> awaitable<void> {
    fake->send(root / "d", {abs("d/b"), RawFileEventKind::modified});
    co_await watcher->unwatchDocument("d/b");
  };
  run(eventThenUnwatch());
  run(watcher->dispose());
  run(watcher->watchDocument("d/a"));
  settle();
  EXPECT_EQ(seen, std::vector<FileChange>{});
  EXPECT_TRUE(watcher->watchedDocuments().empty());
}

TEST_F(WatcherTest, ARescanChecksEveryWatchedDocumentOfTheFolder) {
  put("a", "1");
  put("b", "1");
  put("c", "1");
  for (const auto* key : {"a", "b", "c"}) run(watcher->watchDocument(key));
  fs::remove(root / "a");
  put("b", "22");
  fake->rescan(root, false);
  settle();
  EXPECT_EQ(seen, (std::vector<FileChange>{{"a", FileChangeKind::deleted, std::nullopt},
                                           {"b", FileChangeKind::modified, std::nullopt}}));
}

// The system watcher itself: real files, real inotify.
class InotifyTest : public testing::TempWorkspace {
 protected:
  /// The changes reported within `limit` (or until `count` arrived, and a little longer).
  std::vector<FileChange> waitFor(FileChangeWatcher& watcher, std::size_t count,
                                  std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::vector<FileChange> seen;
    auto subscription = watcher.changes().listen([&](const FileChange& c) { seen.push_back(c); });
    platform::SystemClock clock(loop.context());
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (seen.size() < count && std::chrono::steady_clock::now() < deadline) {
      run(clock.sleepFor(std::chrono::milliseconds(5)));
    }
    // Anything that would wrongly follow has time to arrive.
    run(clock.sleepFor(std::chrono::milliseconds(60)));
    return seen;
  }
};

TEST_F(InotifyTest, FollowsWritesAtomicSavesRenamesAndDeletions) {
  put("src/a.txt", "1");
  put("src/b.txt", "1");
  FileChangeWatcher watcher(loop.executor(), root);
  run(watcher.watchDocument("src/a.txt"));
  run(watcher.watchDocument("src/b.txt"));

  put("src/a.txt", "outside edit");
  EXPECT_EQ(waitFor(watcher, 1), (std::vector<FileChange>{{"src/a.txt", FileChangeKind::modified, std::nullopt}}));

  put("src/.a.txt.tmp", "atomic");
  fs::rename(root / "src/.a.txt.tmp", root / "src/a.txt");
  EXPECT_EQ(waitFor(watcher, 1), (std::vector<FileChange>{{"src/a.txt", FileChangeKind::modified, std::nullopt}}));

  fs::rename(root / "src/b.txt", root / "src/c.txt");
  EXPECT_EQ(waitFor(watcher, 1), (std::vector<FileChange>{{"src/b.txt", FileChangeKind::moved, "src/c.txt"}}));

  fs::remove(root / "src/a.txt");
  EXPECT_EQ(waitFor(watcher, 1), (std::vector<FileChange>{{"src/a.txt", FileChangeKind::deleted, std::nullopt}}));
}

TEST_F(InotifyTest, OwnSavesAreQuietAndAMovedFolderReportsItsDocuments) {
  put("lib/x.txt", "1");
  FileChangeWatcher watcher(loop.executor(), root);
  run(watcher.watchDocument("lib/x.txt"));
  HumanEditWriter writer(root, [&](const std::string& path, const std::string& hash) {
    watcher.expectHashAfterWrite(path, hash);
  });
  run(writer.write("lib/x.txt", "saved by us"));
  EXPECT_TRUE(waitFor(watcher, 1, std::chrono::milliseconds(300)).empty());

  fs::rename(root / "lib", root / "lib2");
  EXPECT_EQ(waitFor(watcher, 1), (std::vector<FileChange>{{"lib/x.txt", FileChangeKind::deleted, std::nullopt}}));
}

TEST(InotifyDirectoryWatcher, RefusesBeyondItsCap) {
  platform::EventLoop loop;
  const auto dir = fs::temp_directory_path() / ("tarvik-cap-" + std::to_string(::getpid()));
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  InotifyDirectoryWatcher watcher(loop.executor(), InotifyDirectoryWatcher::Options{.maxWatches = 1});
  auto first = watcher.watch(dir / "a", {});
  EXPECT_TRUE(first);
  EXPECT_FALSE(watcher.watch(dir / "b", {}));
  EXPECT_FALSE(watcher.watch(dir / "missing", {}));
  first.reset();
  EXPECT_TRUE(watcher.watch(dir / "b", {}));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tarvik
