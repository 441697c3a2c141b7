#include "app/projects/deployment_project_backend.hpp"

#include "app/projects/projects_test_support.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

struct ProbeLog {
  std::vector<std::string> made;  // "environment address"
  std::vector<std::string> reads;  // repository of each read
  int closed = 0;
};

class FakeProbe : public DeploymentReleaseProbe {
 public:
  FakeProbe(ProbeLog& log, DeploymentEnvironment environment, std::string address)
      : log_(log), environment_(environment), address_(std::move(address)) {}
  awaitable<std::optional<DeploymentReleaseObservation>> read(DeploymentConnection connection) override {
    log_.reads.push_back(connection.repository());
    if (closed_) co_return std::nullopt;
    DeploymentReleaseObservation observation;
    observation.repository = connection.repository();
    observation.environment = environment_;
    observation.applicationUrl = address_;
    observation.healthy = true;
    co_return observation;
  }
  void close() override {
    closed_ = true;
    ++log_.closed;
  }

 private:
  ProbeLog& log_;
  DeploymentEnvironment environment_;
  std::string address_;
  bool closed_ = false;
};

class BackendTest : public ::testing::Test {
 protected:
  BackendTest()
      : gh(::testing::UnitTest::GetInstance()->current_test_info()->name()), launcher(gh.launcher(loop.executor())) {
    project = gh.root / "project";
    fs::create_directories(project);
  }

  std::unique_ptr<DeploymentProjectBackend> backend(DeploymentConfiguration::ApplicationUrls urls) {
    return DeploymentProjectBackend::live(
        DeploymentConfiguration(std::move(urls), DeploymentConnection("acme/shop", "deploy.yml", "main")), *launcher,
        [this]() -> awaitable<void> {
          ++accessCalls;
          co_return;
        },
        project,
        [this](DeploymentEnvironment environment, std::string address,
               GitHubDeploymentApi::Access) -> std::unique_ptr<DeploymentReleaseProbe> {
          log.made.push_back(std::string(nameOf(environment)) + " " + address);
          return std::make_unique<FakeProbe>(log, environment, address);
        });
  }

  template <class T>
  std::optional<DeploymentFailureKind> failureOf(awaitable<T> task) {
    try {
      loop.runUntilComplete(std::move(task));
    } catch (const DeploymentFailure& failure) {
      return failure.kind();
    }
    return std::nullopt;
  }

  platform::EventLoop loop;
  projects_testing::FakeGitHub gh;
  std::unique_ptr<ToolchainProcessLauncher> launcher;
  fs::path project;
  ProbeLog log;
  int accessCalls = 0;
};

TEST_F(BackendTest, OnlyEnvironmentsWithAnAddressAreProbed) {
  auto engine = backend({{DeploymentEnvironment::production, "https://shop.example.com/app"}});
  EXPECT_EQ(log.made, std::vector<std::string>{"production https://shop.example.com/app"});
  EXPECT_EQ(engine->probedEnvironments(), std::vector{DeploymentEnvironment::production});

  EXPECT_FALSE(loop.runUntilComplete(engine->readRelease(DeploymentEnvironment::staging)));
  const auto production = loop.runUntilComplete(engine->readRelease(DeploymentEnvironment::production));
  ASSERT_TRUE(production);
  EXPECT_EQ(production->repository, "acme/shop");
  EXPECT_EQ(log.reads.size(), 1u);
}

TEST_F(BackendTest, CloseEndsRunningGitHubCallsAndProbeReadsButNotTheJournal) {
  auto engine = backend({{DeploymentEnvironment::staging, "https://staging.example.com"},
                         {DeploymentEnvironment::production, "https://shop.example.com"}});
  gh.mark("GET", "repos/acme/shop/commits/main", "hang");
  std::optional<DeploymentFailureKind> ended;
  boost::asio::co_spawn(loop.executor(),
                        engine->service().resolveRevision(engine->configuration().connection(), "main"),
                        [&](std::exception_ptr error, std::string) {
                          try {
                            if (error) std::rethrow_exception(error);
                          } catch (const DeploymentFailure& failure) {
                            ended = failure.kind();
                          }
                        });
  while (gh.read("hanging").empty()) loop.poll();
  engine->close();
  while (!ended) loop.poll();
  EXPECT_EQ(ended, DeploymentFailureKind::closed);
  loop.run();
  EXPECT_FALSE(gh.anyHanging());
  EXPECT_EQ(log.closed, 2);
  EXPECT_GE(accessCalls, 1);

  EXPECT_FALSE(loop.runUntilComplete(engine->readRelease(DeploymentEnvironment::staging)));
  EXPECT_EQ(failureOf(engine->catalog().load(engine->configuration().connection())), DeploymentFailureKind::closed);
  EXPECT_TRUE(loop.runUntilComplete(engine->journal().pending()).empty());

  engine->close();
  EXPECT_EQ(log.closed, 2);
}

}  // namespace
}  // namespace tarvik
