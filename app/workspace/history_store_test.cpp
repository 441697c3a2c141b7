#include "app/workspace/blob_store.hpp"
#include "app/workspace/gzip.hpp"
#include "app/workspace/snapshot_chain_store.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/base/errors.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using platform::contentHashOf;
using platform::FormatError;

SnapshotRecord recordOf(std::string id, std::string task, std::int64_t seq, std::string path,
                        std::optional<std::string> base, std::optional<std::string> result,
                        std::optional<std::string> prev = std::nullopt) {
  SnapshotRecord r;
  r.snapshotId = std::move(id);
  r.taskId = std::move(task);
  r.seq = seq;
  r.path = std::move(path);
  if (base) r.base = contentHashOf(*base);
  if (result) r.result = contentHashOf(*result);
  r.prev = std::move(prev);
  r.ts = parseIsoDateTime("2025-03-01T10:00:00.000");
  return r;
}

class HistoryStoreTest : public testing::TempWorkspace {
 protected:
  std::string messageOf(awaitable<std::vector<SnapshotRecord>> read) {
    try {
      run(std::move(read));
    } catch (const FormatError& e) {
      return e.message();
    }
    return "no error";
  }
  std::string chainText(const std::string& path, bool folds = false) {
    return get(TarvikLayout::pathChainFileRelative(PathKeyNormalizer(folds).keyOf(path)));
  }
};

TEST_F(HistoryStoreTest, ObjectsAreWrittenOnceAndVerifiedOnRead) {
  BlobStore blobs{TarvikLayout(root)};
  std::string big;
  for (int i = 0; big.size() < 300 * 1024; ++i) big += "line " + std::to_string(i * 7919 % 1000) + " of some text\n";
  for (const auto& content : {std::string("hello"), std::string(), big}) {
    const auto hash = run(blobs.write(content));
    EXPECT_EQ(hash, contentHashOf(content));
    const auto object = TarvikLayout::objectFileRelative(hash);
    struct stat before{};
    ::stat((root / object).c_str(), &before);
    EXPECT_EQ(run(blobs.write(content)), hash);
    struct stat after{};
    ::stat((root / object).c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(run(blobs.read(hash)), content);
  }
  EXPECT_EQ(tree(".tarvik/history/objects").size(), 6u);  // three fan-out folders, three objects, no staging

  const auto hello = contentHashOf("hello");
  put(TarvikLayout::objectFileRelative(hello), gzipCompress("other"));
  try {
    run(blobs.read(hello));
    FAIL();
  } catch (const BlobIntegrityException& e) {
    EXPECT_EQ(e.expected(), hello);
    EXPECT_EQ(e.actual(), contentHashOf("other"));
  }
  try {
    run(blobs.read(contentHashOf("never stored")));
    FAIL();
  } catch (const std::filesystem::filesystem_error& e) {
    EXPECT_NE(std::string(e.what()).find("blob 이 없다: " + contentHashOf("never stored").recordForm()), std::string::npos);
  }
}

TEST_F(HistoryStoreTest, ChainLinesAreReportedByFileAndLine) {
  SnapshotChainStore chains(TarvikLayout(root), PathKeyNormalizer(false));
  const auto file = TarvikLayout::pathChainFileRelative(PathKeyNormalizer(false).keyOf("a.txt"));
  const auto good = compactJson(recordOf("t-0", "t", 0, "a.txt", std::nullopt, "x").toJson());
  put(file, "{\"path\":\"a.txt\"}\n");
  EXPECT_TRUE(run(chains.versionsOf("a.txt")).empty());
  put(file, "{\"path\":\"a.txt\"}\n" + good + "\n  \n[1]\n");
  EXPECT_EQ(messageOf(chains.versionsOf("a.txt")), (root / file).string() + ":4 — 레코드가 객체가 아니다");
  put(file, "header\n" + good + "\n{\"ts\":\"2025-01-01\",\"snapshot_id\":\"\"}\n");
  EXPECT_EQ(messageOf(chains.versionsOf("a.txt")),
            (root / file).string() + ":3 — 필드 `task_id` 의 형식이 다르다: null (기대 text)");
  put(file, "header\r\n" + good + "\r\n\r\n");
  EXPECT_EQ(run(chains.versionsOf("a.txt")).size(), 1u);
}

TEST_F(HistoryStoreTest, ATornFinalLineIsIgnoredAndCutBeforeTheNextAppend) {
  SnapshotChainStore chains(TarvikLayout(root), PathKeyNormalizer(false));
  run(chains.append(recordOf("t-0", "t", 0, "a.txt", std::nullopt, "one")));
  const auto taskFile = TarvikLayout::taskChainFileRelative("t");
  const auto versionFile = TarvikLayout::pathChainFileRelative(PathKeyNormalizer(false).keyOf("a.txt"));
  const auto torn = compactJson(recordOf("t-1", "t", 1, "a.txt", "one", "two").toJson()).substr(0, 40);
  put(taskFile, get(taskFile) + torn);
  put(versionFile, get(versionFile) + torn);
  EXPECT_EQ(run(chains.snapshotsOfTask("t")).size(), 1u);
  EXPECT_EQ(run(chains.versionsOf("a.txt")).size(), 1u);

  run(chains.append(recordOf("t-1", "t", 1, "a.txt", "one", "two")));
  const auto versions = run(chains.versionsOf("a.txt"));
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[1].snapshotId, "t-1");
  EXPECT_EQ(run(chains.snapshotsOfTask("t")).size(), 2u);
  EXPECT_EQ(get(taskFile).find(torn + "{"), std::string::npos);

  // A version chain whose header itself was torn gets a whole header back.
  const auto fresh = TarvikLayout::pathChainFileRelative(PathKeyNormalizer(false).keyOf("b.txt"));
  put(fresh, "{\"path\":\"b.t");
  run(chains.append(recordOf("t-2", "t", 2, "b.txt", std::nullopt, "b")));
  EXPECT_EQ(get(fresh).substr(0, get(fresh).find('\n')), R"({"path":"b.txt","normalized":"b.txt","folded":false})");
  EXPECT_EQ(run(chains.versionsOf("b.txt")).size(), 1u);
}

TEST_F(HistoryStoreTest, TaskChainsReadSortedWithUniqueIdsAndSteps) {
  SnapshotChainStore chains(TarvikLayout(root), PathKeyNormalizer(false));
  const auto file = TarvikLayout::taskChainFileRelative("t");
  auto line = [](const SnapshotRecord& r) { return compactJson(r.toJson()) + "\n"; };
  put(file, line(recordOf("t-2", "t", 2, "a", "x", "y")) + line(recordOf("t-0", "t", 0, "a", std::nullopt, "x")));
  const auto sorted = run(chains.snapshotsOfTask("t"));
  ASSERT_EQ(sorted.size(), 2u);
  EXPECT_EQ(sorted[0].snapshotId, "t-0");
  put(file, line(recordOf("t-0", "t", 0, "a", std::nullopt, "x")) + line(recordOf("t-x", "t", 0, "a", "x", "y")));
  EXPECT_EQ(messageOf(chains.snapshotsOfTask("t")), (root / file).string() + " — seq 가 두 번 있다: 0");
  put(file, line(recordOf("t-0", "t", 0, "a", std::nullopt, "x")) + line(recordOf("t-0", "t", 1, "a", "x", "y")));
  EXPECT_EQ(messageOf(chains.snapshotsOfTask("t")), (root / file).string() + " — snapshot_id 가 두 번 있다: t-0");
}

TEST_F(HistoryStoreTest, RenamesAreChainedUnderEachDistinctKey) {
  const auto caseOnly = recordOf("t-0", "t", 0, "README.md", "x", "x", "Readme.md");
  SnapshotChainStore folding(TarvikLayout(root), PathKeyNormalizer(true));
  run(folding.append(caseOnly));
  EXPECT_EQ(tree(".tarvik/history/files").size(), 2u);  // one folder, one chain
  EXPECT_NE(chainText("readme.md", true).find(R"({"path":"README.md","normalized":"readme.md","folded":true})"),
            std::string::npos);
  std::filesystem::remove_all(root / ".tarvik");
  SnapshotChainStore sensitive(TarvikLayout(root), PathKeyNormalizer(false));
  run(sensitive.append(caseOnly));
  EXPECT_EQ(tree(".tarvik/history/files").size(), 4u);
  EXPECT_TRUE(run(sensitive.isFullyRecorded(caseOnly)));
}

TEST_F(HistoryStoreTest, AppendMissingFinishesAPartlyAppendedRecord) {
  SnapshotChainStore chains(TarvikLayout(root), PathKeyNormalizer(false));
  const auto record = recordOf("t-0", "t", 0, "b.txt", "x", "x", "a.txt");
  put(TarvikLayout::taskChainFileRelative("t"), compactJson(record.toJson()) + "\n");
  EXPECT_FALSE(run(chains.isFullyRecorded(record)));
  run(chains.appendMissing(record));
  EXPECT_TRUE(run(chains.isFullyRecorded(record)));
  EXPECT_EQ(run(chains.snapshotsOfTask("t")).size(), 1u);
  const auto before = get(TarvikLayout::taskChainFileRelative("t")) + chainText("a.txt") + chainText("b.txt");
  run(chains.appendMissing(record));
  EXPECT_EQ(get(TarvikLayout::taskChainFileRelative("t")) + chainText("a.txt") + chainText("b.txt"), before);
  EXPECT_EQ(chainText("b.txt").substr(0, 18), R"({"path":"b.txt","n)");
}

TEST_F(HistoryStoreTest, ProbeSeesOnlyRegularFiles) {
  put("dir/file.txt", "content");
  std::filesystem::create_symlink(root / "dir" / "file.txt", root / "link.txt");
  const auto handle = platform::BeneathDirectory::open(root);
  EXPECT_EQ(run(probePathState(handle, "dir/file.txt")), (PathState{false, contentHashOf("content")}));
  EXPECT_EQ(run(probePathState(handle, "dir")), PathState::notRegularEntry());
  EXPECT_EQ(run(probePathState(handle, "link.txt")), PathState::notRegularEntry());
  EXPECT_EQ(run(probePathState(handle, "missing/x")), PathState::absent());
  EXPECT_TRUE(exactSpellingExists(*handle, "dir/file.txt"));
  EXPECT_FALSE(exactSpellingExists(*handle, "Dir/file.txt"));
}

TEST(SnapshotRecordJson, ValidatesTheRecordRulesInOrder) {
  const auto base = recordOf("t-0", "t", 0, "a.txt", "x", "y").toJson();
  const std::vector<std::pair<std::function<void(Json&)>, std::string>> cases{
      {[](Json& j) { j["ts"] = "yesterday"; }, "필드 `ts` 가 시각이 아니다"},
      {[](Json& j) { j["base"] = "sha256:zz"; }, "필드 `base` 의 해시 형식이 다르다: sha256:zz"},
      {[](Json& j) { j["snapshot_id"] = ""; }, "snapshot_id 가 비어 있다"},
      {[](Json& j) { j["seq"] = -1; }, "seq 가 음수다: -1"},
      {[](Json& j) { j["base"] = nullptr, j["result"] = nullptr; }, "부재→부재 스냅샷은 존재하지 않는다"},
      {[](Json& j) { j["prev"] = "a.txt"; }, "prev 가 path 와 같다"},
      {[](Json& j) { j["prev"] = "b.txt"; }, "이름변경의 base 와 result 가 다르다"},
  };
  for (const auto& [change, message] : cases) {
    auto json = base;
    change(json);
    try {
      SnapshotRecord::fromJson(json, "w");
      ADD_FAILURE() << message;
    } catch (const FormatError& e) {
      EXPECT_EQ(e.message(), "w — " + message);
    }
  }
  const auto back = SnapshotRecord::fromJson(base);
  EXPECT_EQ(compactJson(back.toJson()), compactJson(base));
  EXPECT_EQ(compactJson(base).substr(0, 52), R"({"snapshot_id":"t-0","task_id":"t","seq":0,"attempt")");
}

}  // namespace
}  // namespace tarvik
