// The workspace operations against devcloud on loopback, its builds run by the scripted
// builder on the fake clock.

#include "app/cloud/cloud_test_support.hpp"
#include "app/cloud/customer_errors.hpp"

namespace tarvik::testing {
namespace {

class Workspace : public CloudFixture {
 protected:
  CustomerServerService& signedIn(const std::string& email = "owner@example.com") {
    auto& client = newClient();
    signInByMail(client, email);
    return client;
  }

  /// Starts `task` and runs real I/O until `ready`; the task may go on sleeping.
  template <class T>
  void start(awaitable<T> task, std::string& outcome, const std::function<bool()>& ready) {
    platform::detail::spawnWithCompletion(
        loop.context(),
        [](awaitable<T> t, std::string& out) -> awaitable<void> {
          std::exception_ptr error;
          try {
            co_await std::move(t);
          } catch (...) {
            error = std::current_exception();
          }
          out = outcomeOf([&] {
            if (error) std::rethrow_exception(error);
          });
        }(std::move(task), outcome),
        [](std::exception_ptr) {});
    ASSERT_TRUE(runUntil(ready));
  }
};

TEST_F(Workspace, AnAppStartsFromTheBaseAndIsCustomisedOnceThenEdited) {
  auto& client = signedIn();
  auto snapshot = run(client.startFromBase());
  ASSERT_EQ(snapshot.projects.size(), 1u);
  const auto project = snapshot.projects[0];
  EXPECT_TRUE(project.isUntouchedBase());
  EXPECT_EQ(project.revisions[0].label, "기본 앱");
  EXPECT_TRUE(run(client.sourceFiles(project.id, project.currentRevisionId)).contains("lib/main.dart"));

  snapshot = drive(client.customize(project.id, "동네 빵집 앱으로 바꿔 줘"));
  const auto customised = snapshot.projects.at(0);
  ASSERT_EQ(customised.revisions.size(), 2u);
  EXPECT_TRUE(customised.startedFromBase());
  EXPECT_FALSE(customised.isUntouchedBase());
  EXPECT_EQ(customised.currentRevisionId, customised.revisions[1].id);
  EXPECT_FALSE(snapshot.activeBuild);
  const auto files = run(client.sourceFiles(project.id, customised.currentRevisionId));
  EXPECT_EQ(files.at("lib/requests.md"), "- 동네 빵집 앱으로 바꿔 줘\n");
  EXPECT_TRUE(files.contains("pubspec.yaml"));

  // The base app is customised only once.
  EXPECT_EQ(outcomeOf([&] { drive(client.customize(project.id, "다시")); }), "api:409");
  builder->enqueue({.runningFor = 5s, .files = {{"lib/menu.dart", "// 메뉴"}}});
  snapshot = drive(client.editConversation(project.id, "c1", "메뉴 화면 추가"));
  EXPECT_EQ(snapshot.projects.at(0).revisions.size(), 3u);
  EXPECT_EQ(builder->started().back().kind, "edit");
  EXPECT_EQ(builder->started().back().instruction, "메뉴 화면 추가");

  // An earlier revision comes back; a second app gets the next name.
  snapshot = run(client.restoreRevision(project.id, customised.revisions[0].id));
  EXPECT_EQ(snapshot.projects.at(0).currentRevisionId, customised.revisions[0].id);
  snapshot = run(client.startFromBase());
  ASSERT_EQ(snapshot.projects.size(), 2u);
  EXPECT_EQ(snapshot.projects[1].name, "내 가게 앱 2");
}

TEST_F(Workspace, ScriptedBuildsFailAreCancelledOrRideOutTransientStatusErrors) {
  auto& client = signedIn();
  const auto project = run(client.startFromBase()).projects.at(0);
  builder->enqueue({.outcome = devcloud::BuildState::failed, .errorCode = "GENERATION_INVALID"});
  EXPECT_EQ(outcomeOf([&] { drive(client.edit(project.id, "a")); }), "buildFailed:GENERATION_INVALID");
  builder->enqueue({.outcome = devcloud::BuildState::failed, .errorCode = "ai_company_limit"});
  EXPECT_EQ(outcomeOf([&] { drive(client.edit(project.id, "b")); }), "buildFailed:ai_company_limit");
  builder->enqueue({.outcome = devcloud::BuildState::cancelled});
  EXPECT_EQ(outcomeOf([&] { drive(client.edit(project.id, "c")); }), "cancelled");
  EXPECT_EQ(run(client.restore())->projects.at(0).revisions.size(), 1u);

  // Three unanswerable status requests are retried (after 2, 4 and 6 s); the build lands.
  builder->enqueue({.runningFor = 2s, .unavailableAnswers = 3});
  const int polls = cloud->requests("customerWorkspace/buildStatus");
  const auto started = clock.now();
  auto snapshot = drive(client.edit(project.id, "d"));
  EXPECT_EQ(snapshot.projects.at(0).revisions.size(), 2u);
  EXPECT_EQ(cloud->requests("customerWorkspace/buildStatus") - polls, 4);
  EXPECT_EQ(clock.now() - started, platform::Duration(12s));
}

TEST_F(Workspace, ARunningBuildIsInTheSnapshotAndStopsOnCancel) {
  auto& client = signedIn();
  const auto project = run(client.startFromBase()).projects.at(0);
  builder->enqueue({.runningFor = 600s});
  std::string outcome;
  start(client.editConversation(project.id, "c9", "색을 바꿔 줘"), outcome,
        [&] { return cloud->requests("customerWorkspace/buildStatus") == 1; });

  // Signing in elsewhere sees the build that runs.
  auto& other = newClient();
  auto active = run(other.restore())->activeBuild;
  ASSERT_TRUE(active);
  EXPECT_EQ(active->projectId, project.id);
  EXPECT_EQ(active->conversationId, "c9");
  EXPECT_EQ(active->kind, "edit");
  EXPECT_EQ(active->plan.features, std::vector<std::string>{"색을 바꿔 줘"});
  // Nothing else is built or deleted meanwhile.
  EXPECT_EQ(outcomeOf([&] { run(other.deleteProject(project.id, project.name)); }), "api:409");

  run(client.cancelBuild());
  EXPECT_EQ(builder->cancelCount(), 1);
  clock.advance(1s);
  ASSERT_TRUE(runUntil([&] { return !outcome.empty(); }));
  EXPECT_EQ(outcome, "cancelled");
  EXPECT_FALSE(run(other.restore())->activeBuild);
}

TEST_F(Workspace, ARepeatedRequestKeyReturnsTheSameJob) {
  auto& client = signedIn();
  const auto project = run(client.startFromBase()).projects.at(0);
  builder->enqueue({.runningFor = 600s});
  const Json body{{"projectId", project.id}, {"instruction", "a"}, {"requestKey", "same-key"}};
  const auto first = run(client.call("customerWorkspace", "edit", body));
  const auto second = run(client.call("customerWorkspace", "edit", body));
  EXPECT_EQ(first["id"], second["id"]);
  EXPECT_EQ(builder->started().size(), 1u);
  // Another build while one runs is refused.
  Json other{{"projectId", project.id}, {"instruction", "b"}, {"requestKey", "other-key"}};
  EXPECT_EQ(outcomeOf([&] { run(client.call("customerWorkspace", "edit", other)); }), "api:409");
  // So are blank instructions and unknown methods.
  Json blank{{"projectId", project.id}, {"instruction", "  "}, {"requestKey", "k3"}};
  EXPECT_EQ(outcomeOf([&] { run(client.call("customerWorkspace", "edit", blank)); }), "api:400");
  EXPECT_EQ(outcomeOf([&] { run(client.call("customerWorkspace", "plan", Json::object())); }), "api:404");
}

TEST_F(Workspace, DeletionNeedsTheExactNameAndOnlyReachesOwnApps) {
  auto& owner = signedIn();
  auto project = run(owner.startFromBase()).projects.at(0);
  auto shared = run(owner.share(project.id, true)).projects.at(0);
  ASSERT_TRUE(shared.shareUrl);
  EXPECT_TRUE(shared.shareExpiresAt);
  EXPECT_FALSE(run(owner.share(project.id, false)).projects.at(0).shareUrl);

  auto& stranger = signedIn("stranger@example.com");
  EXPECT_EQ(outcomeOf([&] { run(stranger.sourceFiles(project.id, project.currentRevisionId)); }), "api:404");
  EXPECT_EQ(outcomeOf([&] { run(stranger.deleteProject(project.id, project.name)); }), "api:404");

  EXPECT_EQ(outcomeOf([&] { run(owner.deleteProject(project.id, project.name + " ")); }), "api:400");
  EXPECT_TRUE(run(owner.deleteProject(project.id, project.name)).projects.empty());
}

}  // namespace
}  // namespace tarvik::testing
