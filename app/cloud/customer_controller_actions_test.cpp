#include "app/cloud/customer_controller.hpp"

#include "app/cloud/customer_controller_test_support.hpp"
#include "app/cloud/customer_records.hpp"

namespace tarvik::testing {
namespace {

constexpr std::string_view kStopFailedText = "작업을 멈추지 못했어요. 다시 시도해 주세요.";
constexpr std::string_view kRequestFailedText = "요청을 완료하지 못했어요. 잠시 후 다시 시도해 주세요.";

using devcloud::BuildScript;
using devcloud::BuildState;

class Builds : public Controller {
 public:
  /// A signed-in customer with one app started from the base app.
  CustomerController& customerWithApp(CustomerServerService& client) {
    auto& controller = controllerFor(client);
    signIn(controller, "owner@example.com");
    appId = startApp(controller);
    return controller;
  }

  int requests(std::string_view method) const { return cloud->requests("customerWorkspace/" + std::string(method)); }

  /// Starts an edit and waits until devcloud has answered its first status request.
  void editUntilRunning(CustomerController& controller, std::string instruction) {
    const int polls = requests("buildStatus");
    loop.spawn(controller.edit(std::move(instruction)));
    ASSERT_TRUE(runUntil([&] { return requests("buildStatus") > polls; }));
    ASSERT_TRUE(controller.building());
  }

  static BuildScript running(std::chrono::seconds seconds) {
    BuildScript script;
    script.runningFor = seconds;
    return script;
  }

  std::string appId;
};

TEST_F(Builds, EditYieldsARevisionOrKeepsTheInstructionWithTheFailuresMessage) {
  auto& controller = customerWithApp(newClient());
  run(controller.edit("   "));
  EXPECT_FALSE(controller.building());
  EXPECT_EQ(requests("edit"), 0);

  struct Case {
    BuildState outcome;
    std::optional<std::string> code;
    std::optional<std::string_view> message;
  };
  const Case cases[] = {
      {BuildState::succeeded, std::nullopt, std::nullopt},
      {BuildState::failed, "GENERATION_TIMEOUT",
       "AI 가 답을 주기까지 너무 오래 걸렸어요. 잠시 후 다시 시도해 주세요. 입력한 내용은 그대로 남아 있어요."},
      {BuildState::failed, "ai_credit_limit",
       "사용 가능한 AI 예산에 도달했어요. 포함 사용량과 크레딧 잔액을 확인해 주세요."},
      {BuildState::failed, std::nullopt,
       "앱을 만드는 중에 서버에서 문제가 생겼어요. 잠시 후 다시 시도해 주세요. 입력한 내용은 그대로 남아 있어요."},
      // Cancelled by the server: silent, the instruction stays for another try.
      {BuildState::cancelled, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code.value_or(devcloud::buildStateName(c.outcome)));
    BuildScript script = running(2s);
    script.outcome = c.outcome;
    script.errorCode = c.code;
    builder->enqueue(script);
    const auto revisions = controller.project()->revisions.size();

    loop.spawn(controller.edit("  메뉴를 추가해 주세요 "));
    ASSERT_TRUE(runUntil([&] { return controller.building(); }));
    EXPECT_TRUE(controller.isEditing(appId));
    EXPECT_EQ(controller.buildKind(), "edit");
    ASSERT_TRUE(drive([&] { return !controller.building(); }));
    EXPECT_FALSE(controller.busy());
    EXPECT_EQ(controller.buildKind(), std::nullopt);
    EXPECT_EQ(controller.message(), c.message);
    const bool succeeded = c.outcome == BuildState::succeeded;
    EXPECT_EQ(controller.project()->revisions.size(), revisions + (succeeded ? 1 : 0));
    EXPECT_EQ(controller.pendingInstruction(),
              succeeded ? std::nullopt : std::optional<std::string>("메뉴를 추가해 주세요"));
  }
  EXPECT_EQ(builder->started().back().instruction, "메뉴를 추가해 주세요");

  // The revisions and the preview link go through the runner and replace the snapshot.
  const auto first = controller.project()->revisions.front().id;
  run(controller.restoreRevision(first));
  EXPECT_EQ(controller.project()->currentRevisionId, first);
  run(controller.share(true));
  EXPECT_TRUE(controller.project()->shareUrl);
  run(controller.share(false));
  EXPECT_FALSE(controller.project()->shareUrl);
}

TEST_F(Builds, CustomizeOnlyTheUntouchedBaseAndMarkIt) {
  auto& controller = customerWithApp(newClient());
  builder->enqueue(running(2s));
  loop.spawn(controller.customize(" 동네 빵집 "));
  ASSERT_TRUE(runUntil([&] { return controller.building(); }));
  EXPECT_TRUE(controller.customizing());
  ASSERT_TRUE(drive([&] { return !controller.building(); }));
  EXPECT_EQ(controller.customizedProjectId(), appId);
  EXPECT_EQ(controller.customizedDescription(), "동네 빵집");
  EXPECT_EQ(controller.message(), std::nullopt);
  ASSERT_EQ(controller.project()->revisions.size(), 2u);

  // Two revisions now: a second customisation does nothing.
  run(controller.customize("카페"));
  EXPECT_FALSE(controller.building());
  EXPECT_EQ(builder->started().size(), 1u);

  // The next edit of that app clears the mark.
  builder->enqueue(running(1s));
  loop.spawn(controller.edit("색을 바꿔 주세요"));
  ASSERT_TRUE(runUntil([&] { return controller.building(); }));
  EXPECT_EQ(controller.customizedProjectId(), std::nullopt);
  ASSERT_TRUE(drive([&] { return !controller.building(); }));
}

TEST_F(Builds, StartFromBaseSelectsTheNewAppAndAFailureReturnsHome) {
  auto& client = countingClient();
  auto& controller = customerWithApp(client);
  const auto first = appId;
  const auto second = startApp(controller);
  EXPECT_NE(second, first);
  EXPECT_EQ(controller.selectedProjectId(), second);
  EXPECT_EQ(controller.project()->id, second);
  EXPECT_EQ(controller.page(), CustomerPage::editor);
  EXPECT_TRUE(controller.project()->isUntouchedBase());
  controller.navigate(CustomerPage::apps);
  EXPECT_EQ(controller.createdProjectId(), std::nullopt);

  // A reply without a new app selects its last app.
  const auto known = controller.snapshot()->projects;
  client.alterReply = [&](CustomerSnapshot& reply) { reply.projects = {known[1], known[0]}; };
  EXPECT_EQ(startApp(controller), known[0].id);
  EXPECT_EQ(controller.selectedProjectId(), known[0].id);
  client.alterReply = nullptr;

  stopCloud();
  run(controller.startFromBase());
  EXPECT_EQ(controller.page(), CustomerPage::home);
  EXPECT_FALSE(controller.startingFromBase());
  EXPECT_EQ(controller.message(), "서비스에 연결하지 못했어요. 인터넷 연결을 확인하고 다시 시도해 주세요.");
  EXPECT_EQ(controller.snapshot()->projects.size(), 2u);  // the altered reply, kept
}

TEST_F(Builds, StopPressedTwiceSendsOneCancelAndAFailedCancelKeepsTheBuild) {
  auto& controller = customerWithApp(newClient());
  builder->enqueue(running(60s));
  editUntilRunning(controller, "a");
  loop.spawn(controller.stop());
  loop.spawn(controller.stop());
  ASSERT_TRUE(runUntil([&] { return !controller.building() && !controller.stopping(); }));
  EXPECT_EQ(requests("cancelBuild"), 1);
  EXPECT_FALSE(controller.busy());
  // The followed build's wait ends as cancelled later and changes nothing.
  ASSERT_TRUE(drive([&] { return builder->cancelCount() == 1; }, 5));
  clock.advance(3s);
  runFor(50ms);
  EXPECT_FALSE(controller.building());
  EXPECT_EQ(controller.message(), std::nullopt);

  // A cancel that cannot reach the service leaves the build followed.
  const auto port = cloud->apiPort();
  builder->enqueue(running(20s));
  editUntilRunning(controller, "b");
  stopCloud();
  run(controller.stop());
  EXPECT_EQ(controller.message(), kStopFailedText);
  EXPECT_TRUE(controller.building());
  EXPECT_FALSE(controller.stopping());
  startCloud(port);
  ASSERT_TRUE(drive([&] { return !controller.building(); }));
  EXPECT_EQ(controller.pendingInstruction(), std::nullopt);  // it finished after all
}

TEST_F(Builds, ACancelDuringTheSubmissionCancelsTheJobTheServiceCreated) {
  auto& controller = customerWithApp(newClient());
  builder->enqueue(running(60s));
  loop.spawn(controller.edit("a"));
  loop.spawn(controller.stop());
  ASSERT_TRUE(runUntil([&] { return !controller.building() && builder->cancelCount() == 1; }));
  EXPECT_EQ(requests("cancelBuild"), 1);
  ASSERT_TRUE(runUntil([&] { return !controller.busy(); }));
  EXPECT_EQ(controller.message(), std::nullopt);
  EXPECT_EQ(requests("buildStatus"), 0);
}

TEST_F(Builds, SigningInWhileACustomisationRunsFollowsItAndMarksTheApp) {
  {
    auto& first = customerWithApp(newClient());
    builder->enqueue(running(20s));
    loop.spawn(first.customize("꽃집"));
    ASSERT_TRUE(drive([&] { return requests("buildStatus") > 0; }));
    first.dispose();  // the program ends while the server builds
    run(first.closed());
  }
  auto& controller = controllerFor(newClient());
  run(controller.restoreSession());
  ASSERT_EQ(controller.loginState(), CustomerLoginState::signedIn);
  EXPECT_EQ(controller.page(), CustomerPage::editor);
  EXPECT_EQ(controller.selectedProjectId(), appId);
  EXPECT_TRUE(controller.customizing());
  EXPECT_TRUE(controller.isEditing(appId));

  ASSERT_TRUE(drive([&] { return !controller.building(); }));
  EXPECT_EQ(controller.customizedProjectId(), appId);
  EXPECT_EQ(controller.pendingInstruction(), std::nullopt);
  EXPECT_EQ(controller.project()->revisions.size(), 2u);
}

TEST_F(Builds, TransientStatusFailuresAreRetriedUntilTheSixth) {
  for (auto [failures, succeeds] : {std::pair{5, true}, {6, false}}) {
    SCOPED_TRACE(failures);
    auto& controller = customerWithApp(newClient());
    BuildScript script = running(1s);
    script.unavailableAnswers = failures;
    builder->enqueue(script);
    const auto started = clock.now();
    loop.spawn(controller.edit("a"));
    // The build starts after a round trip to the server: wait for it before waiting for its end.
    ASSERT_TRUE(runUntil([&] { return controller.building(); }));
    ASSERT_TRUE(drive([&] { return !controller.building(); }));
    EXPECT_GE(clock.now() - started, platform::Duration(30s));  // 2 + 4 + 6 + 8 + 10
    EXPECT_EQ(requests("buildStatus"), 6);
    if (succeeds) {
      EXPECT_EQ(controller.message(), std::nullopt);
      EXPECT_EQ(controller.pendingInstruction(), std::nullopt);
    } else {
      EXPECT_EQ(controller.message(),
                "서비스에서 요청을 처리하지 못했어요. 잠시 후 다시 시도해 주세요. 입력한 내용은 그대로 남아 있어요.");
      EXPECT_EQ(controller.pendingInstruction(), "a");
    }
    run(controller.signOut());
    stopCloud();
    startCloud();
  }
}

TEST_F(Builds, DeleteProjectChecksTheNameAndTheReply) {
  auto& client = countingClient();
  auto& controller = customerWithApp(client);
  startApp(controller);
  startApp(controller);
  auto apps = controller.snapshot()->projects;
  ASSERT_EQ(apps.size(), 3u);

  EXPECT_FALSE(run(controller.deleteProject(apps[0], apps[0].name + "!")));
  EXPECT_EQ(requests("deleteProject"), 0);

  // A reply for another account ends silently and changes nothing here.
  client.alterReply = [](CustomerSnapshot& reply) { reply.account.email = "other@example.com"; };
  EXPECT_FALSE(run(controller.deleteProject(apps[0], apps[0].name)));
  EXPECT_EQ(controller.message(), std::nullopt);
  EXPECT_EQ(controller.snapshot()->projects.size(), 3u);

  // The service still lists the app.
  client.alterReply = [&](CustomerSnapshot& reply) { reply.projects.push_back(apps[1]); };
  EXPECT_FALSE(run(controller.deleteProject(apps[1], apps[1].name)));
  EXPECT_EQ(controller.message(), kRequestFailedText);

  // Blanks around the typed name are fine; deleting the selected app shows the apps page.
  client.alterReply = nullptr;
  controller.openProject(apps[2].id);
  EXPECT_TRUE(run(controller.deleteProject(apps[2], "  " + apps[2].name + " ")));
  EXPECT_EQ(controller.page(), CustomerPage::apps);
  EXPECT_EQ(controller.selectedProjectId(), std::nullopt);
  for (const auto& left : controller.snapshot()->projects) EXPECT_NE(left.id, apps[2].id);
}

TEST_F(Builds, SignOutDuringAFollowedBuildIsNotRefused) {
  auto& controller = customerWithApp(newClient());
  builder->enqueue(running(30s));
  editUntilRunning(controller, "a");
  ASSERT_TRUE(controller.busy());
  EXPECT_TRUE(run(controller.signOut()));
  EXPECT_EQ(controller.loginState(), CustomerLoginState::idle);
  EXPECT_FALSE(controller.building());
  EXPECT_FALSE(controller.busy());
  drive([] { return false; }, 3);
  EXPECT_EQ(controller.loginState(), CustomerLoginState::idle);
  EXPECT_EQ(controller.message(), std::nullopt);
}

}  // namespace
}  // namespace tarvik::testing
