// The administrator's road to the agent team in the real program: devcloud as the cloud,
// the program under a private X server, headless Chromium as the browser.
#include "platform/async/event_loop.hpp"
#include "platform/webview/chromium_web_view.hpp"
#include "runner/program_test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tarvik::runner::program_agent_team_test {
namespace {

using namespace program_testing;

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// The words after `prefix` on the first line of `text` that begins with it.
std::vector<std::string> wordsAfter(const std::string& text, const std::string& prefix) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::istringstream stream(line.substr(prefix.size()));
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
  }
  return {};
}

/// The word after `label` among `words`; empty when absent.
std::string after(const std::vector<std::string>& words, const std::string& label) {
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == label) return words[i + 1];
  }
  return {};
}

/// Waits until `ready` holds, at most `timeout`.
template <class Ready>
bool waitFor(Ready ready, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return ready();
}

/// devcloud on free ports with a published release newer than the program.
struct DevCloud {
  pid_t pid = -1;
  fs::path log;
  std::string api, web, feedUrl, keyId, publicKey, authority;

  explicit DevCloud(const fs::path& scratch, std::vector<std::string> extra = {}) {
    const fs::path release = scratch / "release";
    fs::create_directories(release / "bin");
    std::ofstream(release / "bin" / "tarvik") << "#!/bin/sh\nexit 0\n";
    std::ofstream(release / "README") << "Tarvik 99.0.0\n";
    log = scratch / "devcloud.log";
    std::vector<std::string> args{TARVIK_DEVCLOUD_PROGRAM, "--port", "0", "--web-port", "0", "--feed-port", "0", "--data",
                                  (scratch / "devcloud").string(), "--publish-release", release.string(),
                                  "--release-version", "99.0.0", "--release-build", "100"};
    args.insert(args.end(), extra.begin(), extra.end());
    pid = spawn(args, {}, log);
    waitFor([&] { return readText(log).find("devcloud: release key") != std::string::npos; }, 30s);
    const std::string text = readText(log);
    const auto server = wordsAfter(text, "devcloud: api ");
    if (server.empty()) return;
    api = server.front();
    web = after(server, "web");
    authority = after(server, "authority");
    const auto feed = wordsAfter(text, "devcloud: update feed ");
    if (!feed.empty()) feedUrl = feed.front();
    const auto key = wordsAfter(text, "devcloud: release key ");
    if (key.size() == 2) {
      keyId = key[0];
      publicKey = key[1];
    }
  }
  ~DevCloud() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      waitExit(pid, 10s);
    }
  }
};

/// Clicks at a point of the window, in its pixels.
void click(const std::string& display, Window w, int x, int y) {
  const pid_t pid = spawn({"xdotool", "mousemove", "--window", std::to_string(w), std::to_string(x), std::to_string(y),
                           "click", "1"},
                          {{"DISPLAY", display}});
  waitExit(pid, 10s);
  std::this_thread::sleep_for(300ms);
}

/// The browser's part of the sign-in: the address the program opened, the devcloud form
/// filled with `email` and sent, and the redirect to the program's callback followed.
bool signInWithBrowser(const std::string& address, const std::string& email, const fs::path& profiles) {
  platform::EventLoop loop;
  platform::webview::ChromiumOptions options;
  options.profileParent = profiles;
  auto factory = platform::webview::makeChromiumWebViewFactory(loop.executor(), options);
  auto page = factory->createController();
  auto script = [&](std::string text) { return loop.runUntilComplete(page->executeScript(std::move(text))); };
  loop.runUntilComplete(page->initialise());
  loop.runUntilComplete(page->loadUrl(address));
  const bool formShown = waitFor([&] { return script("!!document.querySelector('input[name=email]')") == "true"; }, 20s);
  if (!formShown) return false;
  script("(() => { document.querySelector('input[name=email]').value = '" + email +
         "'; document.querySelector('form').submit(); return true; })()");
  const bool answered = waitFor(
      [&] {
        return script("location.pathname === '/customer-auth/callback' && document.readyState === 'complete'") ==
               "true";
      },
      20s);
  page->dispose();
  return answered;
}

/// Waits until the point of the window is at least `minimum` bright (the mean of its
/// channels), at most `timeout`: how the test sees that a screen, menu or button is up.
bool waitForLight(Xvfb& x, Window w, int px, int py, int minimum, std::chrono::milliseconds timeout) {
  return waitFor([&] { return x.brightnessAt(w, px, py) >= minimum; }, timeout);
}

fs::path shot(const std::string& step) { return screenshotPath("tarvik-agent-team-" + step + ".png"); }

int windowHeight(Xvfb& x, Window w) {
  XWindowAttributes a{};
  XGetWindowAttributes(x.display, w, &a);
  return a.height;
}

TEST(ProgramAgentTeam, TheAdministratorReachesTheAgentTeamPageForTheFolderNamedAtLaunch) {
  Xvfb x;
  ASSERT_TRUE(x.display) << "cannot start Xvfb";
  Scratch scratch;
  DevCloud cloud(scratch.dir, {"--create-admin", "admin@tarvik.test"});
  ASSERT_FALSE(cloud.api.empty()) << readText(cloud.log);
  const fs::path bin = scratch.dir / "bin";
  const fs::path opened = scratch.dir / "opened.txt";
  fs::create_directories(bin);
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const fs::path home = scratch.dir / "home";
  auto env = programEnvironment(x.name, scratch);
  env["PATH"] = bin.string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  env["XDG_CONFIG_HOME"] = (home / "config").string();
  env["XDG_DATA_HOME"] = (home / "data").string();
  env["XDG_STATE_HOME"] = (home / "state").string();
  env["XDG_CACHE_HOME"] = (home / "cache").string();
  env["TARVIK_CLOUD_API"] = cloud.api;
  const fs::path folder = scratch.dir / "cafe-app";
  fs::create_directories(folder / "lib");
  std::ofstream(folder / "README.md") << "# cafe\n";
  std::ofstream(folder / "lib" / "main.dart") << "void main() {}\n";
  ASSERT_EQ(waitExit(spawn({"git", "init", "-q", folder.string()}, {{"HOME", home.string()}}), 20s), 0);

  const pid_t pid = spawn({TARVIK_RUNNER_PROGRAM, folder.string()}, env, scratch.dir / "program.log");
  ASSERT_GT(pid, 0);
  ChildGuard guard{pid};
  const auto window = x.waitForMap("Tarvik", 60s);
  ASSERT_TRUE(window) << "no window mapped";
  ASSERT_TRUE(waitForLight(x, *window, 460, 412, 40, 30s)) << "no login screen";
  std::this_thread::sleep_for(500ms);
  click(x.name, *window, 640, 412);
  ASSERT_TRUE(waitFor([&] { return fs::exists(opened) && !readText(opened).empty(); }, 20s))
      << "the program opened no address; " << readText(scratch.dir / "program.log");
  std::string address = readText(opened);
  address = address.substr(0, address.find('\n'));
  ASSERT_TRUE(signInWithBrowser(address, "admin@tarvik.test", scratch.dir)) << "the browser did not reach the callback";
  // The main window's title bar: its task-panel toggle, a light square at the right.
  ASSERT_TRUE(waitForLight(x, *window, 1210, 23, 40, 30s)) << "no main window; " << readText(scratch.dir / "program.log");
  std::this_thread::sleep_for(2s);
  x.screenshot(*window, shot("1-workbench"));

  // The task panel's "작업 보드 열기", at its foot, leads to the board and the sidebar of
  // destinations, where the board's row is marked.
  click(x.name, *window, 1121, windowHeight(x, *window) - 60);
  ASSERT_TRUE(waitForLight(x, *window, 200, 155, 30, 10s)) << "no board";
  std::this_thread::sleep_for(500ms);
  x.screenshot(*window, shot("2-board"));

  // "멀티에이전트": the row is marked at once, the page's "작업 이력" button once the agent
  // team has opened over the folder.
  click(x.name, *window, 88, 231);
  ASSERT_TRUE(waitForLight(x, *window, 200, 231, 30, 10s)) << "the agent team is not selected";
  ASSERT_TRUE(waitForLight(x, *window, 872, 80, 55, 60s)) << "no agent-team page; " << readText(scratch.dir / "program.log");
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("3-page"));
  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(scratch.dir / "program.log");
}

}  // namespace
}  // namespace tarvik::runner::program_agent_team_test
