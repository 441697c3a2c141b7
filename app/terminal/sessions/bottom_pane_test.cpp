// The bottom pane over a session manager whose children are fakes: sessions in each
// state, the buttons each state shows, and the tab labels.

#include "app/terminal/sessions/bottom_pane.hpp"

#include "app/terminal/sessions/terminal_sessions.hpp"
#include "app/terminal/sessions/testing/fake_pty_launcher.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/focus/focus_node.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using engine::WidgetRef;
namespace find = engine::find;

engine::Key paneKey(const std::string& text) { return engine::ValueKey(text); }

struct PaneLook {
  const char* name;
  kit::ThemeData theme;
  CoreThemeMode mode;
};

std::vector<PaneLook> paneLooks() {
  return {{"dark", views::TarvikTheme::dark(), CoreThemeMode::dark},
          {"light", kit::ThemeData::fromCore(CoreThemePresets::light()), CoreThemeMode::light}};
}

/// A preflight that answers once `gate` is set. The gate is a parameter, not a capture,
/// so that it lives in the coroutine's frame and not in the callable that started it.
awaitable<std::optional<std::string>> paneGateAnswer(platform::SharedResult<std::optional<std::string>> gate) {
  co_return co_await gate.get();
}

TerminalPreflight paneGated(platform::SharedResult<std::optional<std::string>> gate) {
  return [gate] { return paneGateAnswer(gate); };
}

awaitable<void> paneIgnore(awaitable<std::shared_ptr<TerminalSessionEntry>> task) { co_await std::move(task); }

std::vector<RunTarget> sixTargets() {
  std::vector<RunTarget> targets;
  const std::pair<RunTargetKind, const char*> all[] = {
      {RunTargetKind::serverpodStack, "shop"}, {RunTargetKind::jasprWeb, "site"},
      {RunTargetKind::flutterApp, "shop_flutter"}, {RunTargetKind::dartApp, "tool"},
      {RunTargetKind::dartTest, "shop_server"}, {RunTargetKind::dartApp, "seed"}};
  for (const auto& [kind, name] : all) {
    targets.push_back(RunTarget{.name = name, .kind = kind, .directory = std::string("/work/") + name,
                                .command = "dart run"});
  }
  return targets;
}

class BottomPaneTest : public ::testing::Test {
 protected:
  BottomPaneTest() {
    manager = std::make_unique<TerminalSessionManager>(
        launcher, t.loop().executor(), t.clock(),
        TerminalSessionManager::Options{.workspaceRoot = "/work/shop", .shell = PosixLoginShell{"/bin/bash"}});
  }
  ~BottomPaneTest() override {
    t.pumpWidget(engine::SizedBox({}));
    manager->dispose();
    t.pump();
  }

  WidgetRef app(WidgetRef home, const PaneLook& look) {
    return kit::KuvoApp({.home = engine::Builder({.builder = [home](engine::BuildContext& context) -> WidgetRef {
                           return engine::ColoredBox(
                               {.color = kit::CoreColorToToolkit::toValue(
                                    kit::Theme::of(context).colorScheme().surface()),
                                .child = home});
                         }}),
                         .theme = look.theme,
                         .darkTheme = look.theme,
                         .themeMode = look.mode});
  }
  TarvikBottomPane::Props props(BottomPaneTab tab = BottomPaneTab::terminal) {
    return {.tab = tab,
            .onTabSelected = [this](BottomPaneTab selected) { tabs.push_back(selected); },
            .manager = manager.get(),
            .runTargets = sixTargets(),
            .onRun = [this](const RunTarget& target) { runs.push_back(target.id()); },
            .onStopRun = [this] { calls.push_back("stop"); },
            .onRerun = [this] { calls.push_back("rerun"); },
            .onPreview = [this] { calls.push_back("preview"); },
            .onNewTerminal = [this] { calls.push_back("new"); },
            .onClose = [this] { calls.push_back("close"); }};
  }
  /// A fresh application each time: its home page is built once.
  void show(TarvikBottomPane::Props p, const PaneLook& look = paneLooks().front()) {
    t.pumpWidget(engine::SizedBox({}));
    t.pumpWidget(app(TarvikBottomPane(std::move(p)), look));
    t.pump();
  }
  /// Opens a session and lets it settle.
  std::shared_ptr<TerminalSessionEntry> open(awaitable<std::shared_ptr<TerminalSessionEntry>> task) {
    auto entry = t.loop().runUntilComplete(std::move(task));
    t.pump();
    return entry;
  }
  std::shared_ptr<TerminalSessionEntry> runCommand(const std::string& title, TerminalPreflight preflight = {}) {
    return open(manager->openCommand("dart run", title, false, std::move(preflight), "dartApp:/work/" + title,
                                     "/work/shop"));
  }
  testing::FakePty& child(std::size_t index) { return *launcher.children.at(index); }
  void print(std::size_t index, const std::string& text) {
    child(index).out.add(text);
    t.pump();
  }
  bool has(const std::string& k) { return t.exists(find::byKey(paneKey(k))); }
  void expectGolden(const std::string& name) {
    const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + ".png");
    EXPECT_TRUE(result.matches) << name << ": " << result.message;
  }

  engine::WidgetTester t{{1280, 300}};
  testing::FakeLauncher launcher;
  std::unique_ptr<TerminalSessionManager> manager;
  std::vector<BottomPaneTab> tabs;
  std::vector<std::string> runs;
  std::vector<std::string> calls;
};

TEST(BottomPaneLabels, TheProblemsTabCountsOnlyWhenThereIsSomethingToCount) {
  EXPECT_EQ(bottomPaneProblemsLabel(0), "문제");
  EXPECT_EQ(bottomPaneProblemsLabel(12), "문제 12");
  EXPECT_EQ(bottomPaneTabLabel(BottomPaneTab::terminal), "터미널");
  EXPECT_EQ(bottomPaneTabLabel(BottomPaneTab::verificationLog), "검증 로그");
}

TEST_F(BottomPaneTest, WithoutAManagerTheTerminalIsEmptyAndCannotOpenOne) {
  auto p = props();
  p.manager = nullptr;
  p.onNewTerminal = nullptr;
  show(p);
  EXPECT_TRUE(has("tarvik.terminal.empty_state"));
  EXPECT_FALSE(has("tarvik.terminal.session_tab_bar"));
  t.tap(find::byKey(paneKey("tarvik.terminal.empty_state_new_terminal_button")));
  EXPECT_TRUE(calls.empty());
  expectGolden("bottom_pane_empty_dark");
}

TEST_F(BottomPaneTest, AnEmptyStateTallerThanItsPaneScrollsInsteadOfBeingCut) {
  // The pane at its lowest: less height than the empty state's title, text and button.
  constexpr double kPaneHeight = 160;
  t.pumpWidget(engine::SizedBox({}));
  t.pumpWidget(app(engine::Align({.alignment = engine::Alignment::topLeft(),
                                  .child = engine::SizedBox({.width = 1280, .height = kPaneHeight,
                                                             .child = TarvikBottomPane(props())})}),
                   paneLooks().front()));
  t.pump();
  const auto title = find::text("터미널 없음");
  const auto button = find::byKey(paneKey("tarvik.terminal.empty_state_new_terminal_button"));
  // Its title shows whole below the session bar, and its button lies below the pane until
  // it is scrolled to.
  const double bodyTop = t.getRect(find::byKey(paneKey("tarvik.terminal.session_tab_bar"))).bottom;
  EXPECT_GE(t.getRect(title).top, bodyTop);
  EXPECT_GT(t.getRect(button).bottom, kPaneHeight);

  t.scrollAt({640, kPaneHeight - 20}, {0, 200});
  t.pumpAndSettle();
  EXPECT_GE(t.getRect(button).top, bodyTop);
  EXPECT_LE(t.getRect(button).bottom, kPaneHeight);
  t.tap(button);
  EXPECT_EQ(calls, std::vector<std::string>{"new"});
}

TEST_F(BottomPaneTest, SessionsInEveryStateWithTheirDotsAndTheRunningShellsKillButton) {
  // Output first, then the failed and the finished ones, then the one that never starts.
  auto shell = open(manager->openShell());
  print(0, "$ flutter --version\r\nFlutter 3.24.0 • channel stable\r\nDart 3.5.0\r\n$ ");
  platform::SharedResult<std::optional<std::string>> missing;
  missing.set(std::string("dart 를 찾을 수 없습니다"));
  auto failed = runCommand("Dart: seed", paneGated(missing));
  auto finished = open(manager->openShell());
  child(1).exit.set(0);
  t.pump();
  platform::SharedResult<std::optional<std::string>> never;
  manager->activate(shell->id);
  t.loop().spawn(paneIgnore(manager->openCommand("dart test", "테스트: shop_server", false, paneGated(never),
                                                 "dartTest:/work/shop_server", "/work/shop_server")));
  t.pump();
  manager->activate(shell->id);
  t.pump();

  for (const auto& look : paneLooks()) {
    SCOPED_TRACE(look.name);
    show(props(), look);
    EXPECT_TRUE(has("tarvik.terminal.kill_button"));
    EXPECT_FALSE(has("tarvik.terminal.rerun_button"));
    EXPECT_FALSE(has("tarvik.terminal.stop_run_button"));
    EXPECT_EQ(t.findAll(find::byKey(paneKey("tarvik.terminal.session_tab"))).size(), 4u);
    const auto targets = sixTargets();
    for (std::size_t i = 0; i < targets.size(); ++i) {
      EXPECT_EQ(has("tarvik.terminal.run." + targets[i].id()), i < 4) << targets[i].id();
    }
    expectGolden(std::string("bottom_pane_sessions_") + look.name);
  }
  EXPECT_EQ(finished->displayLabel(), "셸 2 (종료 0)");
  EXPECT_EQ(failed->displayLabel(), "Dart: seed (실패)");

  t.tap(find::byKey(paneKey("tarvik.terminal.run." + sixTargets()[3].id())));
  EXPECT_EQ(runs, std::vector<std::string>{sixTargets()[3].id()});
  t.tap(find::byKey(paneKey("tarvik.terminal.kill_button")));
  t.pump();
  EXPECT_FALSE(shell->isRunning());
  EXPECT_FALSE(has("tarvik.terminal.kill_button"));

  manager->activate(finished->id);
  t.pump();
  EXPECT_FALSE(has("tarvik.terminal.kill_button"));
  never.set(std::nullopt);
  t.pump();
}

TEST_F(BottomPaneTest, FailuresAreTitledByTheKindOfSession) {
  TerminalSessionManager::Options options{.workspaceRoot = "/work/shop",
                                          .shell = PosixLoginShell{"/bin/bash"},
                                          .shellFailure = "셸 프로필 `zsh` 을 찾을 수 없습니다"};
  manager->dispose();
  manager = std::make_unique<TerminalSessionManager>(launcher, t.loop().executor(), t.clock(), options);
  open(manager->openShell());
  show(props());
  EXPECT_TRUE(t.exists(find::text("터미널을 열 수 없습니다")));
  expectGolden("bottom_pane_failed_shell_dark");

  runCommand("Dart: tool");
  show(props());
  EXPECT_TRUE(t.exists(find::text("실행할 수 없습니다")));
  EXPECT_TRUE(has("tarvik.terminal.rerun_button"));
  EXPECT_FALSE(has("tarvik.terminal.stop_run_button"));
  expectGolden("bottom_pane_failed_run_dark");
}

TEST_F(BottomPaneTest, ARunShowsStopUntilItsProcessExitsAndRerunAfter) {
  auto run = runCommand("Dart: tool");
  print(0, "Building package executable...\r\nServing on :8080\r\n");
  show(props());
  EXPECT_TRUE(has("tarvik.terminal.rerun_button"));
  EXPECT_TRUE(has("tarvik.terminal.stop_run_button"));
  EXPECT_FALSE(has("tarvik.terminal.kill_button"));
  t.tap(find::byKey(paneKey("tarvik.terminal.stop_run_button")));
  expectGolden("bottom_pane_run_running_dark");

  child(0).exit.set(1);
  t.pump();
  EXPECT_TRUE(has("tarvik.terminal.rerun_button"));
  EXPECT_FALSE(has("tarvik.terminal.stop_run_button"));
  t.tap(find::byKey(paneKey("tarvik.terminal.rerun_button")));
  t.tap(find::byKey(paneKey("tarvik.terminal.preview_button")));
  EXPECT_EQ(calls, (std::vector<std::string>{"stop", "rerun", "preview"}));
  expectGolden("bottom_pane_run_exited_dark");
}

TEST_F(BottomPaneTest, ASessionStillStartingShowsItsSpinnerAndTheLastTabWhenNoneIsActive) {
  platform::SharedResult<std::optional<std::string>> gate;
  t.loop().spawn(paneIgnore(
      manager->openCommand("dart run", "Dart: tool", false, paneGated(gate), "dartApp:/work/tool", "/work/tool")));
  t.pump();
  manager->activate("terminal-99");
  show(props());
  EXPECT_TRUE(has("tarvik.terminal.loading"));
  EXPECT_TRUE(has("tarvik.terminal.stop_run_button"));
  expectGolden("bottom_pane_starting_dark");
  gate.set(std::nullopt);
  t.pump();
  EXPECT_TRUE(has("tarvik.terminal.view"));
  EXPECT_FALSE(has("tarvik.terminal.loading"));
}

TEST_F(BottomPaneTest, ANewShellTakesTheKeyboardFromWhereverItWasAndKeepsWhatIsTypedWhileItStarts) {
  engine::FocusNode elsewhere("elsewhere");
  auto pane = [&]() -> WidgetRef {
    return engine::Column({.children = {engine::Focus({.focusNode = &elsewhere, .child = engine::SizedBox({.height = 10})}),
                                        engine::Expanded({.child = TarvikBottomPane(props())})}});
  };
  t.pumpWidget(app(pane(), paneLooks().front()));
  t.pump();
  elsewhere.requestFocus();
  t.pump();
  ASSERT_TRUE(elsewhere.hasFocus());

  // The shell has not started yet when the first keys come.
  platform::SharedResult<void> started;
  launcher.gate = started;
  t.loop().spawn(paneIgnore(manager->openShell()));
  t.pump();
  t.pump();
  EXPECT_FALSE(elsewhere.hasFocus());
  EXPECT_TRUE(has("tarvik.terminal.loading"));
  t.typeText("ls");
  started.set();
  t.pump();
  t.pump();
  ASSERT_EQ(launcher.children.size(), 1u);
  t.typeText(" -la");
  t.pump();
  EXPECT_EQ(child(0).written, "ls -la");
  t.pumpWidget(engine::SizedBox({}));
}

TEST_F(BottomPaneTest, TheProblemsTabCountsErrorsAndWarningsAndTabsReportTheirChoice) {
  auto problem = [](TarvikProblemSeverity severity, int line, std::string message) {
    return std::make_shared<const TarvikProblemEntry>(TarvikProblemEntry{
        .path = "lib/main.dart", .line = line, .column = 3, .severity = severity, .message = std::move(message)});
  };
  auto p = props(BottomPaneTab::problems);
  p.problems = {problem(TarvikProblemSeverity::error, 12, "Undefined name 'count'."),
                problem(TarvikProblemSeverity::warning, 20, "Unused import: 'dart:io'."),
                problem(TarvikProblemSeverity::info, 31, "Prefer const constructors.")};
  p.serverStatus = BottomPaneServerStatus{.kind = views::TarvikServerStatusKind::running};
  show(p);
  EXPECT_TRUE(t.exists(find::text("문제 2")));
  EXPECT_TRUE(has("tarvik.bottom.problems_tab"));
  expectGolden("bottom_pane_problems_dark");
  t.tap(find::text("검증 로그"));
  t.tap(find::text("터미널"));
  EXPECT_EQ(tabs, (std::vector<BottomPaneTab>{BottomPaneTab::verificationLog, BottomPaneTab::terminal}));
  t.tap(find::byKey(paneKey("tarvik.bottom_pane.close")));
  EXPECT_EQ(calls, std::vector<std::string>{"close"});

  p.problems = {problem(TarvikProblemSeverity::info, 31, "Prefer const constructors.")};
  show(p);
  EXPECT_TRUE(t.exists(find::text("문제")));
  EXPECT_FALSE(t.exists(find::text("문제 1")));
  expectGolden("bottom_pane_problems_none_dark");
}

}  // namespace
}  // namespace tarvik
