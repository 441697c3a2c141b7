#include "app/store_screenshots/store_screenshots_controller.hpp"

#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/clock.hpp"

namespace tarvik {
namespace store_screenshots_controller_test {

class StoreScreenshotsControllerTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    clock = std::make_unique<platform::SystemClock>(loop.context());
    launcher = std::make_unique<ToolchainProcessLauncher>(
        loop.executor(), ToolchainProcessLauncher::Options{.parentEnvironment = EnvironmentMap{{"PATH", "/usr/bin:/bin"}}});
    controller = std::make_unique<StoreScreenshotsController>(
        *launcher, StoreScreenshotsController::Options{.executor = loop.executor(), .clock = clock.get()});
  }
  void TearDown() override {
    controller.reset();
    launcher.reset();
    loop.run();
    TempWorkspace::TearDown();
  }

  std::unique_ptr<platform::SystemClock> clock;
  std::unique_ptr<ToolchainProcessLauncher> launcher;
  std::unique_ptr<StoreScreenshotsController> controller;
};

TEST_F(StoreScreenshotsControllerTest, PartsAreMadeOnceAndCloseMakesNone) {
  EXPECT_EQ(&controller->setup(), &controller->setup());
  EXPECT_EQ(&controller->capture(), &controller->capture());
  run(controller->close());
  EXPECT_FALSE(controller->hasRun());
  // The closed parts refuse further work.
  run(controller->setup().probe(root.string()));
  EXPECT_FALSE(controller->setup().readiness());
}

TEST_F(StoreScreenshotsControllerTest, CloseEndsTheOperationsViewsStarted) {
  // A view's operation still waiting when the workflow closes must not run on after it.
  bool ended = false;
  bool finished = false;
  controller->start([](platform::Clock& clock, bool& ended, bool& finished) -> awaitable<void> {
    struct Ends {
      bool& flag;
      ~Ends() { flag = true; }
    } ends{ended};
    co_await clock.sleepFor(std::chrono::hours(1));
    finished = true;
  }(*clock, ended, finished));
  run(controller->close());
  EXPECT_TRUE(ended);
  EXPECT_FALSE(finished);
}

TEST_F(StoreScreenshotsControllerTest, UpdateDraftNotifiesWithTheNewDraft) {
  int notified = 0;
  auto listening = controller->draft().addListener([&] { ++notified; });
  const auto next = controller->updateDraft([](const StoreScreenshotsDraft& d) { return d.copyWith({.appName = "Shop"}); });
  EXPECT_EQ(next.appName(), "Shop");
  EXPECT_EQ(controller->draft().value(), next);
  EXPECT_EQ(notified, 1);
}

}  // namespace store_screenshots_controller_test
}  // namespace tarvik
