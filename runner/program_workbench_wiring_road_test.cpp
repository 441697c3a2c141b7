// The workbench's own wiring in the real program: a Dart file drawn in the syntax colours,
// the explorer following files made and removed by another program, a new terminal that
// shows the bottom pane by itself, and a row of the problems list opening its file at the
// problem's line. The language server is a small stand-in on PATH under the name "dart"
// that reports one problem; devcloud is the cloud and a headless Chromium signs in.
//
// Readiness is always seen on screen (a region of the window turning a colour) or on disk;
// the points are where the main window lays these controls out in its 1280 x 800 window.

#include "runner/program_customer_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace tarvik::runner::workbench_wiring_road {

using namespace program_testing;

/// Whether a shell (`/bin/sh`, as the road's SHELL) runs below the program `pid`.
bool shellUnder(pid_t pid) {
  std::error_code ec;
  const fs::path shell = fs::canonical("/bin/sh", ec);
  std::map<pid_t, pid_t> parents;
  std::vector<pid_t> shells;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t child = static_cast<pid_t>(std::stoi(name));
    // "pid (comm) state ppid ...": the command may hold spaces and brackets.
    const std::string stat = readText(entry.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    parents[child] = parent;
    std::error_code unreadable;
    if (fs::read_symlink(entry.path() / "exe", unreadable) == shell && !unreadable) shells.push_back(child);
  }
  for (pid_t at : shells) {
    for (int depth = 0; depth < 16 && at > 1; ++depth) {
      at = parents.count(at) ? parents[at] : 0;
      if (at == pid) return true;
    }
  }
  return false;
}

fs::path roadShot(const std::string& step) { return screenshotPath("tarvik-workbench-wiring-road-" + step + ".png"); }

/// `dart language-server` as the program starts it: answers every request and reports
/// one error on line 40 of lib/problem.dart once the client is initialised.
constexpr const char* kFakeDart = R"(#!/usr/bin/env python3
import json, sys

def read():
    length = None
    while True:
        line = sys.stdin.buffer.readline()
        if not line:
            return None
        line = line.strip()
        if not line:
            break
        name, _, value = line.partition(b':')
        if name.lower() == b'content-length':
            length = int(value)
    return json.loads(sys.stdin.buffer.read(length))

def send(message):
    body = json.dumps(message).encode()
    sys.stdout.buffer.write(b'Content-Length: %d\r\n\r\n' % len(body) + body)
    sys.stdout.buffer.flush()

if sys.argv[1:2] != ['language-server']:
    sys.exit(64)
root = ''
while True:
    message = read()
    if message is None:
        break
    method = message.get('method')
    if method == 'initialize':
        root = (message['params'].get('rootUri') or '').rstrip('/')
        send({'jsonrpc': '2.0', 'id': message['id'], 'result': {'capabilities': {'textDocumentSync': 1}}})
    elif method == 'initialized':
        send({'jsonrpc': '2.0', 'method': 'textDocument/publishDiagnostics', 'params': {
            'uri': root + '/lib/problem.dart',
            'diagnostics': [{'range': {'start': {'line': 39, 'character': 2}, 'end': {'line': 39, 'character': 14}},
                             'severity': 1, 'message': "Undefined name 'roadProblem'."}]}})
    elif method == 'exit':
        break
    elif 'id' in message:
        send({'jsonrpc': '2.0', 'id': message['id'], 'result': None})
)";

constexpr const char* kMainDart = R"(import 'dart:math';

class Greeter {
  final String name;
  const Greeter(this.name);
  void greet() => print('hi $name ${max(1, 2)}');
}

void main() {
  const greeter = Greeter('cafe');
  greeter.greet();
}
)";

/// 45 lines; line 40 calls an undefined function.
std::string problemDart() {
  std::string text = "void helper() {\n";
  for (int line = 2; line < 40; ++line) text += "  // line " + std::to_string(line) + "\n";
  text += "  roadProblem();\n";
  for (int line = 41; line < 45; ++line) text += "  // line " + std::to_string(line) + "\n";
  text += "}\n";
  return text;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ProgramWorkbenchWiringRoad, DartColoursExplorerFollowsTheDiskNewTerminalShowsAndAProblemOpensItsLine) {
  Xvfb x;
  ASSERT_TRUE(x.display) << "cannot start Xvfb";
  Scratch scratch;
  DevCloud cloud(scratch.dir, {"--create-admin", "admin@tarvik.test"});
  ASSERT_FALSE(cloud.api.empty()) << readText(cloud.log);

  const fs::path opened = scratch.dir / "opened.txt";
  const fs::path home = scratch.dir / "home";
  fs::create_directories(home);
  auto env = cloudProgramEnvironment(x, scratch, cloud.api, opened);
  env["HOME"] = home.string();
  env["SHELL"] = "/bin/sh";
  std::ofstream(scratch.dir / "bin" / "dart") << kFakeDart;
  fs::permissions(scratch.dir / "bin" / "dart", fs::perms::owner_all);
  // The program's tools run with the login shell's PATH, which the system profile sets;
  // the user's own profile puts the stand-in first.
  std::ofstream(home / ".profile") << "PATH='" << (scratch.dir / "bin").string() << "':$PATH\nexport PATH\n";

  const fs::path folder = scratch.dir / "cafe-app";
  fs::create_directories(folder / "lib");
  std::ofstream(folder / "README.md") << "# cafe\n";
  std::ofstream(folder / "lib" / "main.dart") << kMainDart;
  std::ofstream(folder / "lib" / "problem.dart") << problemDart();
  const std::map<std::string, std::optional<std::string>> gitEnv{{"HOME", home.string()},
                                                                 {"GIT_AUTHOR_NAME", "t"},
                                                                 {"GIT_AUTHOR_EMAIL", "t@tarvik.test"},
                                                                 {"GIT_COMMITTER_NAME", "t"},
                                                                 {"GIT_COMMITTER_EMAIL", "t@tarvik.test"}};
  ASSERT_EQ(waitExit(spawn({"git", "init", "-q", folder.string()}, gitEnv), 20s), 0);
  ASSERT_EQ(waitExit(spawn({"git", "-C", folder.string(), "add", "-A"}, gitEnv), 20s), 0);
  ASSERT_EQ(waitExit(spawn({"git", "-C", folder.string(), "commit", "-q", "-m", "init"}, gitEnv), 20s), 0);

  const fs::path log = scratch.dir / "program.log";
  StartedProgram program;
  ASSERT_TRUE(startAtTheLoginScreen(x, program, env, log, {folder.string()}));
  const pid_t pid = program.pid();
  const auto& window = program.window;
  ASSERT_TRUE(signInToTheMainWindow(x, *window, opened, "admin@tarvik.test", scratch.dir, log));

  // The view switch's "코드": the code sidebar with the explorer (lib, then README.md).
  auto sidebarText = [&] { return countPixels(x, *window, 0, 330, 250, 40, bright); };
  const int chatSidebarText = sidebarText();
  click(x.name, *window, 449, 71);
  ASSERT_TRUE(waitFor([&] { return sidebarText() != chatSidebarText && sidebarText() > 0; }, 20s)) << "no explorer";
  x.screenshot(*window, roadShot("1-code"));

  // The lib folder opens (rows of 28 from 326: lib, main.dart, problem.dart, README.md);
  // lib/main.dart from it opens in the editor, its keywords and strings in the syntax
  // scheme's colours (grey text has no colour).
  auto rowText = [&](int y) { return countPixels(x, *window, 20, y - 9, 200, 18, bright); };
  const int beforeOpen = rowText(383);
  click(x.name, *window, 80, 326);
  ASSERT_TRUE(waitFor([&] { return rowText(383) != beforeOpen; }, 20s)) << "lib did not open";
  x.screenshot(*window, roadShot("2-lib"));
  auto codeColours = [&] { return countPixels(x, *window, 300, 180, 600, 240, coloured); };
  click(x.name, *window, 90, 355);
  const bool colouredCode = waitFor([&] { return codeColours() > 150; }, 20s);
  x.screenshot(*window, roadShot("3-dart"));
  EXPECT_TRUE(colouredCode) << "lib/main.dart is drawn without syntax colours: " << codeColours();

  // A file made by another program shows in the explorer (under README.md) without a
  // refresh, and goes again when it is removed.
  const int emptyRow = rowText(439);
  std::ofstream(folder / "zz-outside.md") << "made outside\n";
  const bool appeared = waitFor([&] { return rowText(439) > emptyRow + 20; }, 10s);
  x.screenshot(*window, roadShot("4-outside-file"));
  EXPECT_TRUE(appeared) << "the new file did not show";
  fs::remove(folder / "zz-outside.md");
  const bool vanished = waitFor([&] { return rowText(439) <= emptyRow + 5; }, 10s);
  x.screenshot(*window, roadShot("5-outside-file-gone"));
  EXPECT_TRUE(vanished) << "the removed file still shows";

  // Run → «새 터미널» shows the bottom pane with the new terminal, without the View menu.
  auto openMenu = [&](int menuX) {
    auto below = [&] { return countPixels(x, *window, std::max(0, menuX - 20), 150, 150, 120, lifted); };
    const int closed = below();
    click(x.name, *window, menuX, 120);
    return waitFor([&] { return below() > closed + 3000; }, 10s);
  };
  auto bottomPane = [&] { return countPixels(x, *window, 262, 560, 690, 200, bright); };
  const int noPane = bottomPane();
  const bool runMenu = openMenu(254);
  x.screenshot(*window, roadShot("6-run-menu"));
  ASSERT_TRUE(runMenu) << "no Run menu";
  click(x.name, *window, 277, 166);
  const bool terminalShown = waitFor([&] { return bottomPane() > noPane + 50; }, 15s);
  x.screenshot(*window, roadShot("7-terminal"));
  ASSERT_TRUE(terminalShown) << "the new terminal's pane did not show";
  // The shell ends, so that closing the window has no running session to ask about. On a
  // busy machine the click may come before the terminal takes keys: "exit" is typed again
  // while the shell is still there.
  const bool shellEnded = waitFor(
      [&] {
        if (!shellUnder(pid)) return true;
        click(x.name, *window, 600, 730);
        xdotool(x.name, {"type", "--delay", "20", "exit"});
        xdotool(x.name, {"key", "Return"});
        return waitFor([&] { return !shellUnder(pid); }, 3s);
      },
      20s);
  x.screenshot(*window, roadShot("7-terminal-ended"));
  ASSERT_TRUE(shellEnded) << "the terminal's shell did not end";

  // The problems tab lists the stand-in's error; its row opens lib/problem.dart at line
  // 40, column 3, where typed text lands and is saved.
  // The tab's row: the error's place, "lib/problem.dart:40:3", cut short, and its message.
  auto problemRow = [&] { return countPixels(x, *window, 270, 726, 660, 20, bright); };
  click(x.name, *window, 331, 654);
  const bool listed = waitFor([&] { return problemRow() > 50; }, 20s);
  x.screenshot(*window, roadShot("8-problems"));
  ASSERT_TRUE(listed) << "the problems tab lists nothing";
  // Opening it shows lib/problem.dart as a second tab after main.dart's.
  auto secondTab = [&] { return countPixels(x, *window, 380, 150, 120, 24, bright); };
  const int oneTab = secondTab();
  click(x.name, *window, 320, 736);
  const bool tabOpened = waitFor([&] { return secondTab() > oneTab + 30; }, 20s);
  x.screenshot(*window, roadShot("9-problem-opened"));
  ASSERT_TRUE(tabOpened) << "the problem's file did not open";
  // Its line 40 is the first shown, its number and mark in the error colour.
  auto topGutterColour = [&] { return countPixels(x, *window, 266, 185, 44, 20, coloured); };
  EXPECT_TRUE(waitFor([&] { return topGutterColour() > 10; }, 10s)) << "line 40 is not shown at the top";
  // The keyboard reaches the editor a frame or two after the tab shows: an "x" is typed
  // and saved until one arrives. Every one that arrived sits at line 40, column 3.
  const fs::path problem = folder / "lib" / "problem.dart";
  auto typedAtTheProblem = [&] {
    const auto lines = linesOf(readText(problem));
    if (lines.size() != 45) return false;
    const std::string& line = lines[39];
    const std::string tail = "roadProblem();";
    if (!line.starts_with("  x") || !line.ends_with(tail)) return false;
    const std::string typed = line.substr(2, line.size() - 2 - tail.size());
    return typed.find_first_not_of('x') == std::string::npos;
  };
  const bool saved = waitFor(
      [&] {
        if (typedAtTheProblem()) return true;
        xdotool(x.name, {"type", "x"});
        xdotool(x.name, {"key", "ctrl+s"});
        return waitFor(typedAtTheProblem, 1s);
      },
      20s);
  x.screenshot(*window, roadShot("10-problem-saved"));
  EXPECT_TRUE(saved) << readText(problem);

  x.close(*window);
  // Closing stops the language server, the sessions and the browsers one after another,
  // which on a busy machine takes a while; the wait is only a safety net.
  const auto exited = waitExit(pid, 120s);
  if (!exited) x.screenshot(*window, roadShot("11-still-open"));
  EXPECT_EQ(exited, 0) << readText(log);
}

}  // namespace tarvik::runner::workbench_wiring_road
