#include "app/workspace/file_workspace_gate.hpp"
#include "app/contracts/test_file_protection.hpp"
#include "app/workspace/human_edit_writer.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/base/errors.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fcntl.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <thread>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using platform::contentHashOf;

class GateTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    gate = run(FileWorkspaceGate::open(root));
  }
  FileEditResult apply(FileEditOperation op, std::string task = "t") { return run(gate->apply(std::move(op), FileEditContext(task))); }
  static FileEditRejected rejectedOf(const FileEditResult& r) {
    EXPECT_TRUE(std::holds_alternative<FileEditRejected>(r)) << toString(r);
    return std::holds_alternative<FileEditRejected>(r) ? std::get<FileEditRejected>(r) : FileEditRejected{};
  }
  static std::vector<AppliedEdit> editsOf(const FileEditResult& r) {
    EXPECT_TRUE(std::holds_alternative<FileEditApplied>(r)) << toString(r);
    return std::holds_alternative<FileEditApplied>(r) ? std::get<FileEditApplied>(r).edits : std::vector<AppliedEdit>{};
  }
  std::string reviewError(FileEditOperation op) {
    try {
      run(gate->review(std::move(op)));
    } catch (const WorkspaceReviewChanged& e) {
      return e.message();
    }
    return "no error";
  }
  std::string applyReviewedError(const WorkspaceFileReview& review) {
    std::function<awaitable<void>()> confirm = []() -> awaitable<void> { co_return; };
    try {
      run(gate->applyReviewed(review, FileEditContext("t"), confirm));
    } catch (const WorkspaceReviewChanged& e) {
      return e.message();
    }
    return "no error";
  }

  /// Closes the gate and leaves the journal "w-1" of an interrupted write of `path` from
  /// "a0" to "a1" (step "t-0"), as a crash would.
  void leaveJournalOfAWrite(const std::string& path) {
    gate.reset();
    auto setup = run(FileWorkspaceGate::open(root));
    SnapshotRecord record;
    record.snapshotId = "t-0";
    record.taskId = "t";
    record.path = path;
    record.base = contentHashOf("a0");
    record.result = contentHashOf("a1");
    record.ts = DateTime::nowLocal();
    WriteJournalStore journals(setup->layout(), setup->chains().directory());
    run(journals.write(WriteJournal{"w-1", "t", 0, DateTime::nowLocal(), {record}}));
  }

  std::unique_ptr<FileWorkspaceGate> gate;
};

TEST_F(GateTest, EditsAreJournalledIntoHistoryAndCanBeUndoneFromIt) {
  auto created = editsOf(apply(WriteFileOperation{"src\\deep\\a.txt", "one"}));
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].toString(), "AppliedEdit(t-0, src/deep/a.txt, create, seq=0, attempt=0)");
  EXPECT_EQ(created[0].resultHash, contentHashOf("one").recordForm());
  EXPECT_EQ(get("src/deep/a.txt"), "one");

  EXPECT_TRUE(editsOf(apply(WriteFileOperation{"src/deep/a.txt", "one"})).empty());
  fs::permissions(root / "src/deep/a.txt", fs::perms(0750));
  const auto modified = editsOf(apply(WriteFileOperation{(root / "src/deep/a.txt").string(), "two"}));
  ASSERT_EQ(modified.size(), 1u);
  EXPECT_EQ(modified[0].kind(), EditSnapshotKind::modify);
  EXPECT_EQ(modified[0].baseHash, contentHashOf("one").recordForm());
  EXPECT_EQ(fs::status(root / "src/deep/a.txt").permissions(), fs::perms(0750));

  // A new run of the program continues the task's numbering from its chain.
  gate = run(FileWorkspaceGate::open(root));
  const auto renamed = editsOf(apply(RenameFileOperation{"src/deep/a.txt", "b.txt"}));
  ASSERT_EQ(renamed.size(), 1u);
  EXPECT_EQ(renamed[0].toString(), "AppliedEdit(t-2, b.txt, rename, seq=2, attempt=0)");
  EXPECT_EQ(renamed[0].previousPath, "src/deep/a.txt");

  // Undo the modification from the history: the base content is in the object store.
  const auto versions = run(gate->chains().versionsOf("src/deep/a.txt"));
  ASSERT_EQ(versions.size(), 3u);
  EXPECT_EQ(versions[2].snapshotId, "t-2");
  const auto earlier = run(gate->blobs().read(*versions[1].base));
  EXPECT_EQ(earlier, "one");
  editsOf(apply(WriteFileOperation{"b.txt", earlier}));
  EXPECT_EQ(get("b.txt"), "one");
  const auto task = run(gate->chains().snapshotsOfTask("t"));
  ASSERT_EQ(task.size(), 4u);
  EXPECT_EQ(task[3].base, contentHashOf("two"));
  EXPECT_EQ(tree(".tarvik/history/journal"), std::vector<std::string>{".tarvik/history/journal/writes"});

  const auto deleted = editsOf(apply(DeleteFileOperation{"b.txt"}));
  EXPECT_EQ(deleted.at(0).kind(), EditSnapshotKind::delete_);
  EXPECT_FALSE(exists("b.txt"));
  try {
    run(gate->apply(WriteFileOperation{"x", "y"}, FileEditContext("t", std::nullopt, -1)));
    FAIL();
  } catch (const platform::ArgumentError& e) {
    EXPECT_EQ(e.name(), "attemptNo");
  }
  EXPECT_THROW(apply(WriteFileOperation{"x", "y"}, "bad/task"), platform::ArgumentError);
  EXPECT_FALSE(exists("x"));
}

TEST_F(GateTest, AHolderOfTheRootsLaneWritesThroughItWithNoSaveInBetween) {
  put("a.txt", "a0");
  put("b.txt", "b0");
  HumanEditWriter writer(root);
  std::optional<WorkspaceMutationLane::Hold> kept;
  std::vector<std::string> seen;
  auto holder = [&](const WorkspaceMutationLane::Hold& hold) -> awaitable<void> {
    kept = hold;
    // Operations are named first: a braced temporary inside `co_await` is destroyed twice.
    FileEditOperation writeA = WriteFileOperation{"a.txt", "a1"};
    FileEditOperation writeB = WriteFileOperation{"b.txt", "b1"};
    const FileEditContext context("t");
    const auto first = co_await gate->apply(std::move(writeA), context, hold);
    EXPECT_TRUE(std::holds_alternative<FileEditApplied>(first)) << toString(first);
    const auto second = co_await gate->apply(std::move(writeB), context, hold);
    EXPECT_TRUE(std::holds_alternative<FileEditApplied>(second)) << toString(second);
    seen.push_back(get("a.txt"));
  };
  auto all = [&]() -> awaitable<void> {
    using namespace boost::asio::experimental::awaitable_operators;
    auto holding = [&]() -> awaitable<void> { co_await gate->runHoldingLane(holder); };
    auto saving = [&]() -> awaitable<void> {
      // Saved once the run holds the root, so the save queues behind it.
      const auto executor = co_await boost::asio::this_coro::executor;
      while (!kept) co_await boost::asio::post(executor, boost::asio::use_awaitable);
      const auto saved = co_await writer.write("a.txt", "human");
      EXPECT_TRUE(std::holds_alternative<HumanWriteApplied>(saved));
      seen.push_back(get("a.txt"));
    };
    // Another caller's change at the same time: it takes the gate's lane, then the root's.
    auto agent = [&]() -> awaitable<void> {
      FileEditOperation writeC = WriteFileOperation{"c.txt", "c1"};
      const auto written = co_await gate->apply(std::move(writeC), FileEditContext("u"));
      EXPECT_TRUE(std::holds_alternative<FileEditApplied>(written)) << toString(written);
    };
    co_await (holding() && agent() && saving());
  };
  run(all());
  // The save queued while the lane was held lands after both writes, not between them.
  EXPECT_EQ(seen, (std::vector<std::string>{"a1", "human"}));
  EXPECT_EQ(get("b.txt"), "b1");
  EXPECT_EQ(get("c.txt"), "c1");
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->isActive());

  auto refused = [&](WorkspaceMutationLane::Hold hold) {
    try {
      run(gate->apply(WriteFileOperation{"b.txt", "b2"}, FileEditContext("t"), std::move(hold)));
    } catch (const platform::StateError& e) {
      return e.code();
    }
    return std::string("written");
  };
  EXPECT_EQ(refused(*kept), "MUTATION_LANE_NOT_HELD");
  auto otherRoot = [&](const WorkspaceMutationLane::Hold& hold) -> awaitable<std::string> {
    FileEditOperation write = WriteFileOperation{"b.txt", "b2"};
    const FileEditContext context("t");
    try {
      co_await gate->apply(std::move(write), context, hold);
    } catch (const platform::StateError& e) {
      co_return e.code();
    }
    co_return "written";
  };
  fs::create_directories(base / "other");
  EXPECT_EQ(run(WorkspaceMutationLane(base / "other").runHolding(otherRoot)), "MUTATION_LANE_NOT_HELD");
  EXPECT_EQ(run(WorkspaceMutationLane(root).runHolding(otherRoot)), "MUTATION_LANE_NOT_HELD")
      << "a hold of the root's lane alone is not a run of the gate";
  EXPECT_EQ(get("b.txt"), "b1");
}

TEST_F(GateTest, PathsResolveInsideTheRealRootOnly) {
  fs::create_directories(base / "outside");
  fs::create_directory_symlink(base / "outside", root / "escape");
  put("target.txt", "t");
  fs::create_symlink(root / "target.txt", root / "link.txt");
  const auto outside = (base / "outside" / "x.txt").string();
  const std::vector<std::tuple<std::string, FileEditRejection, std::string, std::string>> cases{
      {outside, FileEditRejection::pathNotWritable, outside + " 은 워크스페이스 밖이라 쓸 수 없다", outside},
      {"../outside/x.txt", FileEditRejection::pathNotWritable, "../outside/x.txt 은 워크스페이스 밖이라 쓸 수 없다",
       "../outside/x.txt"},
      {"escape/x.txt", FileEditRejection::pathNotWritable, "escape/x.txt 은 워크스페이스 밖이라 쓸 수 없다", "escape/x.txt"},
      {".", FileEditRejection::pathNotWritable, ". 은 워크스페이스 밖이라 쓸 수 없다", "."},
      {".tarvik/locks/edit_locks.json", FileEditRejection::tarvikInternalPath,
       ".tarvik/locks/edit_locks.json — <workspace>/.tarvik/** 는 이력과 저널을 담는 곳이라 에이전트가 쓸 수 없다",
       ".tarvik/locks/edit_locks.json"},
      {"link.txt", FileEditRejection::notRegularFile,
       "link.txt 에 정규 파일이 아닌 것이 있다 — 이력은 정규 파일의 내용만 담는다", "link.txt"},
      {"src", FileEditRejection::notRegularFile, "src 에 정규 파일이 아닌 것이 있다 — 이력은 정규 파일의 내용만 담는다", "src"},
  };
  fs::create_directories(root / "src");
  for (const auto& [path, kind, message, at] : cases) {
    EXPECT_EQ(rejectedOf(apply(WriteFileOperation{path, "x"})), (FileEditRejected{kind, message, at})) << path;
  }
  EXPECT_FALSE(fs::exists(base / "outside" / "x.txt"));
  EXPECT_TRUE(fs::is_symlink(root / "link.txt"));
  EXPECT_EQ(get("target.txt"), "t");
  EXPECT_EQ(editsOf(apply(WriteFileOperation{".tarvikrc", "x"})).size(), 1u);
}

TEST_F(GateTest, AnApplyFailsWhenAnythingReviewedHasChanged) {
  put("a.txt", "one");
  fs::create_directories(root / "dir");
  EXPECT_EQ(reviewError(WriteFileOperation{"dir", "x"}), "dir");
  EXPECT_EQ(reviewError(WriteFileOperation{"/elsewhere/x", "x"}), "허용되지 않은 파일 경로");
  const auto fresh = run(gate->review(WriteFileOperation{"new.txt", "n"}));
  EXPECT_EQ(fresh.paths().at(0).observation, (PathObservation{std::nullopt, true, std::nullopt}));
  EXPECT_EQ(fresh.paths().at(0).bytes, nullptr);

  const auto changedContent = run(gate->review(WriteFileOperation{"a.txt", "two"}));
  EXPECT_EQ(*changedContent.paths().at(0).bytes, "one");
  put("a.txt", "someone else");
  EXPECT_EQ(applyReviewedError(changedContent), "a.txt");
  EXPECT_EQ(get("a.txt"), "someone else");

  const auto changedHistory = run(gate->review(WriteFileOperation{"a.txt", "two"}));
  editsOf(apply(WriteFileOperation{"a.txt", "three"}));
  editsOf(apply(WriteFileOperation{"a.txt", "someone else"}));
  EXPECT_EQ(applyReviewedError(changedHistory), "a.txt");

  // A failing confirmation touches nothing and the gate goes on.
  const auto review = run(gate->review(RenameFileOperation{"a.txt", "b.txt"}));
  std::function<awaitable<void>()> refuse = []() -> awaitable<void> { throw std::runtime_error("unsaved edits"); };
  EXPECT_THROW(run(gate->applyReviewed(review, FileEditContext("t"), refuse)), std::runtime_error);
  EXPECT_TRUE(exists("a.txt"));
  std::function<awaitable<void>()> accept = []() -> awaitable<void> { co_return; };
  EXPECT_EQ(editsOf(run(gate->applyReviewed(review, FileEditContext("t"), accept))).size(), 1u);
  EXPECT_EQ(get("b.txt"), "someone else");

  auto other = run(FileWorkspaceGate::open(root));
  const auto foreign = run(other->review(WriteFileOperation{"b.txt", "x"}));
  EXPECT_EQ(applyReviewedError(foreign), "다른 작업 공간의 검토");

  ReviewedWorkspaceFileGate reviewed(*gate, run(gate->review(WriteFileOperation{"b.txt", "x"})), accept);
  EXPECT_THROW(run(reviewed.apply(WriteFileOperation{"b.txt", "y"}, FileEditContext("t"))), platform::StateError);
  EXPECT_EQ(editsOf(run(reviewed.apply(WriteFileOperation{"b.txt", "x"}, FileEditContext("t")))).size(), 1u);
}

TEST_F(GateTest, AReviewedEditRefusesASaveThatLandedAfterTheReviewWasChecked) {
  // The person's save comes in right after the re-check and before the commit: the
  // edit was approved against the old content and must not land on the new one.
  gate.reset();
  std::string save;
  auto injected = run(FileWorkspaceGate::open(root, [&](std::string_view point) {
    if (point == "review.checked" && !save.empty()) put("a.txt", std::exchange(save, ""));
  }));
  std::function<awaitable<void>()> accept = []() -> awaitable<void> { co_return; };
  const std::vector<FileEditOperation> operations{WriteFileOperation{"a.txt", "agent"}, DeleteFileOperation{"a.txt"},
                                                   RenameFileOperation{"a.txt", "b.txt"}};
  for (const auto& op : operations) {
    SCOPED_TRACE(toString(op));
    put("a.txt", "one");
    const auto review = run(injected->review(op));
    save = "person";
    try {
      const auto result = run(injected->applyReviewed(review, FileEditContext("t"), accept));
      ADD_FAILURE() << toString(result);
    } catch (const WorkspaceReviewChanged& changed) {
      EXPECT_EQ(changed.message(), "a.txt");
    }
    EXPECT_EQ(get("a.txt"), "person");
    EXPECT_FALSE(exists("b.txt"));
    EXPECT_TRUE(run(injected->chains().versionsOf("a.txt")).empty());
  }
  // Without a save in between, the reviewed edit lands.
  put("a.txt", "one");
  const auto review = run(injected->review(WriteFileOperation{"a.txt", "agent"}));
  EXPECT_EQ(editsOf(run(injected->applyReviewed(review, FileEditContext("t"), accept))).size(), 1u);
  EXPECT_EQ(get("a.txt"), "agent");
}

TEST_F(GateTest, ChangesOfExistingTestFilesAreHeldForApproval) {
  put("test/a_test.txt", "a");
  put("lib/b.txt", "b");
  const FileEditHeldForApproval held{{"test/a_test.txt"}, std::string(TestFileProtection::kHeldReason)};
  for (const auto& op : std::vector<FileEditOperation>{WriteFileOperation{"test/a_test.txt", "x"},
                                                        DeleteFileOperation{"./test/a_test.txt"},
                                                        RenameFileOperation{"test\\a_test.txt", "lib/a.txt"}}) {
    EXPECT_EQ(apply(op), FileEditResult(held)) << toString(op);
  }
  EXPECT_EQ(get("test/a_test.txt"), "a");
  EXPECT_EQ(editsOf(apply(WriteFileOperation{"test/new_test.txt", "n"})).size(), 1u);
  EXPECT_EQ(editsOf(apply(RenameFileOperation{"lib/b.txt", "integration_test/b.txt"})).size(), 1u);
}

TEST_F(GateTest, FoldersAreSplitIntoOneChangePerFile) {
  put("lib/b.txt", "b");
  put("lib/a.txt", "a");
  put("lib/sub/c.txt", "c");
  const auto deleted = editsOf(apply(DeleteFileOperation{"lib"}));
  ASSERT_EQ(deleted.size(), 3u);
  EXPECT_EQ(deleted[0].path, "lib/a.txt");
  EXPECT_EQ(deleted[2].path, "lib/sub/c.txt");
  EXPECT_EQ(deleted[2].seq, 2);
  EXPECT_FALSE(exists("lib"));

  put("src/x.txt", "x");
  put("dst/y.txt", "y");
  EXPECT_EQ(rejectedOf(apply(RenameFileOperation{"src", "dst"})).rejection, FileEditRejection::targetExists);
  EXPECT_EQ(rejectedOf(apply(RenameFileOperation{"src/x.txt", "dst/y.txt"})).rejection, FileEditRejection::targetExists);
  EXPECT_EQ(get("dst/y.txt"), "y");
  const auto moved = editsOf(apply(RenameFileOperation{"src", "moved"}));
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].previousPath, "src/x.txt");
  EXPECT_EQ(get("moved/x.txt"), "x");
  EXPECT_FALSE(exists("src"));

  fs::create_directories(root / "empty");
  EXPECT_EQ(rejectedOf(apply(DeleteFileOperation{"empty"})).rejection, FileEditRejection::absentSource);
  put("linked/ok.txt", "k");
  fs::create_symlink(root / "moved" / "x.txt", root / "linked" / "l.txt");
  EXPECT_EQ(rejectedOf(apply(DeleteFileOperation{"linked"})),
            (FileEditRejected{FileEditRejection::notRegularFile,
                              "linked/l.txt 에 정규 파일이 아닌 것이 있다 — 폴더 안에 하나라도 있으면 폴더 전체를 거부한다",
                              "linked/l.txt"}));
  EXPECT_TRUE(exists("linked/ok.txt"));
  EXPECT_EQ(rejectedOf(apply(RenameFileOperation{"moved/x.txt", "moved/x.txt"})).rejection, FileEditRejection::samePath);
  EXPECT_EQ(rejectedOf(apply(DeleteFileOperation{"nothing.txt"})).rejection, FileEditRejection::absentSource);
}

TEST_F(GateTest, AFailedChangeKeepsWhatReachedTheDiskAndLeavesNoJournal) {
  put("a.txt", "a0");
  put("b.txt", "b0");
  put("c.txt", "c0");
  int mutated = 0;
  gate.reset();
  auto failing = run(FileWorkspaceGate::open(root, [&mutated](std::string_view point) {
    if (point == "commit.mutated" && ++mutated == 1) {
      throw std::filesystem::filesystem_error("disk full", std::make_error_code(std::errc::no_space_on_device));
    }
  }));
  // The folder's three files in one commit; the second change "fails".
  fs::create_directories(root / "d");
  for (const auto* name : {"a.txt", "b.txt", "c.txt"}) fs::rename(root / name, root / "d" / name);
  EXPECT_THROW(run(failing->apply(DeleteFileOperation{"d"}, FileEditContext("t"))), std::filesystem::filesystem_error);
  EXPECT_FALSE(exists("d/a.txt"));
  EXPECT_EQ(get("d/b.txt"), "b0");
  EXPECT_EQ(get("d/c.txt"), "c0");
  EXPECT_EQ(tree(".tarvik/history/journal"), std::vector<std::string>{".tarvik/history/journal/writes"});
  const auto task = run(failing->chains().snapshotsOfTask("t"));
  ASSERT_EQ(task.size(), 1u);
  EXPECT_EQ(task[0].path, "d/a.txt");
  const auto next = editsOf(run(failing->apply(WriteFileOperation{"d/b.txt", "b1"}, FileEditContext("t"))));
  EXPECT_EQ(next.at(0).seq, 1);
}

TEST_F(GateTest, AFailureBeforeAnyFileChangesLeavesNoJournalBehind) {
  // Each point where the contents, the journal and the staged content are written and
  // flushed side by side, whatever the others have reached by then; for a task's first
  // write and for a later one, whose commit begins in the trip that plans it.
  for (const bool later : {false, true}) {
    for (const std::string at : {"file.staged", "journal.written", "journal.renamed", "blob.staged"}) {
      SCOPED_TRACE(at + (later ? " (later write)" : ""));
      gate.reset();
      fs::remove_all(root);
      fs::create_directories(root);
      put("a.txt", "a0");
      bool fail = false;
      auto failing = run(FileWorkspaceGate::open(root, [&fail, at](std::string_view point) {
        if (point == at && fail) throw std::filesystem::filesystem_error("disk full", std::make_error_code(std::errc::no_space_on_device));
      }));
      if (later) editsOf(run(failing->apply(WriteFileOperation{"b.txt", "b"}, FileEditContext("t"))));
      fail = true;
      EXPECT_THROW(run(failing->apply(WriteFileOperation{"a.txt", "a1"}, FileEditContext("t"))), std::filesystem::filesystem_error);
      EXPECT_EQ(get("a.txt"), "a0");
      EXPECT_EQ(tree(".tarvik/history/journal"), std::vector<std::string>{".tarvik/history/journal/writes"});
      EXPECT_TRUE(run(failing->chains().versionsOf("a.txt")).empty());
      for (const auto& entry : tree(".tarvik/history/objects")) EXPECT_EQ(entry.find(".tmp-"), std::string::npos) << entry;
      fail = false;
      EXPECT_EQ(editsOf(run(failing->apply(WriteFileOperation{"a.txt", "a1"}, FileEditContext("t")))).at(0).seq, later ? 1 : 0);
      EXPECT_EQ(get("a.txt"), "a1");
      EXPECT_EQ(tree(".tarvik/history/journal"), std::vector<std::string>{".tarvik/history/journal/writes"});
    }
  }
}

TEST_F(GateTest, ALaterWriteOfATaskThatDoesNotCommitLeavesNothingStaged) {
  put("a.txt", "a0");
  fs::create_directories(root / "folder");
  ASSERT_EQ(editsOf(apply(WriteFileOperation{"a.txt", "a1"})).size(), 1u);
  // The task's numbers are known now: each of these is planned where its commit would begin.
  EXPECT_EQ(rejectedOf(apply(WriteFileOperation{".tarvik/x", "x"})).rejection, FileEditRejection::tarvikInternalPath);
  EXPECT_EQ(rejectedOf(apply(WriteFileOperation{"folder", "x"})).rejection, FileEditRejection::notRegularFile);
  EXPECT_TRUE(editsOf(apply(WriteFileOperation{"a.txt", "a1"})).empty());
  EXPECT_EQ(tree(".tarvik/history/journal/writes"), std::vector<std::string>{});
  EXPECT_EQ(run(gate->chains().snapshotsOfTask("t")).size(), 1u);
  EXPECT_EQ(editsOf(apply(WriteFileOperation{"a.txt", "a2"})).at(0).seq, 1);
}

TEST_F(GateTest, TwoWritesOfAKnownTaskBegunTogetherTakeTheirOwnNumbers) {
  put("a.txt", "a0");
  put("b.txt", "b0");
  ASSERT_EQ(editsOf(apply(WriteFileOperation{"a.txt", "a1"})).size(), 1u);
  std::vector<FileEditResult> results;
  for (const auto* path : {"a.txt", "b.txt"}) {
    boost::asio::co_spawn(loop.executor(), gate->apply(WriteFileOperation{path, std::string(path) + "2"}, FileEditContext("t")),
                          [&](std::exception_ptr e, FileEditResult r) {
                            ASSERT_FALSE(e);
                            results.push_back(std::move(r));
                          });
  }
  while (results.size() < 2) loop.poll();
  std::set<std::int64_t> numbers;
  for (const auto& result : results) numbers.insert(editsOf(result).at(0).seq);
  EXPECT_EQ(numbers, (std::set<std::int64_t>{1, 2}));
  EXPECT_EQ(run(gate->chains().snapshotsOfTask("t")).size(), 3u);
  EXPECT_EQ(get("a.txt"), "a.txt2");
  EXPECT_EQ(get("b.txt"), "b.txt2");
}

TEST_F(GateTest, UnsettledJournalsAndRollbacksBlockTheirPaths) {
  put("a.txt", "a-by-hand");
  leaveJournalOfAWrite("a.txt");
  put(".tarvik/history/journal/r-1.json",
      R"({"v":1,"op_id":"r-1","task_id":"t","query":"q","created_at":"2025-01-01T00:00:00.000","items":[{"path":"r.txt","expected":null,"target":null,"staging":null}]})");
  put(".tarvik/history/journal/r-2.json", "{broken");
  gate = run(FileWorkspaceGate::open(root));
  EXPECT_EQ(apply(WriteFileOperation{"a.txt", "x"}),
            FileEditResult(FileEditConflict{
                FileEditConflictKind::recoveryPending,
                "a.txt — 중단된 커밋의 쓰기 저널을 아직 정리하지 못했다. 디스크 공간이 부족하면 확보하고, 파일을 손으로 바꿨다면 커밋 전이나 후의 내용으로 되돌려 주세요. 다음 편집 때 다시 정리한다",
                "a.txt"}));
  EXPECT_EQ(apply(WriteFileOperation{"r.txt", "x"}),
            FileEditResult(FileEditConflict{FileEditConflictKind::rollbackInProgress,
                                            "r.txt — 롤백 r-1 이 진행 중이라 그 경로는 롤백이 끝날 때까지 바꿀 수 없다",
                                            "r.txt"}));
  EXPECT_EQ(gate->unreadableRollbackJournals(), std::vector<std::string>{"r-2.json"});
  EXPECT_EQ(get("a.txt"), "a-by-hand");
  // A refused write leaves none of its content staged beside the pending journal.
  EXPECT_EQ(tree(".tarvik/history/journal/writes"), std::vector<std::string>{".tarvik/history/journal/writes/w-1.json"});

  // Put back by hand: the next run's first use settles the journal.
  put("a.txt", "a0");
  gate = run(FileWorkspaceGate::open(root));
  EXPECT_EQ(editsOf(apply(WriteFileOperation{"a.txt", "x"})).size(), 1u);
}

TEST_F(GateTest, ACallerThatStopsWaitingDoesNotCutACommitShort) {
  put("a.txt", "a0");
  gate.reset();
  boost::asio::cancellation_signal stop;
  // The probe runs where the step runs, off the loop: the caller stops waiting on the
  // loop, while the commit is still under way.
  auto gated = run(FileWorkspaceGate::open(root, [&](std::string_view point) {
    if (point == "commit.mutated") loop.post([&stop] { stop.emit(boost::asio::cancellation_type::terminal); });
  }));
  std::optional<FileEditResult> result;
  std::exception_ptr error;
  bool done = false;
  boost::asio::co_spawn(loop.executor(), gated->apply(WriteFileOperation{"a.txt", "a1"}, FileEditContext("t")),
                        boost::asio::bind_cancellation_slot(stop.slot(), [&](std::exception_ptr e, FileEditResult r) {
                          error = e;
                          if (!e) result = std::move(r);
                          done = true;
                        }));
  while (!done) loop.poll();
  // The file changed, so its history and journal are settled with it, whatever the caller saw.
  EXPECT_EQ(get("a.txt"), "a1");
  const auto task = run(gated->chains().snapshotsOfTask("t"));
  ASSERT_EQ(task.size(), 1u);
  EXPECT_EQ(task[0].result, contentHashOf("a1"));
  EXPECT_EQ(tree(".tarvik/history/journal"), std::vector<std::string>{".tarvik/history/journal/writes"});
  EXPECT_EQ(editsOf(run(gated->apply(WriteFileOperation{"a.txt", "a2"}, FileEditContext("t")))).at(0).seq, 1);
}

TEST_F(GateTest, ARenameNeverReplacesAnotherFileWhoseNameOnlyLooksTheSame) {
  // Decomposed and composed spellings of one name are two files here: one key, two entries.
  const std::string decomposed = "cafe\xCC\x81";
  const std::string composed = "caf\xC3\xA9";
  put(decomposed + ".txt", "decomposed");
  put(composed + ".txt", "composed");
  EXPECT_EQ(rejectedOf(apply(RenameFileOperation{decomposed + ".txt", composed + ".txt"})).rejection,
            FileEditRejection::targetExists);
  EXPECT_EQ(get(decomposed + ".txt"), "decomposed");
  EXPECT_EQ(get(composed + ".txt"), "composed");

  put(decomposed + "/a.txt", "da");
  put(composed + "/b.txt", "cb");
  EXPECT_EQ(rejectedOf(apply(RenameFileOperation{decomposed, composed})).rejection, FileEditRejection::targetExists);
  EXPECT_EQ(get(decomposed + "/a.txt"), "da");
  EXPECT_EQ(get(composed + "/b.txt"), "cb");

  // With nothing at the other spelling the rename goes ahead.
  fs::remove(root / (composed + ".txt"));
  editsOf(apply(RenameFileOperation{decomposed + ".txt", composed + ".txt"}));
  EXPECT_EQ(get(composed + ".txt"), "decomposed");
  EXPECT_FALSE(exists(decomposed + ".txt"));
}

awaitable<void> saveInto(HumanEditWriter& writer, std::string text, std::optional<std::string> expected,
                         std::optional<HumanWriteResult>& saved, std::atomic<bool>& settled) {
  saved = co_await writer.write("a.txt", std::move(text), std::move(expected));
  settled = true;
}

TEST_F(GateTest, PathsHoldingNulOrOverlongNamesAreRefusedAtEveryEntry) {
  using namespace std::string_literals;
  put("a.txt", "a0");
  fs::create_directories(base / "outside");
  std::ofstream(base / "outside" / "secret.txt") << "secret";
  const std::string nul = " — NUL 문자를 담을 수 없다";
  const std::string longName(256, 'n');
  // The kernel reads "..\0" as "..": each of these once reached beside the project.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"zz/..\0/..\0/escaped.txt"s, "zz/..\\0/..\\0/escaped.txt" + nul},
      {"zz/..\0/..\0/outside/secret.txt"s, "zz/..\\0/..\\0/outside/secret.txt" + nul},
      {"zz/..\0/.tarvik/planted.txt"s, "zz/..\\0/.tarvik/planted.txt" + nul},
      {"a.txt\0x"s, "a.txt\\0x" + nul},
      {"src/" + longName, "src/" + longName + " — 이름이 너무 길다: 한 구간은 255바이트까지다"},
  };
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(message);
    const FileEditRejected refused{FileEditRejection::pathNotWritable, message, path};
    EXPECT_EQ(rejectedOf(apply(WriteFileOperation{path, "x"})), refused);
    EXPECT_EQ(rejectedOf(apply(DeleteFileOperation{path})), refused);
    EXPECT_EQ(rejectedOf(apply(RenameFileOperation{"a.txt", path})), refused);
    EXPECT_EQ(rejectedOf(apply(RenameFileOperation{path, "b.txt"})), refused);
    EXPECT_EQ(reviewError(WriteFileOperation{path, "x"}), "허용되지 않은 파일 경로");
  }
  EXPECT_FALSE(fs::exists(base / "escaped.txt"));
  EXPECT_EQ(get("../outside/secret.txt"), "secret");
  EXPECT_EQ(get("a.txt"), "a0");
  EXPECT_FALSE(exists(".tarvik/planted.txt"));
  EXPECT_TRUE(run(gate->chains().versionsOf("a.txt")).empty());
  EXPECT_EQ(editsOf(apply(WriteFileOperation{"src/" + std::string(255, 'n'), "x"})).size(), 1u);
}

TEST_F(GateTest, AFolderSwappedForALinkIsNotWritableNeverAbsent) {
  put("lib/a.txt", "a0");
  fs::create_directories(base / "outside");
  std::ofstream(base / "outside" / "a.txt") << "theirs";
  fs::rename(root / "lib", base / "lib-away");
  fs::create_directory_symlink(base / "outside", root / "lib");
  // Resolution follows the link and refuses it as outside; the same name reached through
  // a file in place of the folder is occupied, not free.
  EXPECT_EQ(rejectedOf(apply(WriteFileOperation{"lib/a.txt", "x"})).rejection, FileEditRejection::pathNotWritable);
  fs::remove(root / "lib");
  put("lib", "a file now");
  const FileEditRejected blocked{FileEditRejection::pathNotWritable,
                                 "lib/a.txt — 경로 중간에 폴더가 아닌 것(파일이나 링크)이 있어 쓸 수 없다", "lib/a.txt"};
  EXPECT_EQ(rejectedOf(apply(WriteFileOperation{"lib/a.txt", "x"})), blocked);
  EXPECT_EQ(rejectedOf(apply(DeleteFileOperation{"lib/a.txt"})), blocked);
  EXPECT_EQ(rejectedOf(apply(RenameFileOperation{"lib/a.txt", "b.txt"})), blocked);
  EXPECT_EQ(get("../outside/a.txt"), "theirs");
  EXPECT_EQ(get("lib"), "a file now");
  EXPECT_TRUE(run(gate->chains().versionsOf("lib/a.txt")).empty());
}

TEST_F(GateTest, ARecoveryThatMeetsALinkInPlaceOfAFolderKeepsTheJournal) {
  put("lib/a.txt", "a1");
  leaveJournalOfAWrite("lib/a.txt");
  fs::rename(root / "lib", base / "lib-away");
  fs::create_directory_symlink(base / "lib-away", root / "lib");
  gate = run(FileWorkspaceGate::open(root));
  // The journal cannot be judged, but the gate serves other paths; its step number stays
  // taken while the journal may still complete it.
  EXPECT_EQ(editsOf(apply(WriteFileOperation{"other.txt", "x"})).at(0).snapshotId, "t-1");
  EXPECT_EQ(gate->recoveryPendingKeys(), std::set<std::string>{"lib/a.txt"});
  EXPECT_TRUE(exists(".tarvik/history/journal/writes/w-1.json"));
  fs::remove(root / "lib");
  fs::rename(base / "lib-away", root / "lib");
  gate = run(FileWorkspaceGate::open(root));
  EXPECT_EQ(editsOf(apply(WriteFileOperation{"lib/a.txt", "x"})).at(0).snapshotId, "t-2");
  EXPECT_FALSE(exists(".tarvik/history/journal/writes/w-1.json"));
  EXPECT_EQ(run(gate->chains().snapshotsOfTask("t")).size(), 3u);
}

TEST_F(GateTest, APersonsSaveRacingACommitIsNeverLost) {
  // The person's save is let loose while the commit holds its staged content, and is
  // given every chance to land before the commit renames it over the file.
  for (const bool withExpectedHash : {true, false}) {
    SCOPED_TRACE(withExpectedHash ? "expected hash" : "unconditional");
    put("a.txt", "v0");
    gate.reset();
    HumanEditWriter writer(root);
    std::optional<HumanWriteResult> saved;
    std::atomic<bool> settled{false};
    auto racing = run(FileWorkspaceGate::open(root, [&](std::string_view point) {
      if (point != "file.staged") return;
      std::optional<std::string> expected;
      if (withExpectedHash) expected = contentHashOf("v0").hex();
      loop.post([&, expected] { loop.spawn(saveInto(writer, "person", expected, saved, settled)); });
      for (int i = 0; i < 100 && !settled; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }));
    const auto result = run(racing->apply(WriteFileOperation{"a.txt", "agent"}, FileEditContext("t")));
    while (!settled) loop.poll();
    ASSERT_TRUE(saved);
    const auto versions = run(racing->chains().versionsOf("a.txt"));
    if (withExpectedHash) {
      // The commit went first; the save, based on v0, is refused and the person keeps
      // their text in the editor.
      EXPECT_EQ(editsOf(result).size(), 1u);
      EXPECT_EQ(*saved, HumanWriteResult(HumanWriteFailed{HumanWriteRefusal::changedOnDisk,
                                                          "그동안 파일이 바뀌었어요. 편집 내용을 보존한 채 현재 파일을 다시 확인해 주세요."}));
      EXPECT_EQ(get("a.txt"), "agent");
    } else {
      // An unconditional save comes after the commit, whose text stays in the history.
      EXPECT_EQ(get("a.txt"), "person");
      ASSERT_EQ(versions.size(), 1u);
      EXPECT_EQ(versions[0].result, contentHashOf("agent"));
      EXPECT_EQ(versions[0].base, contentHashOf("v0"));
    }
    racing.reset();
    fs::remove_all(root / ".tarvik");
  }
}

TEST_F(GateTest, ACommitDoesNotOverwriteAChangeMadeAfterItLooked) {
  put("a.txt", "v0");
  gate.reset();
  auto racing = run(FileWorkspaceGate::open(root, [this](std::string_view point) {
    if (point == "commit.journalled") put("a.txt", "someone else");
  }));
  try {
    run(racing->apply(WriteFileOperation{"a.txt", "agent"}, FileEditContext("t")));
    ADD_FAILURE() << "applied over a change";
  } catch (const WorkspaceReviewChanged& e) {
    EXPECT_EQ(e.message(), "a.txt");
  }
  EXPECT_EQ(get("a.txt"), "someone else");
  EXPECT_EQ(tree(".tarvik/history/journal/writes"), std::vector<std::string>{});
  EXPECT_TRUE(run(racing->chains().versionsOf("a.txt")).empty());
}

TEST_F(GateTest, ASaveRenamedOverTheFileAfterTheCommitLookedIsNotReplaced) {
  // A program outside saves by renaming its own file over a.txt, after the commit's last
  // look and before its rename: the mutation lane does not hold it off.
  struct Case {
    FileEditOperation operation;
    std::optional<std::string> before;
  };
  const std::vector<Case> cases{{WriteFileOperation{"a.txt", "agent"}, "v0"},
                                {DeleteFileOperation{"a.txt"}, "v0"},
                                {WriteFileOperation{"a.txt", "agent"}, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(toString(c.operation));
    gate.reset();
    fs::remove_all(root);
    fs::create_directories(root);
    if (c.before) put("a.txt", *c.before);
    auto racing = run(FileWorkspaceGate::open(root, [this](std::string_view point) {
      if (point != "commit.checked") return;
      put(".a.txt.swp", "outside");
      fs::rename(root / ".a.txt.swp", root / "a.txt");
    }));
    try {
      const auto result = run(racing->apply(c.operation, FileEditContext("t")));
      ADD_FAILURE() << "replaced a save it never looked at: " << toString(result);
    } catch (const WorkspaceReviewChanged& e) {
      EXPECT_EQ(e.message(), "a.txt");
    }
    EXPECT_EQ(get("a.txt"), "outside");
    EXPECT_TRUE(run(racing->chains().versionsOf("a.txt")).empty());
    EXPECT_EQ(tree(".tarvik/history/journal/writes"), std::vector<std::string>{});
    // The gate goes on: the next edit starts from the outside save.
    const auto next = editsOf(run(racing->apply(WriteFileOperation{"a.txt", "after"}, FileEditContext("t"))));
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].baseHash, contentHashOf("outside").recordForm());
  }
}

TEST_F(GateTest, ASecondSaveBetweenTheCommitsTwoExchangesIsTheOneLeft) {
  // An editor saves twice by rename: the first save lands after the commit's look, so
  // the commit's exchange takes it and must put it back; the second lands between that
  // exchange and the one putting it back. The second save is the newest and must stay.
  put("a.txt", "v0");
  gate.reset();
  auto saveByRename = [this](const std::string& bytes) {
    put(".a.txt.swp", bytes);
    fs::rename(root / ".a.txt.swp", root / "a.txt");
  };
  int exchanged = 0;
  auto racing = run(FileWorkspaceGate::open(root, [&](std::string_view point) {
    if (point == "commit.checked") saveByRename("first save");
    if (point == "file.exchanged" && exchanged++ == 0) saveByRename("second save");
  }));
  try {
    const auto result = run(racing->apply(WriteFileOperation{"a.txt", "agent"}, FileEditContext("t")));
    ADD_FAILURE() << "applied over a save: " << toString(result);
  } catch (const WorkspaceReviewChanged& e) {
    EXPECT_EQ(e.message(), "a.txt");
  }
  EXPECT_EQ(exchanged, 1);
  EXPECT_EQ(get("a.txt"), "second save");
  EXPECT_EQ(tree(".tarvik/history/journal/writes"), std::vector<std::string>{});
  EXPECT_TRUE(run(racing->chains().versionsOf("a.txt")).empty());
}

TEST_F(GateTest, AnEditorSavingByRenameInALoopLosesNoSaveToCommits) {
  // A second process saves a.txt over and over by renaming its file over it (exchanging,
  // so that it can tell what each save displaced), while the gate commits edits of it.
  // Every content that was ever on disk must end up displaced by someone who saw it (the
  // editor, or a commit whose record names it as its base) or still be there.
  put("a.txt", "initial");
  const auto target = (root / "a.txt").string();
  const auto temporary = (root / ".a.txt.editor").string();
  const auto logPath = (base / "editor.log").string();
  const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(log, 0);
  // One save is let loose per commit, as the commit has made its last look at the file,
  // to land wherever in the rest of the commit it happens to.
  int pace[2];
  ASSERT_EQ(::pipe2(pace, O_CLOEXEC), 0);
  constexpr int kCommits = 400;
  const pid_t editor = ::fork();
  ASSERT_GE(editor, 0);
  if (editor == 0) {
    // Only system calls here: the parent's other threads may hold the allocator's locks.
    ::close(pace[1]);
    char token;
    for (int n = 0; ::read(pace[0], &token, 1) == 1; ++n) {
      char content[32];
      const int size = std::snprintf(content, sizeof content, "outside-%06d", n);
      const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || ::write(fd, content, static_cast<std::size_t>(size)) != size || ::close(fd) != 0) ::_exit(2);
      if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) ::_exit(3);
      char displaced[64];
      const int in = ::open(temporary.c_str(), O_RDONLY);
      const ssize_t got = in < 0 ? -1 : ::read(in, displaced, sizeof displaced - 1);
      if (got < 0) ::_exit(4);
      ::close(in);
      ::unlink(temporary.c_str());
      char line[128];
      const int length = std::snprintf(line, sizeof line, "%s %.*s\n", content, static_cast<int>(got), displaced);
      if (::write(log, line, static_cast<std::size_t>(length)) != length) ::_exit(5);
    }
    ::_exit(0);
  }
  ::close(log);
  ::close(pace[0]);
  bool sent = false;
  auto letLoose = [&] {
    if (!std::exchange(sent, true)) {
      ASSERT_EQ(::write(pace[1], "s", 1), 1);
    }
  };
  gate.reset();
  gate = run(FileWorkspaceGate::open(root, [&](std::string_view point) {
    if (point == "commit.checked") letLoose();
  }));
  int applied = 0;
  int refused = 0;
  int status = 0;
  const int commits = kCommits;
  for (int m = 0; m < commits; ++m) {
    sent = false;
    try {
      const auto result = apply(WriteFileOperation{"a.txt", "agent-" + std::to_string(m)});
      if (std::holds_alternative<FileEditApplied>(result)) ++applied;
    } catch (const WorkspaceReviewChanged&) {
      ++refused;
    }
    letLoose();
  }
  ::close(pace[1]);
  ASSERT_EQ(::waitpid(editor, &status, 0), editor);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  std::map<std::string, int> displacedBy;  // content → how many times something displaced it
  std::set<std::string> everOnDisk{"initial"};
  std::ifstream in(logPath);
  std::string saved;
  std::string displaced;
  while (in >> saved >> displaced) {
    everOnDisk.insert(saved);
    ++displacedBy[displaced];
  }
  std::map<std::string, std::string> byHash;
  for (const auto& content : everOnDisk) byHash[contentHashOf(content).recordForm()] = content;
  for (int m = 0; m < commits; ++m) {
    const auto agent = "agent-" + std::to_string(m);
    byHash[contentHashOf(agent).recordForm()] = agent;
  }
  for (const auto& record : run(gate->chains().versionsOf("a.txt"))) {
    ASSERT_TRUE(record.base && record.result);
    const auto base = byHash.find(record.base->recordForm());
    const auto result = byHash.find(record.result->recordForm());
    ASSERT_TRUE(base != byHash.end() && result != byHash.end());
    ++displacedBy[base->second];
    everOnDisk.insert(result->second);
  }
  const auto final = get("a.txt");
  int lost = 0;
  for (const auto& content : everOnDisk) {
    if (content != final && displacedBy[content] == 0) ++lost;
  }
  EXPECT_EQ(lost, 0) << "of " << everOnDisk.size() << " contents; " << applied << " applied, " << refused << " refused";
  EXPECT_GT(applied, 0);
}

TEST_F(GateTest, AFailedHistoryAppendThatRecoveryFinishesIsReportedAsApplied) {
  put("a.txt", "v0");
  gate.reset();
  bool failOnce = true;
  auto failing = run(FileWorkspaceGate::open(root, [&failOnce](std::string_view point) {
    if (point == "chain.appended" && std::exchange(failOnce, false)) {
      throw fs::filesystem_error("write failed", std::make_error_code(std::errc::no_space_on_device));
    }
  }));
  // The file changed and recovery could write the rest of its history: the edit stands,
  // and the caller is told so rather than that it failed.
  const auto edits = editsOf(run(failing->apply(WriteFileOperation{"a.txt", "v1"}, FileEditContext("t"))));
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].snapshotId, "t-0");
  EXPECT_EQ(get("a.txt"), "v1");
  EXPECT_EQ(tree(".tarvik/history/journal/writes"), std::vector<std::string>{});
  EXPECT_EQ(run(failing->chains().versionsOf("a.txt")).size(), 1u);
  EXPECT_EQ(editsOf(run(failing->apply(WriteFileOperation{"a.txt", "v2"}, FileEditContext("t")))).at(0).snapshotId, "t-1");
}

}  // namespace
}  // namespace tarvik
