#include "app/shell/workspace_scope.hpp"

#include "platform/async/cancel_signal.hpp"
#include "platform/async/event_loop.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace tarvik {
namespace {

using Step = WorkspaceCloseStep;

class RecordingCloseActions final : public ShellCloseActions {
 public:
  std::vector<std::string> dirtyPathKeys() override { return dirty; }
  std::vector<std::string> runningSessionNames() override { return running; }
  awaitable<void> cancelSearches() override { return record("cancelSearches"); }
  awaitable<void> stopLanguageServer() override { return record("stopLanguageServer"); }
  awaitable<void> terminateSessions() override { return record("terminateSessions"); }
  awaitable<void> stopWatching() override { return record("stopWatching"); }
  awaitable<void> releaseBuffers() override { return record("releaseBuffers"); }

  awaitable<void> record(std::string what) {
    ran.push_back(what);
    if (what == failing) throw std::runtime_error(what + " failed");
    // Last: it may destroy this object.
    if (what == goneAfter && gone) gone();
    co_return;
  }

  std::vector<std::string> dirty;
  std::vector<std::string> running;
  std::vector<std::string> ran;
  std::string failing;
  std::string goneAfter;
  std::function<void()> gone;
};

class WorkspaceScopeTest : public ::testing::Test {
 protected:
  WorkspaceScope::StopCallback stopAnswering(std::optional<bool> answer) {
    return [this, answer]() -> awaitable<std::optional<bool>> {
      ++stopCalls;
      co_return answer;
    };
  }
  WorkspaceScope::AskDisposition askAnswering(WorkspaceCloseDecision decision) {
    return [this, decision](WorkspaceClosePrompt prompt) -> awaitable<WorkspaceCloseDecision> {
      prompts.push_back(prompt);
      co_return decision;
    };
  }
  WorkspaceCloseOutcome close(std::optional<bool> stop, WorkspaceCloseDecision decision) {
    return loop.runUntilComplete(scope.close(stopAnswering(stop), askAnswering(decision)));
  }

  platform::EventLoop loop;
  RecordingCloseActions actions;
  WorkspaceScope scope{actions};
  int stopCalls = 0;
  std::vector<WorkspaceClosePrompt> prompts;
};

const std::vector<Step> kAllSteps{Step::cancelSearches, Step::stopLanguageServer, Step::terminateSessions,
                                  Step::stopWatching, Step::releaseBuffers};
const std::vector<std::string> kAllStopped{"cancelSearches", "stopLanguageServer", "terminateSessions", "stopWatching",
                                           "releaseBuffers"};

TEST_F(WorkspaceScopeTest, OpensInOrderAndStopsAtTheFirstFailure) {
  std::vector<WorkspaceScopeService> created;
  auto create = [&](WorkspaceScopeService service) -> awaitable<void> {
    created.push_back(service);
    if (service == WorkspaceScopeService::terminalSessions) throw std::runtime_error("no shell profile");
    co_return;
  };
  EXPECT_THROW(loop.runUntilComplete(scope.open(create)), std::runtime_error);
  const std::vector<WorkspaceScopeService> opened{WorkspaceScopeService::documentBuffers,
                                                  WorkspaceScopeService::ignoreRules,
                                                  WorkspaceScopeService::fileWatcher};
  EXPECT_EQ(scope.opened(), opened);
  ASSERT_EQ(created.size(), 4u);
  EXPECT_EQ(created.back(), WorkspaceScopeService::terminalSessions);
}

TEST_F(WorkspaceScopeTest, NothingToDecideRunsEveryStepWithoutAsking) {
  EXPECT_EQ(close(true, WorkspaceCloseDecision::cancel), WorkspaceCloseOutcome::closed);
  EXPECT_TRUE(prompts.empty());
  EXPECT_EQ(scope.closeSteps(), kAllSteps);
  EXPECT_EQ(actions.ran, kAllStopped);
  EXPECT_TRUE(scope.isClosed());
}

TEST_F(WorkspaceScopeTest, CancellingKeepsEverythingAtEachPoint) {
  struct Case {
    std::vector<std::string> dirty;
    WorkspaceCloseDecision decision;
    std::optional<bool> stop;
    std::vector<Step> steps;
    int stopCalls;
  };
  const std::vector<Case> cases{
      {{"lib/main.dart"}, WorkspaceCloseDecision::cancel, true, {Step::disposition}, 0},
      {{"lib/main.dart"}, WorkspaceCloseDecision::proceed, false, {Step::disposition}, 1},
      {{}, WorkspaceCloseDecision::proceed, false, {}, 1},
      {{}, WorkspaceCloseDecision::proceed, std::nullopt, {}, 1},
  };
  for (const auto& c : cases) {
    RecordingCloseActions fresh;
    fresh.dirty = c.dirty;
    WorkspaceScope local(fresh);
    stopCalls = 0;
    const auto outcome = loop.runUntilComplete(local.close(stopAnswering(c.stop), askAnswering(c.decision)));
    EXPECT_EQ(outcome, WorkspaceCloseOutcome::cancelled);
    EXPECT_EQ(local.closeSteps(), c.steps);
    EXPECT_EQ(stopCalls, c.stopCalls);
    EXPECT_TRUE(fresh.ran.empty());
    EXPECT_FALSE(local.isClosed());
  }
}

TEST_F(WorkspaceScopeTest, PromptListsUnsavedDocumentsAndRunningSessionsInOrder) {
  actions.dirty = {"b.dart", "a.dart"};
  actions.running = {"터미널 1", "agent: fix login"};
  EXPECT_EQ(close(true, WorkspaceCloseDecision::proceed), WorkspaceCloseOutcome::closed);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].dirtyPathKeys, actions.dirty);
  EXPECT_EQ(prompts[0].runningSessionNames, actions.running);
  std::vector<Step> steps{Step::disposition};
  steps.insert(steps.end(), kAllSteps.begin(), kAllSteps.end());
  EXPECT_EQ(scope.closeSteps(), steps);
}

TEST_F(WorkspaceScopeTest, AFailingStepEndsTheCloseAndLeavesTheFolderOpen) {
  actions.failing = "stopLanguageServer";
  EXPECT_THROW(close(true, WorkspaceCloseDecision::proceed), std::runtime_error);
  EXPECT_EQ(actions.ran, (std::vector<std::string>{"cancelSearches", "stopLanguageServer"}));
  EXPECT_FALSE(scope.isClosed());
  actions.failing.clear();
  actions.ran.clear();
  EXPECT_EQ(close(true, WorkspaceCloseDecision::proceed), WorkspaceCloseOutcome::closed);
  EXPECT_EQ(actions.ran, kAllStopped);
}

TEST_F(WorkspaceScopeTest, OverlappingClosesRunOneAfterAnother) {
  actions.dirty = {"a.dart"};
  platform::CancelSignal answerFirst;
  int asked = 0;
  auto slowAsk = [&](WorkspaceClosePrompt) -> awaitable<WorkspaceCloseDecision> {
    ++asked;
    co_await answerFirst.wait();
    co_return WorkspaceCloseDecision::proceed;
  };
  std::vector<WorkspaceCloseOutcome> outcomes;
  auto closeInto = [&](std::optional<bool> stop) -> awaitable<void> {
    outcomes.push_back(co_await scope.close(stopAnswering(stop), slowAsk));
  };
  // The first close (closing the folder) is still asking when the quit arrives.
  loop.spawn(closeInto(true));
  loop.spawn(closeInto(true));
  loop.poll();
  EXPECT_EQ(asked, 1);
  answerFirst.cancel();
  loop.run();
  EXPECT_EQ(outcomes, (std::vector{WorkspaceCloseOutcome::closed, WorkspaceCloseOutcome::closed}));
  // The quit found the folder closed: it asked nothing and stopped nothing twice.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(stopCalls, 2);
  EXPECT_EQ(actions.ran, kAllStopped);

  // A later close whose stop callback refuses is cancelled without touching anything.
  EXPECT_EQ(close(false, WorkspaceCloseDecision::proceed), WorkspaceCloseOutcome::cancelled);
  EXPECT_EQ(actions.ran, kAllStopped);
}

TEST_F(WorkspaceScopeTest, AClosePendingBehindACancelledOneAsksAgain) {
  actions.dirty = {"a.dart"};
  int asked = 0;
  auto ask = [&](WorkspaceClosePrompt) -> awaitable<WorkspaceCloseDecision> {
    co_return ++asked == 1 ? WorkspaceCloseDecision::cancel : WorkspaceCloseDecision::proceed;
  };
  std::vector<WorkspaceCloseOutcome> outcomes;
  auto closeInto = [&]() -> awaitable<void> { outcomes.push_back(co_await scope.close(stopAnswering(true), ask)); };
  loop.spawn(closeInto());
  loop.spawn(closeInto());
  loop.run();
  EXPECT_EQ(outcomes, (std::vector{WorkspaceCloseOutcome::cancelled, WorkspaceCloseOutcome::closed}));
  EXPECT_EQ(asked, 2);
}

TEST_F(WorkspaceScopeTest, ActionsThatGoMidCloseAreNotTouchedAgain) {
  struct Case {
    const char* name;
    // The step after which the actions go; empty: while the stop callback runs.
    std::string goneAfter;
    std::vector<std::string> ran;
  };
  const std::vector<Case> cases{
      {"during the stop callback", "", {}},
      {"after the first step", "cancelSearches", {"cancelSearches"}},
      {"after the language server", "stopLanguageServer", {"cancelSearches", "stopLanguageServer"}},
      {"after the last step", "releaseBuffers", kAllStopped},
  };
  for (const auto& c : cases) {
    auto owned = std::make_unique<RecordingCloseActions>();
    std::vector<std::string> ran;
    auto shared = std::make_shared<WorkspaceScope>(*owned);
    // The owner of the actions detaches its scope and goes, as the workbench's services do.
    auto go = [&] {
      ran = owned->ran;
      shared->detach();
      owned.reset();
    };
    owned->goneAfter = c.goneAfter;
    owned->gone = go;
    WorkspaceScope::StopCallback stop = [&, stopsGo = c.goneAfter.empty()]() -> awaitable<std::optional<bool>> {
      if (stopsGo && owned) go();
      co_return true;
    };
    EXPECT_EQ(loop.runUntilComplete(shared->close(stop, askAnswering(WorkspaceCloseDecision::proceed))),
              WorkspaceCloseOutcome::closed)
        << c.name;
    EXPECT_EQ(ran, c.ran) << c.name;
    EXPECT_EQ(owned, nullptr) << c.name;
    // A later close has nothing left to stop but its own callback.
    EXPECT_EQ(loop.runUntilComplete(shared->close(stopAnswering(true), askAnswering(WorkspaceCloseDecision::proceed))),
              WorkspaceCloseOutcome::closed)
        << c.name;
  }
}

}  // namespace
}  // namespace tarvik
