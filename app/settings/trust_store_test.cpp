#include "app/settings/trust_store.hpp"

#include "app/settings/testing/stored_settings_test.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/base/errors.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <nlohmann/json.hpp>

#include <fstream>

namespace tarvik {
namespace trust_store_test {

namespace fs = std::filesystem;
using platform::StateError;

/// The store over a real preferences file, reopened as after a restart.
class TrustStoreTest : public testing::StoredSettingsTest<WorkspaceTrustStore> {
 protected:
  void storeText(const std::string& text) { run(prefs->setString("tarvik.workspace_trust.v1", text)); }
  nlohmann::ordered_json stored() const {
    return nlohmann::ordered_json::parse(prefs->getString("tarvik.workspace_trust.v1").value_or("null"));
  }
  /// A repository at `relative` with an origin remote.
  fs::path repository(const std::string& relative, const std::string& remote) {
    put(relative + "/.git/config", "[core]\n\tbare = false\n[remote \"origin\"]\n\turl = " + remote + "\n");
    return fs::canonical(root / relative);
  }
};

RepositoryKey keyOf(const std::string& path) { return RepositoryKey::fromRoot(path); }

TEST_F(TrustStoreTest, NothingStoredIsUntrustedAndNoRecords) {
  EXPECT_EQ(run(store->trustOf(keyOf("/any"))), WorkspaceTrust::untrusted);
  EXPECT_TRUE(run(store->records()).empty());
  for (const auto* text : {"not json", "[1]", "\"x\""}) {
    storeText(text);
    EXPECT_TRUE(run(store->records()).empty()) << text;
  }
}

TEST_F(TrustStoreTest, ReadsStoredEntriesLeniently) {
  storeText(R"({
    "/a": {"path": "/a", "state": "TRUSTED", "reason": "telepathy", "at": "2026-01-05T09:30:00.000Z"},
    "/b": {"path": "/b", "state": "trusted", "reason": "cloned", "at": "2026-01-06T10:00:00.000123+01:00", "remote": ""},
    "/c": {"path": "", "state": "trusted"},
    "/d": 5,
    "/e": {"path": "/e", "state": "trusted", "reason": "opened", "at": "yesterday", "remote": "https://git.example/e"}
  })");
  const auto all = run(store->records());
  ASSERT_EQ(all.size(), 3u);
  // Newest first; an unreadable time is the epoch and sorts last.
  EXPECT_EQ(all[0].key, "/b");
  EXPECT_EQ(all[0].state, WorkspaceTrust::trusted);
  EXPECT_EQ(all[0].reason, TrustReason::cloned);
  EXPECT_EQ(all[0].remote, std::nullopt);
  EXPECT_EQ(all[0].at.time_since_epoch().count() % 1000000, 123);
  EXPECT_EQ(all[1].key, "/a");
  EXPECT_EQ(all[1].state, WorkspaceTrust::untrusted);
  EXPECT_EQ(all[1].reason, TrustReason::settings);
  EXPECT_EQ(all[2].key, "/e");
  EXPECT_EQ(all[2].at.time_since_epoch().count(), 0);
  EXPECT_EQ(all[2].remote, "https://git.example/e");
  EXPECT_EQ(run(store->trustOf(keyOf("/e"))), WorkspaceTrust::trusted);

  // The next write drops the unreadable entries and writes the empty remote without it.
  run(store->record(keyOf("/f"), WorkspaceTrust::untrusted, TrustReason::settings));
  const auto json = stored();
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"/a", "/b", "/e", "/f"}));
  EXPECT_FALSE(json["/b"].contains("remote"));
  EXPECT_EQ(json["/b"]["at"], "2026-01-06T09:00:00.000123Z");
  EXPECT_EQ(json["/a"].dump(),
            R"({"path":"/a","state":"untrusted","reason":"settings","at":"2026-01-05T09:30:00.000Z"})");
}

TEST_F(TrustStoreTest, RecordKeepsOrReplacesTheRemoteAndSurvivesARestart) {
  const int before = WorkspaceTrustStore::revision().value();
  const auto first = run(store->record(keyOf("/r"), WorkspaceTrust::trusted, TrustReason::cloned, "https://x/r.git"));
  EXPECT_EQ(first.toString(), "WorkspaceTrustRecord(/r, trusted)");
  run(store->record(keyOf("/r"), WorkspaceTrust::untrusted, TrustReason::settings));
  auto& again = reopen();
  auto kept = run(again.recordFor(keyOf("/r")));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->remote, "https://x/r.git");
  EXPECT_EQ(kept->state, WorkspaceTrust::untrusted);
  EXPECT_EQ(kept->reason, TrustReason::settings);
  run(again.record(keyOf("/r"), WorkspaceTrust::trusted, TrustReason::opened, "https://y/r.git"));
  EXPECT_EQ(run(again.recordFor(keyOf("/r")))->remote, "https://y/r.git");
  EXPECT_EQ(WorkspaceTrustStore::revision().value(), before + 3);
  EXPECT_EQ(run(again.lookup()(keyOf("/r"))), WorkspaceTrust::trusted);
}

TEST_F(TrustStoreTest, KeysCompareExactly) {
  run(store->record(keyOf("/Work/App"), WorkspaceTrust::trusted, TrustReason::settings));
  EXPECT_EQ(run(store->trustOf(keyOf("/Work/App"))), WorkspaceTrust::trusted);
  EXPECT_EQ(run(store->trustOf(keyOf("/work/app"))), WorkspaceTrust::untrusted);
}

TEST_F(TrustStoreTest, TwoDecisionsRecordedAtOnceBothSurvive) {
  using namespace boost::asio::experimental::awaitable_operators;
  run(store->record(keyOf("/a"), WorkspaceTrust::trusted, TrustReason::agentRun) &&
      store->record(keyOf("/b"), WorkspaceTrust::untrusted, TrustReason::opened));
  auto& again = reopen();
  EXPECT_EQ(run(again.trustOf(keyOf("/a"))), WorkspaceTrust::trusted);
  EXPECT_EQ(run(again.recordFor(keyOf("/b")))->reason, TrustReason::opened);
}

TEST_F(TrustStoreTest, RefusedWritesAtOnceLeaveNothingBehind) {
  // A regular file where the preferences folder should be makes every write fail.
  std::ofstream(base / "config") << "x";
  reopen();
  const int before = WorkspaceTrustStore::revision().value();
  auto attempt = [&](std::string key) -> awaitable<void> {
    try {
      co_await store->record(keyOf(key), WorkspaceTrust::trusted, TrustReason::settings);
      ADD_FAILURE() << key << " was recorded";
    } catch (const StateError& error) {
      EXPECT_EQ(error.message(), "저장소 신뢰 설정을 저장하지 못했습니다.");
    }
  };
  using namespace boost::asio::experimental::awaitable_operators;
  run(attempt("/a") && attempt("/b"));
  EXPECT_EQ(WorkspaceTrustStore::revision().value(), before);
  EXPECT_FALSE(prefs->containsKey("tarvik.workspace_trust.v1"));

  // Once the disk takes writes again, only the new decision is stored: neither refused
  // one comes back with it.
  fs::remove(base / "config");
  run(store->record(keyOf("/c"), WorkspaceTrust::trusted, TrustReason::settings));
  auto& again = reopen();
  const auto all = run(again.records());
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].key, "/c");
}

TEST_F(TrustStoreTest, TrustCreatedOnlyForARepositoryRoot) {
  const auto app = repository("app", "https://me:secret@git.example/app.git");
  put("app/lib/main.dart", "");
  EXPECT_FALSE(run(store->trustCreated((root / "app" / "lib").string())));
  EXPECT_FALSE(prefs->containsKey("tarvik.workspace_trust.v1"));

  EXPECT_TRUE(run(store->trustCreated((root / "app").string())));
  auto& again = reopen();
  const auto record = run(again.recordFor(keyOf(app.string())));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->state, WorkspaceTrust::trusted);
  EXPECT_EQ(record->reason, TrustReason::created);
  EXPECT_EQ(record->path, app.string());
  EXPECT_EQ(record->remote, "https://git.example/app.git");

  EXPECT_THROW(run(again.trustCreated("  ")), platform::ArgumentError);
  EXPECT_EQ(run(again.decide((root / "app" / "lib").string(), WorkspaceTrust::untrusted)).reason,
            TrustReason::cloned);
  EXPECT_EQ(run(again.trustOf(keyOf(app.string()))), WorkspaceTrust::untrusted);
}

TEST_F(TrustStoreTest, ConfirmAsksOnlyWhenNeeded) {
  const auto app = repository("app", "git@git.example:app.git");
  std::vector<TrustQuestion> asked;
  std::optional<WorkspaceTrust> answer;
  AskTrust ask = [&](TrustQuestion question) -> awaitable<std::optional<WorkspaceTrust>> {
    asked.push_back(std::move(question));
    co_return answer;
  };
  auto confirm = [&](std::optional<std::string> note) {
    return run(confirmWorkspaceTrust(*store, (root / "app").string(), TrustReason::agentRun, std::move(note), ask));
  };

  // Cancelled: nothing written.
  EXPECT_EQ(confirm(std::nullopt), std::nullopt);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], (TrustQuestion{app.string(), "git@git.example:app.git", std::nullopt}));
  EXPECT_FALSE(prefs->containsKey("tarvik.workspace_trust.v1"));

  answer = WorkspaceTrust::untrusted;
  EXPECT_EQ(confirm(std::nullopt), WorkspaceTrust::untrusted);
  // An earlier restricted decision stands without a note ...
  EXPECT_EQ(confirm(std::nullopt), WorkspaceTrust::untrusted);
  EXPECT_EQ(asked.size(), 2u);
  // ... and is asked again with one; the new answer replaces it with the caller's reason.
  answer = WorkspaceTrust::trusted;
  EXPECT_EQ(confirm("OpenCode 는 제한 모드로 실행할 수 없어요."), WorkspaceTrust::trusted);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[2].restrictedNote, "OpenCode 는 제한 모드로 실행할 수 없어요.");
  const auto record = run(store->recordFor(keyOf(app.string())));
  EXPECT_EQ(record->reason, TrustReason::agentRun);
  EXPECT_EQ(record->remote, "git@git.example:app.git");
  // Trusted answers at once, note or not.
  EXPECT_EQ(confirm("note"), WorkspaceTrust::trusted);
  EXPECT_EQ(asked.size(), 3u);
}

}  // namespace trust_store_test
}  // namespace tarvik
