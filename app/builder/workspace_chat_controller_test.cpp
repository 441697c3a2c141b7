#include "app/builder/workspace_chat.hpp"

#include "app/builder/workspace_editor.hpp"
#include "app/builder/workspace_editor_test_support.hpp"
#include "app/workspace/testing/temp_workspace.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;

class ChatControllerTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    put("lib/a.dart", "alpha\n");
    put("lib/b.dart", "beta\n");
    put("lib/test/fixture.dart", "n\n");
    launcher.list({"lib/a.dart", "lib/b.dart", "lib/test/fixture.dart"});
  }
  BuilderRequest request(std::string text) const { return BuilderRequest{std::move(text), root.string(), {}, std::nullopt}; }
  static std::string reply(Json edits, std::string text = "바꿨어요") {
    return Json{{"reply", std::move(text)}, {"edits", std::move(edits)}}.dump();
  }
  static Json edit(std::string path, std::string old, std::string replacement) {
    return Json{{"path", std::move(path)}, {"old", std::move(old)}, {"replacement", std::move(replacement)}};
  }
  void send(const std::string& text, std::string answer) {
    completer.replies.push_back(std::move(answer));
    run(chat.send(request(text), always));
  }
  std::vector<WorkspaceChatPhase> phases;
  CanApply always = [] { return true; };
  testing::ScriptedCompleter completer;
  testing::ListingLauncher launcher;
  WorkspaceEditor editor{completer, launcher};
  WorkspaceChatController chat{&editor, std::nullopt};
  platform::Subscription watching = chat.addListener([this] { phases.push_back(chat.phase()); });
};

TEST_F(ChatControllerTest, ATurnIsProposedAppliedUndoneAndRedone) {
  run(chat.send(request("   "), always));
  EXPECT_TRUE(chat.turns().empty());

  send("알파를 바꿔 줘", reply(Json::array({edit("lib/a.dart", "alpha", "ALPHA")})));
  EXPECT_EQ(phases, (std::vector<WorkspaceChatPhase>{WorkspaceChatPhase::preparing, WorkspaceChatPhase::planning,
                                                     WorkspaceChatPhase::editing, WorkspaceChatPhase::applied}));
  EXPECT_EQ(get("lib/a.dart"), "ALPHA\n");
  EXPECT_EQ(chat.undoable(), 0u);
  EXPECT_EQ(chat.redoable(), std::nullopt);

  run(chat.restore(0, always, root.string()));
  EXPECT_EQ(chat.phase(), WorkspaceChatPhase::restored);
  EXPECT_TRUE(chat.turns()[0].undone);
  EXPECT_EQ(get("lib/a.dart"), "alpha\n");
  run(chat.restore(0, always, root.string()));
  EXPECT_EQ(chat.phase(), WorkspaceChatPhase::applied);
  EXPECT_EQ(get("lib/a.dart"), "ALPHA\n");

  send("질문이에요", reply(Json::array(), "설명이에요"));
  EXPECT_EQ(chat.phase(), WorkspaceChatPhase::idle);
  EXPECT_EQ(chat.turns()[1].reply, "설명이에요");
  EXPECT_FALSE(chat.turns()[1].edit);

  send("베타도", reply(Json::array({edit("lib/b.dart", "beta", "BETA")})));
  // The older turn is neither the undoable nor the redoable one: nothing happens.
  phases.clear();
  run(chat.restore(0, always, root.string()));
  EXPECT_TRUE(phases.empty());
  EXPECT_EQ(get("lib/a.dart") + get("lib/b.dart"), "ALPHA\nBETA\n");

  // Undo walks back newest first; only the newest change can be redone.
  run(chat.restore(2, always, root.string()));
  run(chat.restore(0, always, root.string()));
  EXPECT_EQ(get("lib/a.dart") + get("lib/b.dart"), "alpha\nbeta\n");
  EXPECT_EQ(chat.redoable(), 2u);
  const auto stored = chat.snapshot();
  WorkspaceChatController restored(&editor, stored);
  EXPECT_EQ(restored.turns(), chat.turns());

  // The history of the next request: the previous turns, two entries each, oldest first.
  send("다음", reply(Json::array()));
  const auto& history = completer.users.back()["conversation"];
  ASSERT_EQ(history.size(), 6u);
  EXPECT_EQ(history[0], "사용자: 알파를 바꿔 줘");
  EXPECT_EQ(history[1], "응답: 바꿨어요");
}

TEST_F(ChatControllerTest, TheHistoryHoldsTheSixNewestTurnsAndTheirFeedback) {
  for (int i = 1; i <= 6; ++i) send("요청 " + std::to_string(i), reply(Json::array(), "응답 " + std::to_string(i)));
  completer.onTurn = [] { throw IdeAiFailure(IdeAiFailureKind::rateLimited); };
  run(chat.send(request("실패"), always));
  EXPECT_EQ(chat.phase(), WorkspaceChatPhase::failed);
  EXPECT_EQ(chat.error(), "요청이 많아 잠시 쉬고 있어요. 잠시 후 다시 시도해 주세요.");
  completer.onTurn = nullptr;

  BuilderSelection picked;
  picked.widgetType = "Text";
  picked.text = "가격";
  for (int i = 0; i < 161; ++i) picked.request += "가";
  picked.sourcePath = "lib/a.dart";
  picked.line = 1;
  chat.addFeedback({picked}, ScreenFeedbackContext{"상점", "phone", 390, 844, "light"});
  completer.replies.push_back(reply(Json::array()));
  run(chat.submit(request("  "), always));
  EXPECT_FALSE(chat.pendingFeedback());
  const auto turn = chat.turns().back();
  EXPECT_EQ(turn.prompt, "화면 피드백을 반영해 주세요");
  EXPECT_FALSE(turn.hasNote());
  ASSERT_TRUE(turn.feedback);
  EXPECT_EQ(turn.historyText(), "화면 피드백 · 요소 1개\n#1 [수정] Text \"가격\": " + [] {
    std::string clipped;
    for (int i = 0; i < 160; ++i) clipped += "가";
    return clipped + "…";
  }());

  const auto& history = completer.users.back()["conversation"];
  ASSERT_EQ(history.size(), 12u);
  EXPECT_EQ(history[0], "사용자: 요청 2");
  EXPECT_EQ(history[10], "사용자: 실패");
  EXPECT_EQ(history[11], "응답: ");

  WorkspaceChatTurn noted{"버튼 색", WorkspaceChatFeedback{std::nullopt, "t", {{1, "질문", "Text", std::nullopt, std::string(160, 'q'), std::nullopt}}}};
  EXPECT_EQ(noted.historyText(), "버튼 색\n화면 피드백 · 요소 1개\n#1 [질문] Text: " + std::string(160, 'q'));

  // Retry without a request sends the last request with its feedback again.
  completer.replies.push_back(reply(Json::array()));
  run(chat.retry(always));
  EXPECT_EQ(chat.turns().back().feedback, turn.feedback);
}

TEST_F(ChatControllerTest, AFailedApplyThatPutEverythingBackLeavesTheTurnUndoneAndRedoable) {
  // A file under a test folder is held for approval by the gate, so its write fails.
  send("둘 다", reply(Json::array({edit("lib/a.dart", "alpha", "ALPHA"), edit("lib/test/fixture.dart", "n", "N")})));
  ASSERT_EQ(chat.phase(), WorkspaceChatPhase::failed);
  EXPECT_EQ(chat.error(), "파일 변경을 반영하지 못했어요.");
  EXPECT_EQ(get("lib/a.dart"), "alpha\n");
  auto turn = chat.turns().back();
  ASSERT_TRUE(turn.edit);
  EXPECT_TRUE(turn.undone);
  EXPECT_EQ(chat.undoable(), std::nullopt);
  EXPECT_EQ(chat.redoable(), 0u);

  // Redo while the first file is changed by hand is refused and writes nothing.
  put("lib/a.dart", "by hand\n");
  run(chat.restore(0, always, root.string()));
  EXPECT_EQ(chat.error(), "그동안 파일이 바뀌었어요. 현재 내용을 기준으로 다시 요청해 주세요.");
  EXPECT_EQ(get("lib/a.dart"), "by hand\n");

  // A rollback that could not put a file back keeps the turn as applied.
  put("lib/a.dart", "alpha\n");
  int asked = 0;
  CanApply handEdits = [&] {
    if (++asked == 3) put("lib/a.dart", "changed\n");
    return true;
  };
  completer.replies.push_back(reply(Json::array({edit("lib/a.dart", "alpha", "ALPHA"), edit("lib/test/fixture.dart", "n", "N")})));
  run(chat.send(request("다시"), handEdits));
  EXPECT_EQ(chat.error(), "일부 파일을 복구하지 못했어요. 파일 변경 기록을 확인해 주세요.");
  EXPECT_FALSE(chat.turns().back().undone);
  EXPECT_EQ(chat.undoable(), 1u);
}

TEST_F(ChatControllerTest, DisposingDuringAProposalChangesNothingAfterwards) {
  completer.onTurn = [this] { chat.dispose(); };
  completer.replies.push_back(reply(Json::array({edit("lib/a.dart", "alpha", "ALPHA")})));
  run(chat.send(request("바꿔"), always));
  EXPECT_EQ(chat.turns().size(), 1u);
  EXPECT_EQ(chat.turns()[0].reply, "");
  EXPECT_EQ(chat.phase(), WorkspaceChatPhase::planning);
  EXPECT_EQ(get("lib/a.dart"), "alpha\n");
  run(chat.send(request("또"), always));
  EXPECT_EQ(chat.turns().size(), 1u);

  // An apply under way sees a disposed controller as unable to write and puts back what it wrote.
  completer.onTurn = nullptr;
  auto other = std::make_unique<WorkspaceChatController>(&editor, std::nullopt);
  int asked = 0;
  CanApply disposesMidway = [&] {
    if (++asked == 2) other->dispose();
    return true;
  };
  completer.replies.push_back(reply(Json::array({edit("lib/a.dart", "alpha", "ALPHA"), edit("lib/b.dart", "beta", "BETA")})));
  run(other->send(request("둘 다"), disposesMidway));
  EXPECT_EQ(get("lib/a.dart") + get("lib/b.dart"), "alpha\nbeta\n");
  EXPECT_EQ(other->phase(), WorkspaceChatPhase::failed);
  EXPECT_TRUE(other->turns()[0].undone);

  // A controller destroyed while its request runs is not touched afterwards.
  auto gone = std::make_unique<WorkspaceChatController>(&editor, std::nullopt);
  completer.onTurn = [&gone] { gone.reset(); };
  completer.replies.push_back(reply(Json::array({edit("lib/a.dart", "alpha", "ALPHA")})));
  run(gone->send(request("바꿔"), always));
  EXPECT_EQ(get("lib/a.dart"), "alpha\n");
}

TEST_F(ChatControllerTest, PendingFeedbackCanBeTrimmedOrDroppedAndTooMuchIsNotSent) {
  BuilderSelection one;
  one.widgetType = "Text";
  auto two = one;
  chat.addFeedback({one, two}, ScreenFeedbackContext{});
  chat.removeFeedbackItem(1);
  ASSERT_TRUE(chat.pendingFeedback());
  EXPECT_EQ(chat.pendingFeedback()->selections().size(), 1u);
  chat.setFeedbackOptions(false);
  EXPECT_FALSE(chat.pendingFeedback()->includeContext());
  chat.removeFeedbackItem(1);
  EXPECT_FALSE(chat.pendingFeedback());

  BuilderSelection huge = one;
  for (int i = 0; i < 6000; ++i) huge.request += "버튼 ";
  chat.addFeedback({huge}, ScreenFeedbackContext{});
  run(chat.submit(request("보내"), always));
  EXPECT_TRUE(chat.pendingFeedback());
  EXPECT_TRUE(chat.turns().empty());
  chat.clearFeedback();
  EXPECT_FALSE(chat.pendingFeedback());
}

TEST(WorkspaceChatRecords, FeedbackRecordsCompareAndHashByEveryFieldInOrder) {
  const WorkspaceChatFeedbackItem first{1, "수정", "Text", "a", "r", "lib/a.dart:1"};
  const WorkspaceChatFeedbackItem second{2, "질문", "Icon", std::nullopt, "q", std::nullopt};
  const WorkspaceChatFeedback both{"h", "t", {first, second}};
  const WorkspaceChatFeedback same{"h", "t", {first, second}};
  const WorkspaceChatFeedback reordered{"h", "t", {second, first}};
  EXPECT_EQ(both, same);
  EXPECT_EQ(std::hash<WorkspaceChatFeedback>{}(both), std::hash<WorkspaceChatFeedback>{}(same));
  EXPECT_NE(both, reordered);
  EXPECT_NE(std::hash<WorkspaceChatFeedback>{}(both), std::hash<WorkspaceChatFeedback>{}(reordered));

  BuilderSelection picked;
  picked.widgetPath = {"App", "Home"};
  picked.bounds = BuilderSelectionBounds{10, 20};
  auto copy = picked;
  EXPECT_EQ(std::hash<BuilderSelection>{}(picked), std::hash<BuilderSelection>{}(copy));
  copy.widgetPath = {"Home", "App"};
  EXPECT_NE(picked, copy);
  EXPECT_NE(std::hash<BuilderSelection>{}(picked), std::hash<BuilderSelection>{}(copy));
  const ScreenFeedbackContext context{"상점", "phone", 390, 844, "dark"};
  EXPECT_EQ(std::hash<ScreenFeedbackContext>{}(context), std::hash<ScreenFeedbackContext>{}(ScreenFeedbackContext(context)));
}

}  // namespace
}  // namespace tarvik
