#include "app/builder/workspace_editor.hpp"

#include "app/toolchain/process_launcher.hpp"
#include "app/workspace/file_workspace_gate.hpp"
#include "app/workspace/testing/temp_workspace.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

/// Nothing here proposes, so neither the completer nor the launcher is ever called.
class UnusedCompleter final : public WorkspaceTextCompleter {
 public:
  awaitable<void> complete(std::string, std::string, platform::CancelSignal, PieceSink) override {
    throw std::logic_error("not called");
  }
};
class UnusedLauncher final : public ProcessLauncher {
 public:
  awaitable<ProcessRunResult> run(ProcessLaunchRequest) override { throw std::logic_error("not called"); }
  awaitable<std::unique_ptr<LaunchedProcess>> start(ProcessLaunchRequest) override { throw std::logic_error("not called"); }
  awaitable<std::unique_ptr<PtyHandle>> startPty(PtyLaunchRequest) override { throw std::logic_error("not called"); }
};

class WorkspaceApplyTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    real = fs::canonical(root).string();
  }

  WorkspaceEdit edit(WorkspaceEditFiles before, WorkspaceEditFiles after) const {
    return WorkspaceEdit{real, std::move(before), std::move(after), "바꿨어요"};
  }
  /// The failure's message and whether it put every written file back; "applied" when none.
  std::pair<std::string, bool> applied(const WorkspaceEdit& e, CanApply canApply, bool undo = false) {
    try {
      run(editor.apply(root.string(), e, std::move(canApply), undo));
    } catch (const WorkspaceEditFailure& failure) {
      return {failure.message(), failure.restoredEveryFile()};
    }
    return {"applied", false};
  }
  static CanApply always() {
    return [] { return true; };
  }

  UnusedCompleter completer;
  UnusedLauncher launcher;
  WorkspaceEditor editor{completer, launcher};
  std::string real;
};

TEST_F(WorkspaceApplyTest, AppliesUndoesAndRedoesWritingFilesInTheOrderTheyWereFirstTouched) {
  put("lib/a.dart", "a0");
  put("lib/b.dart", "b0");
  const auto change = edit({{"lib/b.dart", "b0"}, {"lib/a.dart", "a0"}}, {{"lib/b.dart", "b1"}, {"lib/a.dart", "a1"}});
  std::vector<std::string> seen;
  auto watching = [&] {
    seen.push_back(get("lib/a.dart") + get("lib/b.dart"));
    return true;
  };
  EXPECT_EQ(applied(change, watching).first, "applied");
  // Asked once at the start, then before each write: b is written before a.
  EXPECT_EQ(seen, (std::vector<std::string>{"a0b0", "a0b0", "a0b1"}));
  EXPECT_EQ(get("lib/a.dart") + get("lib/b.dart"), "a1b1");

  auto* gate = run(WorkspaceEditor::gateForRoot(root.string()));
  EXPECT_EQ(gate, run(WorkspaceEditor::gateForRoot(real + "/.")));
  fs::create_directory_symlink(root, base / "alias");
  EXPECT_EQ(gate, run(WorkspaceEditor::gateForRoot((base / "alias").string())));
  const auto last = run(gate->chains().globalLastSnapshotOf("lib/a.dart"));
  ASSERT_TRUE(last);
  EXPECT_TRUE(last->taskId.starts_with("workspace-chat-")) << last->taskId;

  EXPECT_EQ(applied(change, always(), true).first, "applied");
  EXPECT_EQ(get("lib/a.dart") + get("lib/b.dart"), "a0b0");
  EXPECT_EQ(applied(change, always()).first, "applied");
  EXPECT_EQ(get("lib/a.dart") + get("lib/b.dart"), "a1b1");
  const auto again = run(gate->chains().globalLastSnapshotOf("lib/a.dart"));
  ASSERT_TRUE(again);
  EXPECT_NE(again->taskId, last->taskId);
}

TEST_F(WorkspaceApplyTest, RefusalsBeforeTheFirstWriteLeaveEveryFileAsItWas) {
  put("lib/a.dart", "a0");
  put("lib/b.dart", "b0");
  const auto change = edit({{"lib/a.dart", "a0"}, {"lib/b.dart", "b0"}}, {{"lib/a.dart", "a1"}, {"lib/b.dart", "b1"}});
  auto elsewhere = change;
  elsewhere.directory = real + "-moved";
  auto outside = edit({{"lib/../a.dart", "a0"}}, {{"lib/../a.dart", "x"}});
  auto linked = edit({{"alias/a.dart", "a0"}}, {{"alias/a.dart", "x"}});
  fs::create_directory_symlink(root / "lib", root / "alias");
  struct Case {
    std::string name;
    WorkspaceEdit edit;
    CanApply canApply;
    bool undo;
    std::string message;
  };
  const std::vector<Case> cases{
      {"other project", elsewhere, always(), false, "이 변경은 다른 프로젝트의 기록이에요. 원래 프로젝트에서 다시 시도해 주세요."},
      {"unsaved edits", change, [] { return false; }, false, "저장하지 않은 편집이 있어요. 파일을 저장한 뒤 다시 시도해 주세요."},
      {"undo of a file changed by hand", change, always(), true, "그동안 파일이 바뀌었어요. 현재 내용을 기준으로 다시 요청해 주세요."},
      {"outside", outside, always(), false, "프로젝트 밖의 파일은 수정할 수 없어요."},
      {"through a link", linked, always(), false, "연결된 파일은 수정할 수 없어요. 원본 프로젝트를 열어 주세요."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(applied(c.edit, c.canApply, c.undo), std::make_pair(c.message, false)) << c.name;
    EXPECT_EQ(get("lib/a.dart") + get("lib/b.dart"), "a0b0") << c.name;
  }
  EXPECT_EQ(applied(edit({}, {}), always()).first, "applied");
  EXPECT_THROW(run(editor.apply((base / "gone").string(), change, always())), fs::filesystem_error);
}

TEST_F(WorkspaceApplyTest, AFailedWriteRollsBackWhatWasWrittenAndSaysWhetherEverythingCameBack) {
  put("lib/a.dart", "a0");
  put("lib/c.dart", "c0");
  put(".tarvik/notes.txt", "n0");  // the gate never lets edits write in its own folder
  put("test/widget_test.dart", "t0");  // an existing test file is held for approval
  auto* gate = run(WorkspaceEditor::gateForRoot(root.string()));
  const auto refused = run(gate->apply(WriteFileOperation{".tarvik/notes.txt", "n1"}, FileEditContext("probe")));
  ASSERT_TRUE(std::holds_alternative<FileEditRejected>(refused));
  const std::string reason = std::get<FileEditRejected>(refused).message;

  const auto through = [&](const std::string& second) {
    return edit({{"lib/a.dart", "a0"}, {second, get(second)}, {"lib/c.dart", "c0"}},
                {{"lib/a.dart", "a1"}, {second, "x"}, {"lib/c.dart", "c1"}});
  };
  int calls = 0;
  auto handEditsAAfterItsWrite = [&] {
    if (++calls == 3) put("lib/a.dart", "by hand");
    return true;
  };
  calls = 0;
  auto failsAtTheSecondWrite = [&]() -> bool {
    if (++calls == 3) throw std::runtime_error("disk went away");
    return true;
  };
  struct Case {
    std::string name;
    std::string second;
    CanApply canApply;
    std::pair<std::string, bool> outcome;
    std::string a;
  };
  const std::vector<Case> cases{
      {"a rejected second write", ".tarvik/notes.txt", always(), {reason, true}, "a0"},
      {"a second write held for approval", "test/widget_test.dart", always(), {"파일 변경을 반영하지 못했어요.", true}, "a0"},
      {"an error before the second write", "test/widget_test.dart", failsAtTheSecondWrite,
       {"파일을 저장하지 못해 변경을 되돌렸어요. 쓰기 권한을 확인해 주세요.", true}, "a0"},
      {"the first file changed before the rollback", ".tarvik/notes.txt", handEditsAAfterItsWrite,
       {"일부 파일을 복구하지 못했어요. 파일 변경 기록을 확인해 주세요.", false}, "by hand"},
  };
  for (const auto& c : cases) {
    put("lib/a.dart", "a0");
    calls = 0;
    EXPECT_EQ(applied(through(c.second), c.canApply), c.outcome) << c.name;
    EXPECT_EQ(get("lib/a.dart"), c.a) << c.name;
    EXPECT_EQ(get("lib/c.dart"), "c0") << c.name;
    EXPECT_EQ(get(".tarvik/notes.txt") + get("test/widget_test.dart"), "n0t0") << c.name;
  }
}

TEST_F(WorkspaceApplyTest, ACallerThatStopsWaitingDoesNotCutAnApplyShort) {
  put("lib/a.dart", "a0");
  put("lib/b.dart", "b0");
  const auto change = edit({{"lib/a.dart", "a0"}, {"lib/b.dart", "b0"}}, {{"lib/a.dart", "a1"}, {"lib/b.dart", "b1"}});
  boost::asio::cancellation_signal stop;
  int asked = 0;
  CanApply cancelsAfterTheFirstWrite = [&] {
    if (++asked == 3) stop.emit(boost::asio::cancellation_type::all);
    return true;
  };
  bool finished = false;
  boost::asio::co_spawn(loop.executor(), editor.apply(root.string(), change, cancelsAfterTheFirstWrite),
                        boost::asio::bind_cancellation_slot(stop.slot(), [&](std::exception_ptr) { finished = true; }));
  while (!finished) loop.context().run_one();
  EXPECT_EQ(get("lib/a.dart") + get("lib/b.dart"), "a1b1");
}

}  // namespace
}  // namespace tarvik
