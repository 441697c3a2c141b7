#include "app/projects/github_deployment_api.hpp"

#include "app/projects/deployment_models.hpp"
#include "app/projects/projects_test_support.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;

class GitHubApiTest : public ::testing::Test {
 protected:
  GitHubApiTest()
      : gh(::testing::UnitTest::GetInstance()->current_test_info()->name()),
        launcher(gh.launcher(loop.executor())),
        api(*launcher, [this]() -> awaitable<void> {
          ++accessCalls;
          if (refuseAccessFrom && accessCalls >= *refuseAccessFrom) throw std::runtime_error("no access");
          co_return;
        }) {}

  std::optional<DeploymentFailureKind> failureOf(awaitable<std::optional<Json>> call) {
    try {
      loop.runUntilComplete(std::move(call));
    } catch (const DeploymentFailure& failure) {
      return failure.kind();
    }
    return std::nullopt;
  }
  std::optional<Json> run(awaitable<std::optional<Json>> call) { return loop.runUntilComplete(std::move(call)); }

  const std::vector<std::string> runPath{"repos", "acme", "shop", "actions", "runs", "42"};
  platform::EventLoop loop;
  projects_testing::FakeGitHub gh;
  std::unique_ptr<ToolchainProcessLauncher> launcher;
  int accessCalls = 0;
  std::optional<int> refuseAccessFrom;
  GitHubDeploymentApi api;
};

TEST_F(GitHubApiTest, GetDecodesTheAnswerWithFixedArguments) {
  gh.answer("GET", "repos/acme/shop/actions/runs/42?per_page=100", R"({"id": 42})");
  auto answer = run(api.get(runPath, {{"per_page", "100"}}));
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["id"], 42);
  EXPECT_EQ(gh.read("arguments"),
            "--hostname github.com\n--header Accept: application/vnd.github+json\n"
            "--header X-GitHub-Api-Version: 2026-03-10\n");
  gh.answer("GET", "repos/acme/shop", "");
  EXPECT_EQ(run(api.get({"repos", "acme", "shop"})), std::nullopt);
  EXPECT_EQ(GitHubDeploymentApi::address({"repos", "a/b", "x y"}, {{"q", "a&b"}}), "repos/a%2Fb/x%20y?q=a%26b");
  EXPECT_EQ(failureOf(api.get({"repos", ""})), DeploymentFailureKind::invalid);
}

TEST_F(GitHubApiTest, FailuresAreClassifiedFromStandardError) {
  struct Case {
    const char* err;
    DeploymentFailureKind get;
    DeploymentFailureKind post;
  };
  for (const auto& c : {Case{"gh: Not Found (HTTP 404)", DeploymentFailureKind::notFound, DeploymentFailureKind::notFound},
                        Case{"gh: Bad credentials (HTTP 401)", DeploymentFailureKind::authentication,
                             DeploymentFailureKind::authentication},
                        Case{"HTTP 403: forbidden", DeploymentFailureKind::denied, DeploymentFailureKind::denied},
                        Case{"HTTP 422 Unprocessable", DeploymentFailureKind::invalid, DeploymentFailureKind::invalid},
                        Case{"gh: Bad Gateway (HTTP 502)", DeploymentFailureKind::unavailable,
                             DeploymentFailureKind::uncertain},
                        Case{"something broke", DeploymentFailureKind::unavailable, DeploymentFailureKind::uncertain}}) {
    gh.answer("GET", "repos/acme/shop", "", 1, c.err);
    gh.answer("POST", "repos/acme/shop", "", 1, c.err);
    EXPECT_EQ(failureOf(api.get({"repos", "acme", "shop"})), c.get) << c.err;
    EXPECT_EQ(failureOf(api.request({"repos", "acme", "shop"}, {}, Json{{"ref", "main"}})), c.post) << c.err;
  }
  std::string sixBodies;
  for (int i = 0; i < 6; ++i) sixBodies += "{\"ref\":\"main\"}\n";
  EXPECT_EQ(gh.bodies(), sixBodies);
}

TEST_F(GitHubApiTest, AChildThatDiesAfterReadingTheBodyIsUncertain) {
  gh.mark("POST", "repos/acme/shop/dispatches", "die");
  EXPECT_EQ(failureOf(api.request({"repos", "acme", "shop", "dispatches"}, {}, Json{{"ref", "main"}})),
            DeploymentFailureKind::uncertain);
  EXPECT_EQ(gh.bodies(), "{\"ref\":\"main\"}\n");
}

TEST_F(GitHubApiTest, AccessIsAskedBeforeStartAndBeforeTheBody) {
  refuseAccessFrom = 1;
  EXPECT_EQ(failureOf(api.request({"repos", "acme", "shop"}, {}, Json::object())), DeploymentFailureKind::denied);
  EXPECT_EQ(gh.calls(), "");
  accessCalls = 0;
  refuseAccessFrom = 2;
  gh.mark("POST", "repos/acme/shop", "hang");
  EXPECT_EQ(failureOf(api.request({"repos", "acme", "shop"}, {}, Json::object())), DeploymentFailureKind::denied);
  EXPECT_EQ(gh.bodies(), "");
}

TEST_F(GitHubApiTest, OutputLimitIsExact) {
  const std::string whole = "\"" + std::string(4 * 1024 * 1024 - 2, 'x') + "\"";
  gh.answer("GET", "repos/acme/shop", whole);
  auto answer = run(api.get({"repos", "acme", "shop"}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->get_ref<const std::string&>().size(), whole.size() - 2);
  gh.answer("GET", "repos/acme/shop", whole + " ");
  EXPECT_EQ(failureOf(api.get({"repos", "acme", "shop"})), DeploymentFailureKind::invalid);
  gh.answer("POST", "repos/acme/shop", "{not json");
  EXPECT_EQ(failureOf(api.request({"repos", "acme", "shop"}, {}, Json::object())), DeploymentFailureKind::uncertain);
}

TEST_F(GitHubApiTest, CloseEndsARunningCallAndRefusesLaterOnes) {
  gh.mark("GET", "repos/acme/shop", "hang");
  std::optional<DeploymentFailureKind> ended;
  boost::asio::co_spawn(loop.executor(), api.get({"repos", "acme", "shop"}),
                        [&](std::exception_ptr error, std::optional<Json>) {
                          try {
                            if (error) std::rethrow_exception(error);
                          } catch (const DeploymentFailure& failure) {
                            ended = failure.kind();
                          }
                        });
  while (gh.read("hanging").empty()) loop.poll();
  api.close();
  while (!ended) loop.poll();
  EXPECT_EQ(ended, DeploymentFailureKind::closed);
  loop.run();
  EXPECT_FALSE(gh.anyHanging());
  const auto callsBefore = gh.calls();
  EXPECT_EQ(failureOf(api.get({"repos", "acme", "shop"})), DeploymentFailureKind::closed);
  EXPECT_EQ(gh.calls(), callsBefore);
}

}  // namespace
}  // namespace tarvik
