// The store-screenshots road in the real program: stand-ins for `claude` and `adb` first
// on the login shell's PATH, the program under a private X server, headless Chromium as
// the browser and a fake file chooser on the session bus. The administrator adds a folder
// (and trusts it), opens "스토어 스크린샷 만들기" from the title bar's search, installs the
// missing plug-ins, captures two screens of the emulator and starts the Claude Code run,
// whose conversation shows in the card's terminal.
#include "runner/program_customer_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace tarvik::runner::program_store_screenshots_road_test {
namespace {

using namespace program_testing;

fs::path shot(const std::string& step) { return screenshotPath("tarvik-store-screenshots-road-" + step + ".png"); }

/// Bright pixels in a band of the window: how a dialog, card or line is seen to arrive.
int brightPixels(Xvfb& x, Window w, int left, int top, int width, int height) {
  XImage* image = XGetImage(x.display, w, left, top, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return -1;
  int count = 0;
  for (int py = 0; py < height; ++py) {
    for (int px = 0; px < width; ++px) {
      const unsigned long p = XGetPixel(image, px, py);
      if ((((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3 >= 150) ++count;
    }
  }
  XDestroyImage(image);
  return count;
}

/// The stand-ins live outside the temporary folder, which a contained run sees as a
/// private empty one; they keep their state beside them.
struct Tools {
  fs::path dir = fs::path("/var/tmp") / ("tarvik-store-road-" + std::to_string(::getpid()));
  Tools() {
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    const std::string state = dir.string();
    std::ofstream(dir / "bin" / "claude")
        << "#!/bin/sh\n"
           "d='" << state << "'\n"
           "case \"$*\" in\n"
           "  --version) echo '2.0.14 (Claude Code)' ;;\n"
           "  'plugin list --json') printf '['; s=''\n"
           "    for p in store-screenshots@tarvik figma@claude-plugins-official; do\n"
           "      [ -e \"$d/$p\" ] && printf '%s{\"id\":\"%s\",\"enabled\":true}' \"$s\" \"$p\" && s=,\n"
           "    done; echo ']' ;;\n"
           "  'plugin marketplace list --json') printf '['; s=''\n"
           "    for m in claude-plugins-official tarvik; do\n"
           "      [ -e \"$d/market-$m\" ] && printf '%s{\"name\":\"%s\"}' \"$s\" \"$m\" && s=,\n"
           "    done; echo ']' ;;\n"
           "  'plugin marketplace add anthropics/claude-plugins-official')\n"
           "    printf 'Cloning…  40%%\\r 100%%\\n'; touch \"$d/market-claude-plugins-official\"; echo '✔ Added marketplace' ;;\n"
           "  'plugin marketplace add tarvik-hq/tarvik-claude-plugins')\n"
           "    touch \"$d/market-tarvik\"; echo '✔ Added marketplace tarvik' ;;\n"
           "  'plugin install '*) touch \"$d/$3\"; echo \"✔ Installed $3\" ;;\n"
           "  mcp\\ get*) echo \"$3:\"; echo '  Status: ✓ Connected' ;;\n"
           "  *) printf '%s\\n' \"$@\" > .store-run-arguments\n"
           "     printf '\\033[1;38;5;209m✻ Claude Code\\033[0m\\n\\n'\n"
           "     echo '● 화면 2장을 읽었어요. 문구를 정할게요.'\n"
           "     exec cat ;;\n"
           "esac\n";
    std::ofstream(dir / "bin" / "adb")
        << "#!/bin/sh\n"
           "case \"$*\" in\n"
           "  'devices -l') printf 'List of devices attached\\n"
           "emulator-5554          device product:sdk_gphone64 model:Pixel_8 device:emu64xa transport_id:1\\n\\n' ;;\n"
           "  '-s emulator-5554 exec-out screencap -p') cat '" << state << "/screen.png' ;;\n"
           "  *) exit 1 ;;\n"
           "esac\n";
    fs::permissions(dir / "bin" / "claude", fs::perms::owner_all);
    fs::permissions(dir / "bin" / "adb", fs::perms::owner_all);
  }
  ~Tools() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  bool has(const std::string& name) const { return fs::exists(dir / name); }
};

TEST(ProgramStoreScreenshotsRoad, InstallsThePlugInsCapturesTwoScreensAndStartsTheRun) {
  Xvfb x;
  ASSERT_TRUE(x.display) << "cannot start Xvfb";
  Scratch scratch;
  Tools tools;
  // Where bubblewrap may not make namespaces, the run refuses to start uncontained.
  const bool contained =
      std::system("bwrap --unshare-net --ro-bind / / --dev /dev --proc /proc true >/dev/null 2>&1") == 0;

  const fs::path home = scratch.dir / "home";
  fs::create_directories(home);
  const fs::path folder = scratch.dir / "cafe-app";
  fs::create_directories(folder / "lib");
  std::ofstream(folder / "README.md") << "# cafe\n";
  ASSERT_EQ(waitExit(spawn({"git", "init", "-q", folder.string()}, {{"HOME", home.string()}}), 20s), 0);

  DevCloud cloud(scratch.dir, {"--create-admin", "admin@tarvik.test"});
  ASSERT_FALSE(cloud.api.empty()) << readText(cloud.log);
  const fs::path opened = scratch.dir / "opened.txt";
  auto env = cloudProgramEnvironment(x, scratch, cloud.api, opened);
  env["HOME"] = home.string();
  env["SHELL"] = "/bin/sh";
  // Tools run with the PATH of the user's login shell, which keeps the stand-ins first.
  std::ofstream(home / ".profile") << "PATH='" << (tools.dir / "bin").string() << "':\"$PATH\"\n";
  PrivateDesktopBus bus(scratch, env);
  ASSERT_TRUE(bus.ready()) << readText(scratch.dir / "bus.log");
  PortalThread portal;
  const fs::path log = scratch.dir / "program.log";

  StartedProgram program;
  ASSERT_TRUE(startAtTheLoginScreen(x, program, env, log));
  const pid_t pid = program.pid();
  const auto& window = program.window;
  ASSERT_TRUE(signInToTheMainWindow(x, *window, opened, "admin@tarvik.test", scratch.dir, log));
  std::this_thread::sleep_for(1s);
  // The emulator's screen is the dashboard as it stands.
  x.screenshot(*window, tools.dir / "screen.png");

  // "앱 추가": the folder comes from the file chooser and is trusted in the question.
  portal.answerWith(folder);
  click(x.name, *window, 531, 524);
  ASSERT_TRUE(waitForLight(x, *window, 640, 414, 200, 10s)) << "no add-project dialog";
  click(x.name, *window, 640, 390);
  ASSERT_TRUE(waitForLight(x, *window, 430, 522, 200, 10s)) << "no trust question";
  // A click that lands while the question is still fading in is not taken: it is given
  // again for as long as the question stays.
  bool inWorkbench = false;
  for (int attempt = 0; attempt < 4 && !inWorkbench; ++attempt) {
    if (attempt == 0 || x.brightnessAt(*window, 430, 522) > 200) click(x.name, *window, 430, 522);
    inWorkbench = waitForLight(x, *window, 900, 60, 200, 20s);
  }
  ASSERT_TRUE(inWorkbench) << "no workbench; " << readText(log);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("1-workbench"));

  // The title bar's search finds the destination.
  click(x.name, *window, 920, 23);
  auto text = [&](int left, int top, int width, int height) {
    return brightPixels(x, *window, left, top, width, height);
  };
  ASSERT_TRUE(waitFor([&] { return text(364, 180, 120, 30) > 0; }, 10s)) << "no search dialog";
  xdotool(x.name, {"type", "--delay", "30", "store"});
  ASSERT_TRUE(waitFor([&] { return text(370, 282, 140, 24) > 0; }, 10s)) << "no store entry";
  x.screenshot(*window, shot("2-search"));
  click(x.name, *window, 437, 294);
  std::this_thread::sleep_for(4s);
  ASSERT_TRUE(waitFor([&] { return text(280, 485, 90, 28) > 0; }, 20s)) << "no install button; " << readText(log);
  x.screenshot(*window, shot("3-store"));

  // "설치 (4단계)": the four steps run, and the check after them finds everything ready.
  click(x.name, *window, 324, 499);
  ASSERT_TRUE(waitFor([&] { return tools.has("store-screenshots@tarvik") && tools.has("figma@claude-plugins-official"); },
                      60s))
      << readText(log);
  std::this_thread::sleep_for(3s);
  x.screenshot(*window, shot("4-installed"));

  // Down to the screens' card.
  auto wheel = [&](int ticks) {
    const std::string button = ticks > 0 ? "5" : "4";
    xdotool(x.name, {"mousemove", "--window", std::to_string(*window), "600", "500", "click", "--repeat",
                     std::to_string(ticks > 0 ? ticks : -ticks), "--delay", "50", button});
    std::this_thread::sleep_for(1s);
  };
  wheel(5);
  x.screenshot(*window, shot("5-screens"));

  // "찍기" twice: the emulator's screen lands in the project, numbered.
  const fs::path screens = folder / "store-assets" / "screens";
  click(x.name, *window, 303, 738);
  ASSERT_TRUE(waitFor([&] { return fs::exists(screens / "01_phone_store.png"); }, 30s)) << readText(log);
  std::this_thread::sleep_for(1s);
  click(x.name, *window, 303, 738);
  ASSERT_TRUE(waitFor([&] { return fs::exists(screens / "02_phone_store.png"); }, 30s)) << readText(log);
  EXPECT_EQ(readText(screens / "02_phone_store.png"), readText(tools.dir / "screen.png"));
  std::this_thread::sleep_for(2s);
  wheel(4);
  x.screenshot(*window, shot("6-captured"));
  wheel(12);
  // The options: App Store as the one target.
  click(x.name, *window, 321, 480);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("7-options"));
  wheel(12);
  x.screenshot(*window, shot("8-run-card"));

  // "Claude로 만들기": the folder is trusted, so the run starts at once, contained, and its
  // terminal shows what Claude Code says.
  const fs::path arguments = folder / ".store-run-arguments";
  click(x.name, *window, 336, 524);
  if (!contained) {
    // Without namespaces the start is refused with the containment error in the card.
    std::this_thread::sleep_for(10s);
    x.screenshot(*window, shot("9-refused"));
    EXPECT_FALSE(fs::exists(arguments));
    GTEST_SKIP() << "bwrap cannot create namespaces here: the run was refused, as it must be";
  }
  ASSERT_TRUE(waitFor([&] { return fs::exists(arguments); }, 60s)) << readText(log);
  ASSERT_TRUE(waitFor([&] { return text(280, 560, 632, 200) > 200; }, 30s)) << "no terminal";
  std::this_thread::sleep_for(2s);
  x.screenshot(*window, shot("9-running"));
  wheel(6);
  x.screenshot(*window, shot("10-terminal"));
  std::vector<std::string> lines;
  {
    std::istringstream in(readText(arguments));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  ASSERT_GE(lines.size(), 5u) << readText(arguments);
  EXPECT_EQ(lines[0], "--session-id");
  EXPECT_EQ(lines[1].size(), 36u);
  EXPECT_EQ(lines[2], "--dangerously-skip-permissions");
  EXPECT_EQ(lines[3], "--");
  EXPECT_EQ(lines[4], "cafe-app 스토어 스크린샷 만들어줘. 화면은 ./store-assets/screens 폴더 PNG야.");

  x.close(*window);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(log);
}

}  // namespace
}  // namespace tarvik::runner::program_store_screenshots_road_test
