// The agent team's road in the real program, with devcloud as the cloud, the program under
// a private X server and fake agents on its search path, over a repository of the test's
// own: two tasks composed and started, typing into the interactive agent in the side slot,
// both cards on the task board, one task verified with a fake `flutter`, a worktree
// removed with its changes kept, and the resource manager.
#include "runner/program_customer_support.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace tarvik::runner::program_agent_team_road_test {
namespace {

using namespace program_testing;

fs::path shot(const std::string& step) { return screenshotPath("tarvik-agent-team-road-" + step + ".png"); }

int windowHeight(Xvfb& x, Window w) {
  XWindowAttributes a{};
  XGetWindowAttributes(x.display, w, &a);
  return a.height;
}

void script(const fs::path& path, const std::string& body) {
  std::ofstream(path, std::ios::trunc) << "#!/bin/bash\n" << body;
  fs::permissions(path, fs::perms::owner_all);
}

/// Whether bubblewrap can make the namespaces a contained agent needs on this machine.
bool namespacesAllowed() {
  const pid_t pid = spawn({"bwrap", "--unshare-net", "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc", "true"}, {},
                          fs::path("/dev/null"));
  return pid > 0 && waitExit(pid, 20s) == 0;
}

/// A folder beside the test program, removed at the end.
struct FakeFolder {
  fs::path dir = fs::read_symlink("/proc/self/exe").parent_path() / ("agent-team-road-" + std::to_string(::getpid()));
  FakeFolder() { fs::create_directories(dir); }
  ~FakeFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

/// The first file named `name` under `root`, or none.
std::optional<fs::path> findFile(const fs::path& root, const std::string& name) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().filename() == name) return it->path();
  }
  return std::nullopt;
}

/// What `command` prints on its standard output.
std::string outputOf(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

void type(Xvfb& x, const std::string& text) { xdotool(x.name, {"type", "--delay", "25", text}); }

/// The top of the first run of at least `length` light pixels down column `px` between
/// `top` and `bottom`: a filled button, which no line of text makes.
std::optional<int> lightRunIn(Xvfb& x, Window w, int px, int top, int bottom, int length) {
  int run = 0;
  for (int py = top; py < bottom; ++py) {
    run = x.brightnessAt(w, px, py) > 200 ? run + 1 : 0;
    if (run == length) return py - length + 1;
  }
  return std::nullopt;
}

/// How many pixels differ between two grabs of the same rectangle.
int pixelsChanged(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return int(std::max(a.size(), b.size()) / 4);
  int changed = 0;
  for (std::size_t i = 0; i + 4 <= a.size(); i += 4) changed += a.compare(i, 4, b, i, 4) != 0;
  return changed;
}

/// Waits until a rectangle of the window stops moving: it changes by no more than a caret's
/// blink over five grabs in a row. What slides, fades or bounces there has come to rest.
bool waitUntilStill(Xvfb& x, Window w, int left, int top, int width, int height) {
  std::string before = windowPixels(x, w, left, top, width, height);
  int quiet = 0;
  return waitFor([&] {
    std::string now = windowPixels(x, w, left, top, width, height);
    quiet = !now.empty() && pixelsChanged(before, now) <= 60 ? quiet + 1 : 0;
    before = std::move(now);
    return quiet >= 5;
  }, 2min);
}

/// The page beside the sidebar and left of the task panel.
bool pageStill(Xvfb& x, Window w) { return waitUntilStill(x, w, 232, 48, 728, 752); }

/// Clicks at (`px`, `py`) until `ready` holds, at most `attempts` times: a click that came
/// while its target was still fading in or moving is given again. The target is one that a
/// second click leaves as it is.
template <class Ready>
bool clickUntil(Xvfb& x, Window w, int px, int py, Ready ready, int attempts = 3) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    click(x.name, w, px, py);
    if (waitFor(ready, 20s)) return true;
  }
  return false;
}

void wheel(Xvfb& x, Window w, int px, int py, int turns) {
  xdotool(x.name, {"mousemove", "--window", std::to_string(w), std::to_string(px), std::to_string(py)});
  for (int i = 0; i < std::abs(turns); ++i) xdotool(x.name, {"click", turns > 0 ? "5" : "4"});
  // The page may bounce at its end: it settles before anything is clicked.
  EXPECT_TRUE(pageStill(x, w)) << "the page did not come to rest";
}

TEST(ProgramAgentTeamRoad, TwoTasksRunAreTypedIntoVerifiedRemovedKeepingChangesAndWatched) {
  Xvfb x;
  ASSERT_TRUE(x.display) << "cannot start Xvfb";
  Scratch scratch;
  DevCloud cloud(scratch.dir, {"--create-admin", "admin@tarvik.test"});
  ASSERT_FALSE(cloud.api.empty()) << readText(cloud.log);
  const fs::path opened = scratch.dir / "opened.txt";
  const fs::path log = scratch.dir / "program.log";
  auto env = cloudProgramEnvironment(x, scratch, cloud.api, opened);
  // The fakes live outside /tmp: a contained agent has a private /tmp of its own. They are
  // found through the login shell's PATH, which starts with their folder.
  const FakeFolder bin;
  const fs::path home = scratch.dir / "home";
  fs::create_directories(home);
  env["HOME"] = home.string();
  env["SHELL"] = "/bin/sh";
  std::ofstream(home / ".profile") << "PATH='" << bin.dir.string() << "':\"$PATH\"\nexport PATH\n";

  // The repository: a small Flutter app, committed and clean.
  const fs::path repo = scratch.dir / "cafe-app";
  fs::create_directories(repo / "lib");
  fs::create_directories(repo / "test");
  std::ofstream(repo / "pubspec.yaml") << "name: cafe\ndependencies:\n  flutter:\n    sdk: flutter\n";
  std::ofstream(repo / "lib" / "main.dart") << "void main() {}\n";
  std::ofstream(repo / "test" / "app_test.dart") << "void main() {}\n";
  const pid_t init = spawn({"sh", "-c",
                            "cd '" + repo.string() +
                                "' && git init -q -b main && git config user.name Road && git config user.email road@tarvik.test"
                                " && git config commit.gpgsign false && git add -A && git commit -q -m init"},
                           {});
  ASSERT_EQ(waitExit(init, 20s), 0);

  // The fake codex: "--version" and "--help" answer at once; a task whose prompt asks for a
  // conversation echoes every line it reads and keeps it in its worktree's "typed.txt" (the
  // one folder a contained agent may write); any other task writes a note there and ends.
  script(bin.dir / "codex", "case \"$1\" in --version) echo 'codex-cli 0.1.0'; exit 0;; --help) echo 'usage: codex'; exit 0;; esac\n"
                        "prompt=\"${@: -1}\"\n"
                        "case \"$prompt\" in\n"
                        "  *conversation*)\n"
                        "    echo 'ready for input'\n"
                        "    while IFS= read -r line; do printf '%s\\n' \"$line\" >> typed.txt; echo \"got: $line\"; done;;\n"
                        "  *)\n"
                        "    echo 'menu notes' > NOTES.md\n"
                        "    echo 'wrote NOTES.md'; sleep 1;;\n"
                        "esac\n");
  // The fake flutter: a clean analysis and one passing test. Checks run contained too: it
  // keeps its calls in the worktree.
  script(bin.dir / "flutter", "printf '%s\\n' \"$*\" >> flutter-calls.log\n"
                          "if [ \"$1\" = test ]; then\n"
                          "  echo '{\"type\":\"testDone\",\"testID\":1,\"result\":\"success\"}'; echo '{\"type\":\"done\",\"success\":true}'\n"
                          "fi\n");
  if (!namespacesAllowed()) {
    // Contained agents need user namespaces: where they are refused the agents run
    // uncontained, as the settings' switch allows.
    fs::create_directories(home / "config" / "tarvik");
    std::ofstream(home / "config" / "tarvik" / "preferences.json")
        << "{\"tarvik.agents.allow_uncontained\":true}\n";
  }

  StartedProgram program;
  ASSERT_TRUE(startAtTheLoginScreen(x, program, env, log, {repo.string()}));
  const pid_t pid = program.pid();
  const Window w = *program.window;
  ASSERT_TRUE(signInToTheMainWindow(x, w, opened, "admin@tarvik.test", scratch.dir, log));

  // The board (its sidebar row lit), then "멀티에이전트" in its sidebar, until the page's
  // "작업 이력" shows and the page has come to rest.
  const auto boardShown = [&] { return x.brightnessAt(w, 150, 145) >= 40; };
  ASSERT_TRUE(clickUntil(x, w, 1121, windowHeight(x, w) - 60, boardShown)) << "no board";
  ASSERT_TRUE(clickUntil(x, w, 88, 231, [&] { return x.brightnessAt(w, 872, 80) >= 55; }))
      << "no agent-team page; " << readText(log);
  ASSERT_TRUE(pageStill(x, w));

  // Two drafts: a conversation and a one-shot edit.
  ASSERT_TRUE(clickToType(x, w, 595, 427)) << "the first title field took no focus";
  type(x, "Menu chat");
  ASSERT_TRUE(clickToType(x, w, 595, 500)) << "the first prompt took no focus";
  type(x, "Hold a conversation about the menu");
  // "작업 추가" makes room for the second draft below the first: the button moves down.
  const int addButton = x.brightnessAt(w, 293, 747);
  ASSERT_TRUE(clickUntil(x, w, 293, 747, [&] { return x.brightnessAt(w, 293, 747) != addButton; }))
      << "no second draft";
  ASSERT_TRUE(pageStill(x, w));
  // Five turns of the wheel scroll the page by 250 pixels.
  wheel(x, w, 595, 500, 5);
  ASSERT_TRUE(clickToType(x, w, 595, 555)) << "the second title field took no focus";
  type(x, "Menu notes");
  ASSERT_TRUE(clickToType(x, w, 595, 630)) << "the second prompt took no focus";
  type(x, "Write the menu notes");
  ASSERT_TRUE(pageStill(x, w));
  x.screenshot(w, shot("1-drafts"));
  wheel(x, w, 595, 500, 10);
  x.screenshot(w, shot("2-start"));
  // "워크트리 생성 및 실행" asks whether the repository is trusted.
  ASSERT_GT(x.brightnessAt(w, 400, 648), 200) << "the start button is not where it was";
  click(x.name, w, 596, 648);
  ASSERT_TRUE(waitForLight(x, w, 430, 522, 200, 30s)) << "no trust question; " << readText(log);
  x.screenshot(w, shot("3-trust"));
  // The runs start once the repository is trusted: the task panel's first card lights its
  // "열기". A click that came while the question was still fading in is given again while
  // the question is there.
  const auto runsShown = [&] { return x.brightnessAt(w, 1077, 190) >= 45; };
  bool runs = false;
  for (int attempt = 0; attempt < 4 && !runs; ++attempt) {
    if (attempt == 0 || x.brightnessAt(w, 430, 522) > 200) click(x.name, w, 430, 522);
    runs = waitFor(runsShown, 20s);
  }
  ASSERT_TRUE(runs) << "the tasks did not start; " << readText(log);
  wheel(x, w, 595, 400, 20);
  x.screenshot(w, shot("4-runs"));
  wheel(x, w, 595, 400, 20);
  x.screenshot(w, shot("5-runs"));
  // The task panel's first card, "Menu chat": its "열기" opens the agent's terminal in the side
  // slot, with the agent's first line once it runs, or the line that says it is still
  // starting. The page below has light text where that line goes: the terminal is there once
  // the rest of its area is empty too. A click that came while the card was still settling
  // is given again. The terminal takes the keyboard as it opens, and what is typed before the
  // agent runs reaches it once it does: on a busy machine the agent may start well after.
  auto terminalShown = [&] {
    return countPixels(x, w, 248, 114, 120, 16, bright) > 20 && countPixels(x, w, 260, 300, 660, 440, bright) == 0;
  };
  bool terminal = false;
  for (int attempt = 0; attempt < 3 && !terminal; ++attempt) {
    click(x.name, w, 1077, 201);
    terminal = waitFor(terminalShown, 20s);
  }
  ASSERT_TRUE(terminal) << "no agent terminal; " << readText(log);
  type(x, "two lattes please");
  xdotool(x.name, {"key", "Return"});
  std::optional<fs::path> typedFile;
  ASSERT_TRUE(waitFor([&] {
    typedFile = findFile(home / "data", "typed.txt");
    return typedFile && readText(*typedFile) == "two lattes please\n";
  }, 2min)) << "the typed line did not reach the agent: "
                << (typedFile ? "\"" + readText(*typedFile) + "\"" : std::string("nothing"));
  // The agent's answer, "got: two lattes please", on the terminal's third line (right of
  // where the cursor waits for it).
  EXPECT_TRUE(waitFor([&] { return countPixels(x, w, 290, 146, 110, 16, bright) > 20; }, 60s)) << "no answer shown";
  x.screenshot(w, shot("6-typed"));

  // The board: both tasks' cards.
  ASSERT_TRUE(clickUntil(x, w, 78, 155, boardShown)) << "no board";
  // A card is lighter than its column: "확인 대기" holds "Menu notes" once its agent ended,
  // which a busy machine takes a while for, "진행 중" "Menu chat", and "대기" is empty.
  const auto cardAt = [&](int px) { return x.brightnessAt(w, px, 385) > x.brightnessAt(w, 800, 385) + 4; };
  waitFor([&] { return cardAt(372) && cardAt(586); }, 2min);
  x.screenshot(w, shot("7-board"));
  EXPECT_TRUE(cardAt(372)) << "no card waiting for review";
  EXPECT_TRUE(cardAt(586)) << "no running card";

  // The workbench ("작업 공간으로 돌아가기": its mode switch at the top), in code mode (the
  // switch's "코드" lit), its "View" menu's «문제 보기» for the bottom pane (its close
  // button), and the pane's "검증 로그" tab (underlined): "Menu notes" picked in its
  // selector, which lights "검증 실행", and verified.
  ASSERT_TRUE(clickUntil(x, w, 115, 537, [&] { return x.brightnessAt(w, 420, 62) >= 35; })) << "no workbench";
  ASSERT_TRUE(clickUntil(x, w, 448, 71, [&] { return x.brightnessAt(w, 480, 62) >= 60; })) << "no code mode";
  ASSERT_TRUE(waitUntilStill(x, w, 0, 48, 960, 752));
  // The menu opens over the explorer: the region below "View" changes.
  const auto belowView = [&] { return windowPixels(x, w, 100, 150, 200, 160); };
  const std::string explorer = belowView();
  const auto viewMenuOpen = [&] { return pixelsChanged(belowView(), explorer) > 2000; };
  ASSERT_TRUE(clickUntil(x, w, 123, 120, viewMenuOpen, 2)) << "no View menu";
  ASSERT_TRUE(waitUntilStill(x, w, 100, 150, 200, 160));
  const auto paneShown = [&] { return x.brightnessAt(w, 940, 654) >= 200; };
  bool pane = false;
  for (int attempt = 0; attempt < 3 && !pane; ++attempt) {
    if (attempt == 0 || viewMenuOpen()) click(x.name, w, 143, 267);
    pane = waitFor(paneShown, 20s);
  }
  ASSERT_TRUE(pane) << "no bottom pane";
  ASSERT_TRUE(clickUntil(x, w, 389, 654, [&] { return x.brightnessAt(w, 390, 674) >= 200; })) << "no verification tab";
  ASSERT_TRUE(waitUntilStill(x, w, 260, 636, 700, 136));
  x.screenshot(w, shot("8-verification"));
  // The selector's list: "Menu notes · Codex" its second row.
  const auto listShown = [&] { return countPixels(x, w, 300, 424, 140, 16, bright) > 20; };
  ASSERT_TRUE(clickUntil(x, w, 415, 712, listShown, 2)) << "no task list";
  ASSERT_TRUE(waitUntilStill(x, w, 276, 356, 372, 332));
  x.screenshot(w, shot("9-select"));
  const auto runEnabled = [&] { return x.brightnessAt(w, 742, 704) >= 55; };
  bool picked = false;
  for (int attempt = 0; attempt < 3 && !picked; ++attempt) {
    if (attempt == 0 || listShown()) click(x.name, w, 370, 432);
    picked = waitFor(runEnabled, 20s);
  }
  ASSERT_TRUE(picked) << "\"Menu notes\" was not picked";
  ASSERT_TRUE(waitUntilStill(x, w, 260, 636, 700, 136));
  // The checks write their calls as they run; a click that started nothing is given again
  // while "검증 실행" is still lit.
  std::optional<fs::path> calls;
  const auto testsRun = [&] {
    calls = findFile(home / "data", "flutter-calls.log");
    return calls && readText(*calls).find("test") != std::string::npos;
  };
  bool verified = false;
  for (int attempt = 0; attempt < 3 && !verified; ++attempt) {
    if (attempt == 0 || (!findFile(home / "data", "flutter-calls.log") && runEnabled())) click(x.name, w, 772, 712);
    verified = waitFor(testsRun, 60s);
  }
  ASSERT_TRUE(verified) << "the verification did not run the tests";
  EXPECT_NE(calls->string().find("task-2"), std::string::npos) << *calls;
  // The pane's top edge, dragged up, shows every result line: the pane's close button moves
  // up with it, and the static analysis and the unit tests pass in green.
  const auto paneRaised = [&] { return x.brightnessAt(w, 940, 398) >= 200; };
  bool raised = false;
  for (int attempt = 0; attempt < 3 && !raised; ++attempt) {
    xdotool(x.name, {"mousemove", "--window", std::to_string(w), "610", "636", "mousedown", "1"});
    xdotool(x.name, {"mousemove", "--window", std::to_string(w), "610", "500"});
    xdotool(x.name, {"mousemove", "--window", std::to_string(w), "610", "380", "mouseup", "1"});
    raised = waitFor(paneRaised, 20s);
  }
  ASSERT_TRUE(raised) << "the pane did not grow";
  EXPECT_TRUE(waitFor([&] {
    return countPixels(x, w, 276, 490, 100, 16, coloured) > 20 && countPixels(x, w, 276, 524, 140, 16, coloured) > 20;
  }, 60s)) << "no passing results";
  ASSERT_TRUE(waitUntilStill(x, w, 260, 380, 700, 392));
  x.screenshot(w, shot("10-verified"));

  // "Menu notes" keeps a new file: its card's menu (a secondary click) removes the
  // worktree, keeping the changes.
  // The menu's last row, "워크트리 정리…", has a red bin.
  const auto cardMenuShown = [&] { return countPixels(x, w, 1162, 762, 20, 18, coloured) > 10; };
  bool cardMenu = false;
  for (int attempt = 0; attempt < 3 && !cardMenu; ++attempt) {
    xdotool(x.name, {"mousemove", "--window", std::to_string(w), "1150", "350", "click", "3"});
    cardMenu = waitFor(cardMenuShown, 20s);
  }
  ASSERT_TRUE(cardMenu) << "no card menu";
  ASSERT_TRUE(waitUntilStill(x, w, 1150, 350, 130, 450));
  x.screenshot(w, shot("11-menu"));
  // "워크트리 정리…", the question's "정리", then the list of the changes in the way.
  // The question is as tall as its text, and the worktree's path in it may wrap: its
  // "정리" is the light button below the text, found as a tall light run in its column.
  std::optional<int> removeTop;
  const auto questionShown = [&] {
    removeTop = lightRunIn(x, w, 834, 470, 680, 20);
    return removeTop.has_value();
  };
  bool question = false;
  for (int attempt = 0; attempt < 3 && !question; ++attempt) {
    if (attempt == 0 || cardMenuShown()) click(x.name, w, 1230, 771);
    question = waitFor(questionShown, 20s);
  }
  ASSERT_TRUE(question) << "no removal question";
  ASSERT_TRUE(waitUntilStill(x, w, 380, 170, 520, 460));
  ASSERT_TRUE(questionShown());
  const auto changesShown = [&] { return x.brightnessAt(w, 704, 582) >= 200; };
  bool changes = false;
  for (int attempt = 0; attempt < 3 && !changes; ++attempt) {
    if (attempt == 0 || questionShown()) click(x.name, w, 852, *removeTop + 12);
    changes = waitFor(changesShown, 20s);
  }
  ASSERT_TRUE(changes) << "no list of changes; " << readText(log);
  ASSERT_TRUE(waitUntilStill(x, w, 380, 170, 520, 460));
  x.screenshot(w, shot("12-changes"));
  // "보관 후 정리": the changes go to a stash with a backup reference, then the worktree goes.
  click(x.name, w, 743, 594);
  std::string backups;
  ASSERT_TRUE(waitFor([&] {
    backups = outputOf("git -C '" + repo.string() + "' for-each-ref --format='%(refname)' refs/tarvik/worktree-backups/");
    return !backups.empty();
  }, 30s)) << "no backup reference; " << readText(log);
  const std::string backup = backups.substr(0, backups.find('\n'));
  // The stash commit's third parent holds the untracked files.
  EXPECT_NE(outputOf("git -C '" + repo.string() + "' show --name-only --format= '" + backup + "^3'").find("NOTES.md"),
            std::string::npos);
  EXPECT_NE(outputOf("git -C '" + repo.string() + "' stash list").find("stash@{0}"), std::string::npos);
  EXPECT_TRUE(waitFor([&] { return outputOf("git -C '" + repo.string() + "' worktree list").find("task-2") == std::string::npos; }, 20s));
  ASSERT_TRUE(waitForLight(x, w, 834, 484, 200, 10s)) << "no restore command";
  ASSERT_TRUE(waitUntilStill(x, w, 380, 260, 520, 280));
  x.screenshot(w, shot("13-preserved"));
  // "닫기" closes the notice.
  ASSERT_TRUE(clickUntil(x, w, 852, 496, [&] { return x.brightnessAt(w, 852, 496) < 200; })) << "the notice stayed";

  // "리소스 관리자" at the task panel's foot: the running agent's row with its figures.
  ASSERT_TRUE(clickUntil(x, w, 1215, 785, [&] { return x.brightnessAt(w, 640, 650) >= 35; })) << "no resource manager";
  // Two samples, two seconds apart, give the rows their figures: the agent's CPU share
  // ("0.0%") takes the place of the dash it shows after the first.
  EXPECT_TRUE(waitFor([&] { return countPixels(x, w, 936, 477, 20, 16, bright) > 10; }, 60s)) << "no figures";
  x.screenshot(w, shot("14-resources"));
  x.close(w);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(log);
}

}  // namespace
}  // namespace tarvik::runner::program_agent_team_road_test
