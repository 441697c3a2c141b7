#include "app/shell/explorer_watch.hpp"

#include "app/workspace/directory_watcher.hpp"
#include "platform/async/fake_clock.hpp"

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <map>

namespace tarvik {
namespace {

using namespace std::chrono_literals;

/// Hands out folder watches and lets the test raise their events.
class FakeDirectoryWatcher final : public DirectoryWatcher {
 public:
  std::optional<platform::Subscription> watch(const std::filesystem::path& folder,
                                              DirectoryWatchHandlers handlers) override {
    if (folder.filename() == "unwatchable") return std::nullopt;
    const std::string key = folder.string();
    handlers_[key] = std::move(handlers);
    return platform::Subscription([this, key] { handlers_.erase(key); });
  }
  void raise(const std::string& folder, RawFileEvent event) { handlers_.at(folder).onEvent(event); }
  void rescan(const std::string& folder) { handlers_.at(folder).onRescan(false); }
  std::map<std::string, DirectoryWatchHandlers> handlers_;
};

struct ExplorerWatchTest : ::testing::Test {
  boost::asio::io_context context;
  platform::FakeClock clock{context};
  std::shared_ptr<FakeDirectoryWatcher> system = std::make_shared<FakeDirectoryWatcher>();
  int changes = 0;
  ExplorerWatch watch{{.root = "/p", .clock = &clock, .watcher = system, .changed = [this] { ++changes; }}};
};

TEST_F(ExplorerWatchTest, WatchesTheRootAndExactlyTheGivenFolders) {
  watch.watchFolders({"lib", "lib/src", "unwatchable"});
  EXPECT_EQ(watch.watchedFolders(), (std::set<std::string>{"", "lib", "lib/src"}));
  watch.watchFolders({"test"});
  EXPECT_EQ(watch.watchedFolders(), (std::set<std::string>{"", "test"}));
  EXPECT_EQ(system->handlers_.size(), 2u);
  watch.dispose();
  EXPECT_TRUE(system->handlers_.empty());
}

TEST_F(ExplorerWatchTest, ABurstOfEntryChangesIsOneCallAndContentEditsAreNone) {
  watch.watchFolders({"lib"});
  system->raise("/p/lib", {.path = "/p/lib/a.dart", .kind = RawFileEventKind::modified});
  clock.advance(ExplorerWatch::kQuietTime * 2);
  EXPECT_EQ(changes, 0);

  for (auto kind : {RawFileEventKind::created, RawFileEventKind::deleted, RawFileEventKind::moved}) {
    system->raise("/p/lib", {.path = "/p/lib/b.dart", .kind = kind});
    clock.advance(ExplorerWatch::kQuietTime / 2);
  }
  EXPECT_EQ(changes, 0);
  clock.advance(ExplorerWatch::kQuietTime);
  EXPECT_EQ(changes, 1);

  // Lost events: the folder is read again too.
  system->rescan("/p");
  clock.advance(ExplorerWatch::kQuietTime);
  EXPECT_EQ(changes, 2);

  system->raise("/p", {.path = "/p/c.md", .kind = RawFileEventKind::created});
  watch.dispose();
  clock.advance(ExplorerWatch::kQuietTime);
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace tarvik
