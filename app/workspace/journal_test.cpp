#include "app/workspace/blob_store.hpp"
#include "app/workspace/replace_retry.hpp"
#include "app/workspace/rollback_journal.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "app/workspace/write_journal.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using platform::contentHashOf;
using V = WriteRecoveryVerdict;

SnapshotRecord write(std::string id, std::int64_t seq, std::string path, std::optional<std::string> base,
                     std::optional<std::string> result, std::optional<std::string> prev = std::nullopt) {
  SnapshotRecord r;
  r.snapshotId = std::move(id);
  r.taskId = "t";
  r.seq = seq;
  r.path = std::move(path);
  if (base) r.base = contentHashOf(*base);
  if (result) r.result = contentHashOf(*result);
  r.prev = std::move(prev);
  r.ts = DateTime::nowLocal();
  return r;
}

class JournalTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    directory = std::make_shared<WorkspaceDirectory>(root);
    chains = std::make_unique<SnapshotChainStore>(TarvikLayout(root), PathKeyNormalizer(false), directory);
    journals = std::make_unique<WriteJournalStore>(TarvikLayout(root), directory);
  }
  WriteJournal journalOf(std::string opId, std::vector<SnapshotRecord> records) {
    return WriteJournal{std::move(opId), "t", 0, DateTime::nowLocal(), std::move(records)};
  }
  std::vector<WriteRecoveryReport> replay() {
    WriteJournalRecovery recovery(*chains);
    return run(recovery.replay());
  }
  static std::vector<V> verdictsOf(const WriteRecoveryReport& report) {
    std::vector<V> out;
    for (const auto& [id, v] : report.verdicts) out.push_back(v);
    return out;
  }

  std::shared_ptr<WorkspaceDirectory> directory;
  std::unique_ptr<SnapshotChainStore> chains;
  std::unique_ptr<WriteJournalStore> journals;
};

TEST_F(JournalTest, ScanReportsEachUnreadableFileByNameAndKeepsIt) {
  EXPECT_TRUE(run(journals->pending()).isEmpty());
  EXPECT_TRUE(replay().empty());
  run(journals->write(journalOf("w-1", {write("t-0", 0, "a.txt", std::nullopt, "a")})));
  const std::string dir = ".tarvik/history/journal/writes/";
  auto good = compactJson(journalOf("x", {write("t-0", 0, "a.txt", std::nullopt, "a")}).toJson());
  put(dir + "w-2.json", good);  // op id "x" differs from the name
  auto v2 = Json::parse(good);
  v2["v"] = 2;
  v2["op_id"] = "w-3";
  put(dir + "w-3.json", compactJson(v2));
  auto empty = Json::parse(good);
  empty["op_id"] = "w-4";
  empty["records"] = Json::array();
  put(dir + "w-4.json", compactJson(empty));
  put(dir + "w-5.json", "\xff\xfe");
  put(dir + "notes.txt", "x");
  std::filesystem::create_directories(root / dir / "sub.json");
  std::filesystem::create_symlink(root / dir / "w-1.json", root / dir / "w-6.json");

  const auto scan = run(journals->pending());
  ASSERT_EQ(scan.journals.size(), 1u);
  EXPECT_EQ(scan.journals[0].opId, "w-1");
  EXPECT_EQ(scan.unreadable, (std::vector<std::string>{"w-2.json", "w-3.json", "w-4.json", "w-5.json"}));
  const auto stored = Json::parse(get(dir + "w-1.json"));
  EXPECT_EQ(stored["created_at"].get<std::string>().back(), 'Z');
  EXPECT_EQ(get(dir + "w-1.json").substr(0, 30), R"({"v":1,"op_id":"w-1","task_id")");
  const auto reports = replay();
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(reports[1].toString(), "WriteRecoveryReport(w-2.json: corrupt)");
  EXPECT_FALSE(reports[1].resolved());
  EXPECT_TRUE(exists(dir + "w-2.json"));
  EXPECT_TRUE(exists(dir + "w-5.json"));

}

TEST_F(JournalTest, ReplayRollsForwardExactlyAsFarAsTheDiskGot) {
  put("a.txt", "a-new");
  put("b.txt", "b-old");
  std::filesystem::create_directories(root / "c.txt");  // would be unresolved if it were looked at
  put(".a.txt.tarvik-tmp-w-1-0", "left by the crash");
  run(journals->write(journalOf("w-1", {write("t-0", 0, "a.txt", "a-old", "a-new"), write("t-1", 1, "b.txt", "b-old", "b-new"),
                                        write("t-2", 2, "c.txt", "c-old", "c-new")})));
  const auto reports = replay();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(verdictsOf(reports[0]), (std::vector<V>{V::completed, V::discarded, V::discarded}));
  EXPECT_TRUE(reports[0].resolved());
  EXPECT_TRUE(reports[0].appendedAny());
  EXPECT_FALSE(exists(".tarvik/history/journal/writes/w-1.json"));
  EXPECT_FALSE(exists(".a.txt.tarvik-tmp-w-1-0"));
  const auto task = run(chains->snapshotsOfTask("t"));
  ASSERT_EQ(task.size(), 1u);
  EXPECT_EQ(task[0].snapshotId, "t-0");
  EXPECT_EQ(run(chains->versionsOf("a.txt")).size(), 1u);
}

TEST_F(JournalTest, AStepFoundNotToHaveHappenedLeavesNoLineInAnyChain) {
  // A crash (or a full disk) cut the append of a rename's step short: t-1 reached the
  // task chain and one of its two version chains, and a later step of the task (t-3) was
  // recorded after it. Its files are as they were; the journal's next step never began.
  put("b.txt", "b");
  put("d.txt", "d1");
  const auto first = write("t-1", 1, "moved/b.txt", "b", "b", "b.txt");
  const auto second = write("t-2", 2, "a.txt", "a-old", "a-new");
  const auto later = write("t-3", 3, "d.txt", "d0", "d1");
  const auto line = [](const SnapshotRecord& r) { return compactJson(r.toJson()) + "\n"; };
  put(".tarvik/history/tasks/t/snapshots.jsonl", line(first));
  const auto bChain = TarvikLayout::pathChainFileRelative(chains->normalizer().keyOf("b.txt"));
  put(bChain, R"({"path":"b.txt","normalized":"b.txt","folded":false})" "\n" + line(first));
  run(chains->append(later));
  run(journals->write(journalOf("w-1", {first, second})));

  const auto reports = replay();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(verdictsOf(reports[0]), (std::vector<V>{V::discarded, V::discarded}));
  const auto task = run(chains->snapshotsOfTask("t"));
  ASSERT_EQ(task.size(), 1u);
  EXPECT_EQ(task[0].snapshotId, "t-3");
  EXPECT_TRUE(run(chains->versionsOf("b.txt")).empty());
  EXPECT_FALSE(exists(bChain));
  EXPECT_EQ(run(chains->versionsOf("d.txt")).size(), 1u);
}

TEST_F(JournalTest, ReplayJudgesCreationsDeletionsAndRenames) {
  put("created.txt", "c");
  put("renamed-back.txt", "r");
  put("moved-to.txt", "m");
  const auto recorded = write("t-5", 5, "kept.txt", "k0", "k1");
  put("kept.txt", "k1");
  run(chains->append(recorded));
  const std::vector<std::pair<SnapshotRecord, V>> cases{
      {write("t-0", 0, "created.txt", std::nullopt, "c"), V::completed},
      {write("t-1", 1, "never-created.txt", std::nullopt, "n"), V::discarded},
      {write("t-2", 2, "deleted.txt", "d", std::nullopt), V::completed},
      {write("t-3", 3, "moved-to.txt", "m", "m", "moved-from.txt"), V::completed},
      {write("t-4", 4, "not-moved.txt", "r", "r", "renamed-back.txt"), V::discarded},
      {recorded, V::alreadyRecorded},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    run(journals->write(journalOf("w-" + std::to_string(i), {cases[i].first})));
  }
  const auto reports = replay();
  ASSERT_EQ(reports.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(verdictsOf(reports[i]), std::vector<V>{cases[i].second}) << cases[i].first.toString();
  }
  EXPECT_TRUE(run(journals->pending()).isEmpty());
  EXPECT_EQ(run(chains->snapshotsOfTask("t")).size(), 4u);
}

TEST_F(JournalTest, AThirdContentStaysUnresolvedUntilTheFileIsPutBack) {
  put("a.txt", "someone else's");
  run(journals->write(journalOf("w-1", {write("t-0", 0, "a.txt", "old", "new")})));
  for (int i = 0; i < 2; ++i) {
    const auto reports = replay();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].toString(), "WriteRecoveryReport(w-1: {t-0: WriteRecoveryVerdict.unresolved})");
    EXPECT_EQ(reports[0].paths, std::vector<std::string>{"a.txt"});
    EXPECT_TRUE(exists(".tarvik/history/journal/writes/w-1.json"));
  }
  put("a.txt", "old");
  EXPECT_TRUE(replay()[0].resolved());
  EXPECT_FALSE(exists(".tarvik/history/journal/writes/w-1.json"));
}

TEST_F(JournalTest, RollbackJournalsRegisterTheirPathsOnceAndUnreadableOnesAreReported) {
  RollbackJournalStore store(TarvikLayout(root), directory);
  run(journals->write(journalOf("w-1", {write("t-0", 0, "a.txt", std::nullopt, "a")})));
  EXPECT_TRUE(run(store.pending()).journals.empty());

  const auto hash = contentHashOf("x").recordForm();
  auto journal = [&](const std::string& op, Json items) {
    Json j = Json::object();
    j["v"] = 1;
    j["op_id"] = op;
    j["task_id"] = "t";
    j["query"] = "q";
    j["created_at"] = "2025-03-01T10:00:00.000";
    j["items"] = std::move(items);
    put(".tarvik/history/journal/" + op + ".json", compactJson(j));
  };
  auto item = [&](const std::string& path, Json target, Json staging) {
    return Json{{"path", path}, {"expected", nullptr}, {"target", target}, {"staging", staging}};
  };
  journal("r-1", Json::array({item("lib/a.txt", hash, "stage/a"), item("lib/b.txt", nullptr, nullptr)}));
  journal("r-2", Json::array({item("lib/b.txt", nullptr, nullptr), item("lib/c.txt", nullptr, nullptr)}));
  journal("r-3", Json::array());
  journal("r-4", Json::array({item("a", hash, nullptr)}));
  journal("r-5", Json::array({item(".tarvik/x", nullptr, nullptr)}));
  journal("r-6", Json::array({item("/etc/passwd", nullptr, nullptr)}));
  journal("r-7-other-name", Json::array());
  std::filesystem::rename(root / ".tarvik/history/journal/r-7-other-name.json", root / ".tarvik/history/journal/r-7.json");

  const auto scan = run(store.pending());
  ASSERT_EQ(scan.journals.size(), 3u);
  EXPECT_EQ(scan.journals[0].paths(), (std::vector<std::string>{"lib/a.txt", "stage/a", "lib/b.txt"}));
  EXPECT_EQ(scan.unreadable, (std::vector<std::string>{"r-4.json", "r-5.json", "r-6.json", "r-7.json"}));

  RollbackExclusionRegistry registry;
  EXPECT_EQ(registry.tryBegin("r-1", scan.journals[0].paths()), std::nullopt);
  EXPECT_EQ(registry.tryBegin("r-2", scan.journals[1].paths()), "r-1");
  EXPECT_EQ(registry.tryBegin("r-3", scan.journals[2].paths()), std::nullopt);
  EXPECT_EQ(registry.excludingOp("stage/a"), "r-1");
  EXPECT_EQ(registry.excludingOp("lib/c.txt"), std::nullopt);
}

class RetryTest : public testing::TempWorkspace {
 protected:
  std::shared_ptr<platform::BeneathDirectory> handle() { return platform::BeneathDirectory::open(root); }
  static std::function<void()> failing(std::shared_ptr<int> calls, int error, int times) {
    return [calls, error, times] {
      if (++*calls <= times) {
        throw std::filesystem::filesystem_error("rename failed", std::error_code(error, std::system_category()));
      }
    };
  }
  std::optional<ReplaceFailure> failureOf(const std::string& path, std::function<void()> op) {
    try {
      run(retryFileOperation(handle(), path, std::move(op)));
    } catch (const ReplaceFailure& f) {
      return f;
    }
    return std::nullopt;
  }
};

TEST_F(RetryTest, BusyEntriesAreRetriedAndOtherErrorsFailAtOnce) {
  put("w.txt", "x");
  put("ro.txt", "x");
  ::chmod((root / "ro.txt").c_str(), 0444);
  std::filesystem::create_directories(root / "dir");
  struct Case {
    std::string path;
    int error;
    int failures;
    std::optional<ReplaceFailureKind> kind;
    int calls;
  };
  const std::vector<Case> cases{
      {"w.txt", EBUSY, 4, std::nullopt, 5},
      {"w.txt", ETXTBSY, 9, ReplaceFailureKind::transient, 5},
      {"w.txt", EACCES, 9, ReplaceFailureKind::transient, 5},
      {"missing.txt", EACCES, 9, ReplaceFailureKind::transient, 5},
      {"ro.txt", EACCES, 9, ReplaceFailureKind::conflict, 1},
      {"dir", EPERM, 9, ReplaceFailureKind::conflict, 1},
      {"w.txt", ENOENT, 9, ReplaceFailureKind::conflict, 1},
  };
  for (const auto& c : cases) {
    auto calls = std::make_shared<int>(0);
    const auto failure = failureOf(c.path, failing(calls, c.error, c.failures));
    EXPECT_EQ(*calls, c.calls) << c.path << " " << c.error;
    ASSERT_EQ(failure.has_value(), c.kind.has_value()) << c.path << " " << c.error;
    if (!failure) continue;
    EXPECT_EQ(failure->kind(), *c.kind);
    EXPECT_EQ(failure->attempts(), c.calls);
    EXPECT_EQ(failure->path(), (root / c.path).string());
    if (*c.kind == ReplaceFailureKind::transient) {
      EXPECT_EQ(failure->message(), "일시 점유가 5회 재시도 뒤에도 풀리지 않았다");
    } else {
      EXPECT_TRUE(failure->message().starts_with("조작할 수 없다 — ")) << failure->message();
      EXPECT_TRUE(failure->message().ends_with("(" + std::error_code(c.error, std::system_category()).message() + ")"));
    }
  }
}

TEST_F(RetryTest, AFullDiskFailsAtOnceWithItsOwnError) {
  put("w.txt", "x");
  for (const int error : {ENOSPC, EDQUOT}) {
    auto calls = std::make_shared<int>(0);
    try {
      run(retryFileOperation(handle(), "w.txt", failing(calls, error, 9)));
      ADD_FAILURE() << "no failure for " << error;
    } catch (const std::filesystem::filesystem_error& e) {
      EXPECT_EQ(e.code().value(), error);
    }
    EXPECT_EQ(*calls, 1);
  }
}

TEST_F(RetryTest, RemovingAndReadingMissingFiles) {
  run(removeWithRetry(handle(), "missing.txt"));
  EXPECT_THROW(run(readFileWithRetry(handle(), "missing.txt")), std::filesystem::filesystem_error);
  put("a.txt", "a");
  run(replaceWithRetryFrom(handle(), "deep/b.txt", "b"));
  EXPECT_EQ(get("deep/b.txt"), "b");
  try {
    run(replaceWithRetry(handle(), "a.txt", "deep/b.txt"));
    FAIL();
  } catch (const ReplaceFailure& f) {
    EXPECT_EQ(f.kind(), ReplaceFailureKind::conflict);
    EXPECT_EQ(f.path(), (root / "deep/b.txt").string());
  }
  EXPECT_EQ(get("a.txt"), "a");
}

}  // namespace
}  // namespace tarvik
