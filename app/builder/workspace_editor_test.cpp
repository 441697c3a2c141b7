#include "app/builder/workspace_editor.hpp"

#include "app/builder/workspace_editor_test_support.hpp"
#include "app/builder/workspace_source_selection.hpp"
#include "app/workspace/testing/temp_workspace.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;

TEST(WorkspaceSources, OnlyAppSourcesOutsideHiddenBuildAndSecretNamesAreCandidates) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"lib/main.dart", true},          {"src/App.tsx", true},
      {"packages/app/lib/x.css", true}, {"lib/a.g.dart", false},
      {"lib/a.freezed.dart", false},    {"build/lib/x.dart", false},
      {".cache/lib/x.dart", false},     {"lib/node_modules/x.js", false},
      {"lib/generated/x.dart", false},  {"vendor/src/x.js", false},
      {"lib/secret_keys.dart", false},  {"lib/Credentials.ts", false},
      {"lib/firebase_options.dart", false}, {"src/env.ts", false},
      {"test/app_test.dart", false},    {"lib/readme.md", false},
      {"lib/x.DART", false},            {"lib/.hidden.dart", false},
  };
  for (const auto& [path, eligible] : cases) EXPECT_EQ(isWorkspaceSourceCandidate(path), eligible) << path;
}

TEST(WorkspaceSources, IgnoreLinesMatchWholeSegmentsAnywhereAndNeverReinclude) {
  const WorkspaceIgnoreLines ignore("# comment\n\n  lib/old_*  \n!lib/old_keep.dart\n/src/legacy/\ndeep/**/x.dart\nl?b2\n");
  const std::vector<std::pair<std::string, bool>> cases{
      {"lib/old_home.dart", true},   {"packages/app/lib/old_x.dart", true}, {"lib/older/x.dart", false},
      {"lib/old_keep.dart", true},   {"src/legacy/a.ts", true},            {"app/src/legacy/a.ts", true},
      {"src/legacyx/a.ts", false},   {"deep/a/b/x.dart", true},            {"deep/x.dart", false},
      {"lab2/a.dart", true},         {"Lib/old_home.dart", false},
  };
  for (const auto& [path, ignored] : cases) EXPECT_EQ(ignore.ignores(path), ignored) << path;
  EXPECT_TRUE(WorkspaceIgnoreLines("lib").ignores("packages/lib/a.dart"));
  EXPECT_FALSE(WorkspaceIgnoreLines("!lib\n#lib").ignores("lib/a.dart"));
}

std::string numberedLines(int count, std::size_t width) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    auto line = "line " + std::to_string(i);
    line.resize(width - 1, '.');
    text += line + '\n';
  }
  return text;
}

TEST(WorkspaceSources, WindowsShrinkUntilTheyFitAndWidenOnlyWhileTheyStillDo) {
  EXPECT_EQ(SourceWindow::lineStarts("a\nb\n"), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(SourceWindow::lineStarts("a\nb"), (std::vector<std::size_t>{0, 2}));
  EXPECT_TRUE(SourceWindow::lineStarts("").empty());

  const auto text = numberedLines(900, 34);  // 30,600 bytes
  const auto at500 = SourceWindow::around(text, {500}, 100000);
  ASSERT_TRUE(at500);
  EXPECT_EQ(std::tie(at500->startLine, at500->endLine, at500->totalLines), std::make_tuple(380, 620, 900));
  EXPECT_EQ(at500->text.substr(0, 9), "line 380.");
  EXPECT_EQ(at500->text.size(), 241u * 34);

  struct Case {
    std::vector<int> lines;
    std::size_t budget;
    std::optional<std::pair<int, int>> range;
  };
  const std::vector<Case> cases{
      // Widening from line 100 to 700 would pass 24,000 bytes: 700 is left out.
      {{100, 700}, 100000, std::pair{1, 220}},
      {{100, 700}, 5000, std::pair{40, 160}},
      {{100, 200}, 100000, std::pair{1, 320}},
      {{0, 901, 5}, 100000, std::pair{1, 125}},
      {{0, 901}, 100000, std::nullopt},
      {{5}, 10, std::nullopt},
      {{5}, 34, std::pair{5, 5}},
  };
  for (const auto& c : cases) {
    const auto window = SourceWindow::around(text, c.lines, c.budget);
    EXPECT_EQ(window ? std::optional(std::pair{window->startLine, window->endLine}) : std::nullopt, c.range)
        << c.lines.front() << " budget " << c.budget;
  }
}

class ProposeTest : public testing::TempWorkspace {
 protected:
  WorkspaceEdit propose(BuilderRequest request, std::vector<std::string> history = {}) {
    planned = 0;
    return run(editor.propose(std::move(request), std::move(history), [this] { ++planned; }));
  }
  BuilderRequest request(std::string text, std::vector<BuilderSelection> selections = {}) const {
    return BuilderRequest{std::move(text), root.string(), std::move(selections), std::nullopt};
  }
  std::string failureOf(BuilderRequest r) {
    try {
      propose(std::move(r));
    } catch (const WorkspaceEditFailure& e) {
      return e.message();
    }
    return "no failure";
  }
  static std::string reply(Json edits, std::string text = "바꿨어요") {
    return Json{{"reply", std::move(text)}, {"edits", std::move(edits)}}.dump();
  }
  static Json edit(std::string path, std::string old, std::string replacement) {
    return Json{{"path", std::move(path)}, {"old", std::move(old)}, {"replacement", std::move(replacement)}};
  }
  std::vector<std::string> sentPaths(std::size_t call = 0) const {
    std::vector<std::string> out;
    for (const auto& [path, text] : completer.users.at(call)["sources"].items()) out.push_back(path);
    return out;
  }

  testing::ScriptedCompleter completer;
  testing::ListingLauncher launcher;
  WorkspaceEditor editor{completer, launcher};
  int planned = 0;
};

TEST_F(ProposeTest, SendsTheSortedCandidatesWithinTheLimitsAndAsksGitAsDocumented) {
  std::vector<std::string> listed{"test/a_test.dart", "lib/ignored.dart", "lib/big.dart", "README.md"};
  for (int i = 60; i >= 0; --i) {
    const auto path = "lib/f" + std::to_string(100 + i) + ".dart";
    put(path, "f" + std::to_string(i) + "\n");
    listed.push_back(path);
  }
  listed.push_back("lib/f100.dart");  // listed twice
  put("lib/big.dart", std::string(24001, 'x'));
  put("lib/ignored.dart", "i");
  put(".ignore", "lib/ignored.dart\n");
  launcher.list(listed);
  completer.replies.push_back(reply(Json::array()));
  const auto answer = propose(request("안녕"));
  EXPECT_FALSE(answer.hasChanges());
  EXPECT_EQ(answer.reply, "바꿨어요");
  EXPECT_EQ(planned, 1);
  ASSERT_EQ(launcher.requests.size(), 1u);
  EXPECT_EQ(launcher.requests[0].executable, "git");
  EXPECT_EQ(launcher.requests[0].arguments,
            (std::vector<std::string>{"ls-files", "-z", "--cached", "--others", "--exclude-standard"}));
  EXPECT_EQ(launcher.requests[0].workingDirectory, std::filesystem::canonical(root).string());
  EXPECT_EQ(launcher.requests[0].profile, SandboxProfile::humanTerminal);
  const auto sent = sentPaths();
  ASSERT_EQ(sent.size(), 60u);
  EXPECT_EQ(sent.front(), "lib/f100.dart");
  EXPECT_EQ(sent.back(), "lib/f159.dart");
  const auto& user = completer.users[0];
  std::vector<std::string> keys;
  for (const auto& [key, value] : user.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"conversation", "request", "sources", "contextMayBeIncomplete"}));
}

TEST_F(ProposeTest, TheBudgetStopsAddingFilesAndSkipsOnesThatDoNotFit) {
  // Four files of 24,000 characters leave 4,000; the fifth does not fit, the small one does,
  // and then the budget is under 1,000.
  for (const char* name : {"a", "b", "c", "d", "e"}) put(std::string("lib/") + name + ".dart", std::string(24000, 'x'));
  put("lib/f.dart", std::string(3500, 'y'));
  put("lib/g.dart", "g");
  launcher.list({"lib/a.dart", "lib/b.dart", "lib/c.dart", "lib/d.dart", "lib/e.dart", "lib/f.dart", "lib/g.dart"});
  completer.replies.push_back(reply(Json::array()));
  propose(request("x"));
  EXPECT_EQ(sentPaths(), (std::vector<std::string>{"lib/a.dart", "lib/b.dart", "lib/c.dart", "lib/d.dart", "lib/f.dart"}));
}

TEST_F(ProposeTest, FilesHoldingSecretsNeverReachTheRequest) {
  const std::string token = "ghp_" + std::string(36, 'A');
  put("lib/config.dart", "const key = '" + token + "';\n");
  put("lib/keys.dart", "-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----\n");
  put("lib/app.dart", "app\n");
  launcher.list({"lib/config.dart", "lib/keys.dart", "lib/app.dart"});
  BuilderSelection picked;
  picked.request = "고쳐 주세요";
  picked.widgetType = "Text";
  picked.sourcePath = "lib/config.dart";
  picked.line = 1;
  completer.replies.push_back(reply(Json::array()));
  propose(request("x", {picked}));
  EXPECT_EQ(sentPaths(), (std::vector<std::string>{"lib/app.dart"}));
  EXPECT_EQ(completer.users[0].dump().find(token), std::string::npos);
  EXPECT_EQ(completer.users[0].dump().find("PRIVATE KEY"), std::string::npos);
}

TEST_F(ProposeTest, AFeedbackNamedLargeFileIsSentFirstAsAWindowAndEditedInsideIt) {
  const auto big = numberedLines(900, 34);
  put("lib/z_big.dart", big);
  put("lib/a.dart", "a\n");
  launcher.list({"lib/a.dart", "lib/z_big.dart"});
  BuilderSelection picked;
  picked.request = "바꿔 주세요";
  picked.widgetType = "Text";
  picked.sourcePath = "lib/z_big.dart";
  picked.line = 500;
  completer.replies.push_back(reply(Json::array({edit("lib/z_big.dart", "line 500.", "LINE 500.")})));
  const auto answer = propose(request("x", {picked}));
  const auto& user = completer.users[0];
  EXPECT_EQ(sentPaths(), (std::vector<std::string>{"lib/z_big.dart", "lib/a.dart"}));
  EXPECT_EQ(user["truncated"], (Json{{"lib/z_big.dart", {{"startLine", 380}, {"endLine", 620}, {"totalLines", 900}}}}));
  EXPECT_TRUE(user.contains("selections"));
  EXPECT_NE(completer.systems[0].find("\"truncated\""), std::string::npos);
  ASSERT_EQ(answer.after.size(), 1u);
  EXPECT_EQ(answer.before[0].second, big);
  EXPECT_EQ(answer.after[0].second.size(), big.size());
  EXPECT_NE(answer.after[0].second.find("LINE 500."), std::string::npos);

  // An edit outside the window is refused though it is unique in the file.
  completer.replies.push_back(reply(Json::array({edit("lib/z_big.dart", "line 10.", "x")})));
  EXPECT_EQ(failureOf(request("x", {picked})), "변경안을 확인하지 못했어요. 수정할 화면과 내용을 더 구체적으로 알려 주세요.");
}

TEST_F(ProposeTest, RepliesBecomeEditsInTheOrderFilesWereFirstTouched) {
  put("lib/a.dart", "alpha beta\n");
  put("lib/b.dart", "one two two\n");
  launcher.list({"lib/a.dart", "lib/b.dart"});
  const std::string unchecked = "변경안을 확인하지 못했어요. 수정할 화면과 내용을 더 구체적으로 알려 주세요.";
  completer.replies.push_back("```json\n" +
                              reply(Json::array({edit("lib/b.dart", "one", "1"), edit("lib/a.dart", "alpha", "A"),
                                                 edit("lib/b.dart", "1 two two", "1 2 2"), edit("lib/a.dart", "A", "alpha")})) +
                              "\n```  ");
  const auto answer = propose(request("x"));
  EXPECT_EQ(answer.directory, std::filesystem::canonical(root).string());
  // a's edits cancel out; b's second edit matched the first one's result.
  EXPECT_EQ(answer.before, (WorkspaceEditFiles{{"lib/b.dart", "one two two\n"}}));
  EXPECT_EQ(answer.after, (WorkspaceEditFiles{{"lib/b.dart", "1 2 2\n"}}));

  Json thirteen = Json::array();
  for (int i = 0; i < 13; ++i) thirteen.push_back(edit("lib/a.dart", "alpha", "alpha"));
  const std::vector<std::pair<std::string, std::string>> refused{
      {"twice", reply(Json::array({edit("lib/b.dart", "two", "2")}))},
      {"not sent", reply(Json::array({edit("lib/c.dart", "x", "y")}))},
      {"empty old", reply(Json::array({edit("lib/a.dart", "", "y")}))},
      {"malformed", reply(Json::array({Json{{"path", "lib/a.dart"}, {"old", 1}}}))},
      {"no list", Json{{"reply", "r"}}.dump()},
      {"thirteen", reply(thirteen)},
      {"blank reply", reply(Json::array(), "   ")},
      {"not json", "네, 바꿀게요"},
  };
  for (const auto& [name, text] : refused) {
    completer.replies.push_back(text);
    EXPECT_EQ(failureOf(request("x")), unchecked) << name;
  }
}

TEST_F(ProposeTest, QuestionSelectionsNeverProduceEdits) {
  put("lib/a.dart", "alpha\n");
  launcher.list({"lib/a.dart"});
  BuilderSelection question;
  question.intent = BuilderSelectionIntent::question;
  question.request = "이건 뭐예요?";
  question.widgetType = "Text";
  question.sourcePath = "lib/a.dart";
  question.line = 1;
  completer.replies.push_back(reply(Json::array({edit("lib/a.dart", "alpha", "A")}), "설명이에요"));
  const auto answer = propose(request("x", {question}));
  EXPECT_FALSE(answer.hasChanges());
  EXPECT_EQ(answer.reply, "설명이에요");
}

TEST_F(ProposeTest, WithoutGitOrSourcesTheServiceAnswersAloneOrTheRequestIsRefused) {
  const std::string needsGit = "프로젝트 파일을 확인하거나 수정하려면 Git으로 관리되는 앱 폴더를 열어 주세요.";
  launcher.exitCode = 128;
  completer.replies.push_back(Json{{"reply", "안녕하세요"}, {"needsProject", false}}.dump());
  const auto answer = propose(request("안녕", {}), {"사용자: 처음", "응답: 네"});
  EXPECT_EQ(answer.reply, "안녕하세요");
  EXPECT_FALSE(answer.hasChanges());
  EXPECT_EQ(planned, 0);
  EXPECT_EQ(completer.users[0], (Json{{"conversation", {"사용자: 처음", "응답: 네"}}, {"request", "안녕"}}));
  EXPECT_NE(completer.systems[0].find("needsProject"), std::string::npos);

  launcher.exitCode = 0;
  launcher.missing = true;
  completer.replies.push_back(Json{{"reply", "열어 주세요"}, {"needsProject", true}}.dump());
  EXPECT_EQ(failureOf(request("버튼 바꿔 줘")), needsGit);

  BuilderSelection picked;
  picked.widgetType = "Text";
  EXPECT_EQ(failureOf(request("x", {picked})), needsGit);
  EXPECT_EQ(completer.users.size(), 2u);  // refused without asking

  completer.replies.push_back(Json{{"reply", "r"}}.dump());
  EXPECT_THROW(propose(request("x")), IdeAiFailure);

  launcher.missing = false;
  launcher.list({"README.md", "test/a_test.dart"});
  completer.replies.push_back(Json{{"reply", "r"}, {"needsProject", true}}.dump());
  EXPECT_EQ(failureOf(request("x")),
            "이 폴더에서는 앱 파일을 확인할 수 없어요. 앱이 들어 있는 폴더를 열어 주세요. 말로 새 앱을 만들려면 「새 앱」에서 "
            "시작해 주세요. 새 앱은 서버에 보관돼요.");

  BuilderSelection huge;
  huge.widgetType = "Text";
  for (int i = 0; i < 6000; ++i) huge.request += "버튼 ";
  EXPECT_EQ(failureOf(request("x", {huge})), "화면 피드백이 너무 커요. 요청을 나누어 보내 주세요.");
}

}  // namespace
}  // namespace tarvik
