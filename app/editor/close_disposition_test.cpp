#include "app/editor/close_disposition.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/views/disposition_dialog.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/shared_result.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik::close_disposition_test {

using views::TarvikBatchDisposition;
using views::TarvikClosePurpose;
using views::TarvikDirtyDispositionDialog;
using views::TarvikDispositionChoice;
using views::TarvikDispositionPhase;

/// Saves that answer as told, optionally held until the test lets them go.
struct FakeSaves {
  std::vector<std::string> calls;
  std::map<std::string, std::string> failing;  // path key to error text
  bool hold = false;
  std::vector<platform::SharedResult<bool>> gates;

  DispositionSave op() {
    return [this](std::string key) { return run(this, std::move(key)); };
  }
  static awaitable<HumanWriteResult> run(FakeSaves* self, std::string key) {
    self->calls.push_back(key);
    if (self->hold) {
      platform::SharedResult<bool> gate;
      self->gates.push_back(gate);
      co_await gate.get();
    }
    if (auto it = self->failing.find(key); it != self->failing.end()) {
      co_return HumanWriteFailed{.refusal = HumanWriteRefusal::ioFailure, .message = it->second};
    }
    co_return HumanWriteApplied{.diskHash = "h"};
  }
  void releaseAll() {
    for (auto& gate : gates) if (!gate.isReady()) gate.set(true);
  }
};

struct Release {
  std::string pathKey;
  bool discardEdits;
  bool operator==(const Release&) const = default;
};

template <class T>
awaitable<void> capture(awaitable<T> task, std::optional<T>* out) {
  *out = co_await std::move(task);
}

const engine::Key kAnchor = engine::ValueKey(std::string("page"));

void showApp(engine::WidgetTester& t) {
  views::registerTarvikIcons();
  const engine::Color surface = kit::CoreColorToToolkit::toValue(views::TarvikTheme::dark().colorScheme().surface());
  t.pumpWidget(kit::KuvoApp({.home = engine::ColoredBox({.color = surface, .child = engine::SizedBox::expand(engine::SizedBox({.key = kAnchor}))}),
                             .theme = views::TarvikTheme::dark(),
                             .darkTheme = views::TarvikTheme::dark(),
                             .themeMode = CoreThemeMode::dark}));
  t.pumpAndSettle();
}

void press(engine::WidgetTester& t, TarvikDispositionChoice choice) {
  t.tap(engine::find::byKey(engine::ValueKey(std::string(views::viewKey(choice)))));
  t.pumpAndSettle();
}

bool dialogShown(engine::WidgetTester& t) { return t.exists(engine::find::byType<TarvikDirtyDispositionDialog>()); }

views::TarvikDispositionRequest shownRequest(engine::WidgetTester& t) {
  return t.widget<TarvikDirtyDispositionDialog>(engine::find::byType<TarvikDirtyDispositionDialog>()).props.request;
}

TEST(CloseDisposition, ClosingOneTabFollowsTheChoiceAndTheSaveResult) {
  struct Case {
    const char* name;
    bool dirty;
    std::optional<TarvikDispositionChoice> choice;
    bool saveFails;
    TabCloseOutcome want;
    std::vector<Release> releases;
  };
  const std::vector<Case> cases{
      {"clean closes at once", false, std::nullopt, false, TabCloseOutcome::kClosed, {{"/w/a.dart", false}}},
      {"discard", true, TarvikDispositionChoice::discard, false, TabCloseOutcome::kClosed, {{"/w/a.dart", true}}},
      {"cancel", true, TarvikDispositionChoice::cancel, false, TabCloseOutcome::kNotClosed, {}},
      {"save", true, TarvikDispositionChoice::save, false, TabCloseOutcome::kClosed, {{"/w/a.dart", false}}},
      {"failed save keeps the tab", true, TarvikDispositionChoice::save, true,
       TabCloseOutcome{.closed = false, .message = "디스크 공간이 부족합니다"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::WidgetTester t;
    showApp(t);
    FakeSaves saves;
    if (c.saveFails) saves.failing["/w/a.dart"] = "디스크 공간이 부족합니다";
    std::vector<Release> releases;
    std::optional<TabCloseOutcome> outcome;
    t.loop().spawn(capture(requestCloseTab(t.element(engine::find::byKey(kAnchor)), c.dirty, "a.dart", "/w/a.dart",
                                           [&](const std::string& key, bool discard) { releases.push_back({key, discard}); },
                                           saves.op()),
                           &outcome));
    t.pumpAndSettle();
    EXPECT_EQ(dialogShown(t), c.dirty);
    if (c.choice) press(t, *c.choice);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, c.want);
    EXPECT_EQ(releases, c.releases);
    EXPECT_FALSE(dialogShown(t));
  }
}

TEST(CloseDisposition, TheSingleDialogIgnoresItsButtonsWhileSaving) {
  engine::WidgetTester t;
  showApp(t);
  FakeSaves saves;
  saves.hold = true;
  std::vector<Release> releases;
  std::optional<TabCloseOutcome> outcome;
  t.loop().spawn(capture(requestCloseTab(t.element(engine::find::byKey(kAnchor)), true, "a.dart", "/w/a.dart",
                                         [&](const std::string& key, bool discard) { releases.push_back({key, discard}); },
                                         saves.op()),
                         &outcome));
  t.pumpAndSettle();
  press(t, TarvikDispositionChoice::save);
  EXPECT_EQ(views::phaseOf(shownRequest(t)), TarvikDispositionPhase::saving);
  const auto discard = engine::find::byKey(engine::ValueKey(std::string(views::viewKey(TarvikDispositionChoice::discard))));
  if (t.exists(discard)) {
    t.tap(discard);
    t.pumpAndSettle();
  }
  EXPECT_TRUE(releases.empty());
  EXPECT_FALSE(outcome.has_value());
  saves.releaseAll();
  t.pumpAndSettle();
  EXPECT_EQ(outcome, TabCloseOutcome::kClosed);
  EXPECT_EQ(releases, (std::vector<Release>{{"/w/a.dart", false}}));
}

struct WorkspaceRun {
  engine::WidgetTester t;
  FakeSaves saves;
  std::optional<WorkspaceCloseDecision> decision;

  /// Lets held saves finish, so that no save is left waiting when the test ends.
  void finishSaves() {
    saves.hold = false;
    saves.releaseAll();
    t.pumpAndSettle();
  }

  void ask(WorkspaceClosePrompt prompt, TarvikClosePurpose purpose, std::optional<std::string> project = std::nullopt,
           std::optional<std::string> target = std::nullopt) {
    showApp(t);
    t.loop().spawn(capture(askWorkspaceDisposition(
                               t.element(engine::find::byKey(kAnchor)), std::move(project),
                               [](const std::string& key) { return key.substr(key.rfind('/') + 1); }, std::move(prompt),
                               purpose, saves.op(), std::move(target)),
                           &decision));
    t.pumpAndSettle();
  }
};

TEST(CloseDisposition, ASavePassTriesEveryDocumentThenRetriesOnlyTheFailedOne) {
  WorkspaceRun run;
  run.saves.failing["/w/b.dart"] = "권한이 없습니다";
  run.saves.hold = true;
  run.ask({.dirtyPathKeys = {"/w/a.dart", "/w/b.dart", "/w/c.dart"}}, TarvikClosePurpose::closeWorkspace);
  EXPECT_EQ(std::get<TarvikBatchDisposition>(shownRequest(run.t)).dirtyNames,
            (std::vector<std::string>{"a.dart", "b.dart", "c.dart"}));
  press(run.t, TarvikDispositionChoice::saveAllAndContinue);
  // One save at a time: the second starts only when the first has finished.
  EXPECT_EQ(run.saves.calls, std::vector<std::string>{"/w/a.dart"});
  for (int i = 0; i < 3; ++i) {
    run.saves.releaseAll();
    run.t.pumpAndSettle();
  }
  EXPECT_EQ(run.saves.calls, (std::vector<std::string>{"/w/a.dart", "/w/b.dart", "/w/c.dart"}));
  ASSERT_FALSE(run.decision.has_value());
  const auto request = shownRequest(run.t);
  EXPECT_EQ(views::titleOf(request), "일부 파일을 저장하지 못했습니다");
  const auto& failed = std::get<TarvikBatchDisposition>(request);
  EXPECT_EQ(failed.failures, (std::vector<views::TarvikDispositionFailure>{{"/w/b.dart", "권한이 없습니다"}}));
  EXPECT_EQ(failed.dirtyNames, std::vector<std::string>{"/w/b.dart"});

  run.saves.failing.clear();
  run.saves.hold = false;
  press(run.t, TarvikDispositionChoice::retry);
  EXPECT_EQ(run.saves.calls, (std::vector<std::string>{"/w/a.dart", "/w/b.dart", "/w/c.dart", "/w/b.dart"}));
  EXPECT_EQ(run.decision, WorkspaceCloseDecision::proceed);
  EXPECT_FALSE(dialogShown(run.t));
}

TEST(CloseDisposition, AFailedProjectSwitchPassShowsTheStandardFailureLayout) {
  WorkspaceRun run;
  run.saves.failing["/w/a.dart"] = "디스크 공간이 부족합니다";
  run.ask({.dirtyPathKeys = {"/w/a.dart"}, .runningSessionNames = {"zsh"}}, TarvikClosePurpose::switchWorkspace,
          "쇼핑몰 앱", "예약 프로젝트");
  EXPECT_EQ(views::layoutOf(shownRequest(run.t)), views::TarvikDispositionLayout::projectSwitch);
  press(run.t, TarvikDispositionChoice::saveAllAndContinue);
  const auto shown = shownRequest(run.t);
  const auto& request = std::get<TarvikBatchDisposition>(shown);
  EXPECT_EQ(views::layoutOf(request), views::TarvikDispositionLayout::standard);
  EXPECT_EQ(request.projectName, std::nullopt);
  EXPECT_EQ(request.targetProjectName, std::nullopt);
  EXPECT_EQ(request.runningSessions, std::vector<views::TarvikRunningSession>{{"zsh"}});
  EXPECT_EQ(request.purpose, TarvikClosePurpose::switchWorkspace);
  press(run.t, TarvikDispositionChoice::discardFailedAndContinue);
  EXPECT_EQ(run.decision, WorkspaceCloseDecision::proceed);
}

TEST(CloseDisposition, AHostThatLeavesTheTreeWhileSavingDropsTheResult) {
  engine::WidgetTester t;
  showApp(t);
  FakeSaves saves;
  saves.hold = true;
  std::vector<Release> releases;
  std::optional<TabCloseOutcome> outcome;
  t.loop().spawn(capture(requestCloseTab(t.element(engine::find::byKey(kAnchor)), true, "a.dart", "/w/a.dart",
                                         [&](const std::string& key, bool discard) { releases.push_back({key, discard}); },
                                         saves.op()),
                         &outcome));
  t.pumpAndSettle();
  press(t, TarvikDispositionChoice::save);
  t.pumpWidget(engine::SizedBox::shrink());  // the window's content goes away mid-save
  saves.releaseAll();
  t.pumpAndSettle();
  EXPECT_TRUE(releases.empty());
  EXPECT_FALSE(outcome.value_or(TabCloseOutcome::kNotClosed).closed);

  WorkspaceRun run;
  run.saves.hold = true;
  run.ask({.dirtyPathKeys = {"/w/a.dart", "/w/b.dart"}}, TarvikClosePurpose::closeWorkspace);
  press(run.t, TarvikDispositionChoice::saveAllAndContinue);
  run.t.pumpWidget(engine::SizedBox::shrink());
  run.finishSaves();
  EXPECT_EQ(run.saves.calls, std::vector<std::string>{"/w/a.dart"}) << "no save starts once the host has gone";
  EXPECT_EQ(run.decision.value_or(WorkspaceCloseDecision::cancel), WorkspaceCloseDecision::cancel);
}

TEST(CloseDisposition, WorkspaceDecisionsWithoutASave) {
  struct Case {
    const char* name;
    WorkspaceClosePrompt prompt;
    std::optional<TarvikDispositionChoice> choice;
    WorkspaceCloseDecision want;
  };
  const std::vector<Case> cases{
      {"nothing to decide", {}, std::nullopt, WorkspaceCloseDecision::proceed},
      {"stop the sessions", {.runningSessionNames = {"flutter run"}}, TarvikDispositionChoice::stopAndContinue,
       WorkspaceCloseDecision::proceed},
      {"discard all", {.dirtyPathKeys = {"/w/a.dart"}}, TarvikDispositionChoice::discardAllAndContinue,
       WorkspaceCloseDecision::proceed},
      {"cancel", {.dirtyPathKeys = {"/w/a.dart"}}, TarvikDispositionChoice::cancel, WorkspaceCloseDecision::cancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkspaceRun run;
    run.ask(c.prompt, TarvikClosePurpose::quitApp);
    EXPECT_EQ(dialogShown(run.t), c.choice.has_value());
    if (c.choice) press(run.t, *c.choice);
    EXPECT_EQ(run.decision, c.want);
    EXPECT_TRUE(run.saves.calls.empty());
  }
}

TEST(CloseDispositionGolden, HostsMidSaveAndAfterAFailedPass) {
  engine::ReducedMotion::Scope motion(true);
  struct Case {
    const char* name;
    bool batch;
    int passes;  // save passes let through before the picture
  };
  for (const Case& c : {Case{"close_disposition_single_saving", false, 0},
                        Case{"close_disposition_batch_saving", true, 0},
                        Case{"close_disposition_batch_failed", true, 3}}) {
    SCOPED_TRACE(c.name);
    WorkspaceRun run;
    run.saves.hold = true;
    run.saves.failing["lib/cart.dart"] = "디스크 공간이 부족합니다";
    std::optional<TabCloseOutcome> outcome;
    if (c.batch) {
      run.ask({.dirtyPathKeys = {"lib/main.dart", "lib/cart.dart", "lib/home.dart"}, .runningSessionNames = {"zsh"}},
              TarvikClosePurpose::closeWorkspace);
      press(run.t, TarvikDispositionChoice::saveAllAndContinue);
    } else {
      showApp(run.t);
      run.t.loop().spawn(capture(requestCloseTab(run.t.element(engine::find::byKey(kAnchor)), true, "main.dart",
                                                 "lib/main.dart", [](const std::string&, bool) {}, run.saves.op()),
                                 &outcome));
      run.t.pumpAndSettle();
      press(run.t, TarvikDispositionChoice::save);
    }
    for (int i = 0; i < c.passes; ++i) {
      run.saves.releaseAll();
      run.t.pumpAndSettle();
    }
    views::look_test::expectLookGolden(run.t, c.name, 1.0);
    run.finishSaves();
  }
}

}  // namespace tarvik::close_disposition_test
