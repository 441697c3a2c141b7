// The program as a screen reader sees it: the desktop's accessibility service on the test's
// own session bus, the program under a private X server, and a reader that uses the
// service's own client library to find, read and use the window.

#include "platform/atspi/atspi_test_support.hpp"
#include "runner/program_customer_support.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tarvik::runner::screen_reader_road {
namespace {

using namespace program_testing;
using Json = nlohmann::json;

const fs::path kReader = fs::path(TARVIK_RUNNER_SOURCE_DIR) / "testdata" / "atspi_reader.py";

fs::path shot(const std::string& step) { return screenshotPath("tarvik-screen-reader-" + step + ".png"); }

/// Runs the reader with `arguments`; its output, one JSON object a line.
std::vector<Json> read(const Scratch& scratch, const std::vector<std::string>& arguments) {
  const fs::path out = scratch.dir / "reader.out";
  fs::remove(out);
  std::vector<std::string> argv{"/usr/bin/python3", kReader.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const pid_t pid = spawn(argv, {}, out);
  const auto exit = waitExit(pid, 60s);
  std::vector<Json> lines;
  if (exit != 0) lines.push_back(Json{{"exit", exit ? *exit : -1}});
  std::istringstream text(readText(out));
  for (std::string line; std::getline(text, line);) {
    const Json j = Json::parse(line, nullptr, false);
    // Anything else (a failure of the reader itself) is kept as it was written.
    lines.push_back(j.is_discarded() ? Json{{"output", line}} : j);
  }
  return lines;
}

/// An object named `name` of `role` (any role when empty) is among `objects`.
bool has(const std::vector<Json>& objects, const std::string& role, const std::string& name) {
  return std::any_of(objects.begin(), objects.end(), [&](const Json& o) {
    return (role.empty() || o.value("role", "") == role) && o.value("name", "") == name;
  });
}

/// An object named `name` below the one named `container`.
bool hasUnder(const std::vector<Json>& objects, const std::string& container, const std::string& name) {
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (objects[i].value("name", "") != container) continue;
    const int depth = objects[i].value("depth", 0);
    for (std::size_t j = i + 1; j < objects.size() && objects[j].value("depth", 0) > depth; ++j)
      if (objects[j].value("name", "") == name) return true;
  }
  return false;
}

std::string describe(const std::vector<Json>& objects) {
  std::string out;
  for (const auto& o : objects) {
    out += std::string(std::size_t(o.value("depth", 0)) * 2, ' ') + o.value("role", "?") + " '" +
           (o.contains("name") && o["name"].is_string() ? o["name"].get<std::string>() : "") + "'\n";
  }
  return out;
}

/// The desktop's screen reader itself (Orca) on the road's bus and display, speaking through
/// speech-dispatcher into a file: a module of the dispatcher's generic kind writes each
/// utterance as a line, which is what the test hears. Orca's own record (its debug output,
/// with every event it heard) is kept beside the screenshots for reading a failure.
class Orca {
 public:
  Orca(const Scratch& scratch, const std::string& display) : dir_(scratch.dir / "orca") {
    const fs::path config = dir_ / "config";
    fs::create_directories(config / "speech-dispatcher" / "modules");
    fs::create_directories(dir_ / "runtime");
    fs::permissions(dir_ / "runtime", fs::perms::owner_all);
    std::ofstream(config / "speech-dispatcher" / "speechd.conf")
        << "AddModule \"file\" \"sd_generic\" \"file.conf\"\n"
           "DefaultModule file\n"
           "LanguageDefaultModule \"en\" \"file\"\n"
           "LanguageDefaultModule \"ko\" \"file\"\n"
           // Nothing is played: the module only writes.
           "AudioOutputMethod \"alsa\"\n"
           "AudioALSADevice \"null\"\n"
           "Timeout 2\n";
    std::ofstream(config / "speech-dispatcher" / "modules" / "file.conf")
        << "GenericExecuteSynth \"echo \\'$DATA\\' >> " << spokenPath().string() << "\"\n"
           "AddVoice \"en\" \"MALE1\" \"en\"\n"
           "AddVoice \"ko\" \"MALE1\" \"ko\"\n"
           "GenericLanguage \"en\" \"en\" \"utf-8\"\n"
           "GenericLanguage \"ko\" \"ko\" \"utf-8\"\n";
    env_ = {{"DISPLAY", display},
            {"HOME", (dir_ / "home").string()},
            {"XDG_CONFIG_HOME", config.string()},
            {"XDG_DATA_HOME", (dir_ / "data").string()},
            {"XDG_CACHE_HOME", (dir_ / "cache").string()},
            {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
            {"GSETTINGS_BACKEND", "memory"},
            {"SDL_VIDEODRIVER", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt}};
  }

  /// Orca's own record and what it spoke stay beside the screenshots, to read what it
  /// heard and said.
  ~Orca() {
    std::error_code ignored;
    fs::copy_file(debugPath(), screenshotPath("tarvik-screen-reader-orca.txt"), fs::copy_options::overwrite_existing, ignored);
    fs::copy_file(spokenPath(), screenshotPath("tarvik-screen-reader-spoken.txt"), fs::copy_options::overwrite_existing,
                  ignored);
  }

  /// Starts Orca and waits until it said that it is on.
  ::testing::AssertionResult start() {
    guard_.pid = spawn({"/usr/bin/orca", "--replace", "--debug-file=" + debugPath().string()}, env_, dir_ / "orca.log");
    if (guard_.pid <= 0) return ::testing::AssertionFailure() << "orca did not start";
    if (!waitFor([&] { return spoken().find("Screen reader on.") != std::string::npos; }, 60s))
      return ::testing::AssertionFailure() << "orca never spoke: " << readText(dir_ / "orca.log");
    return ::testing::AssertionSuccess();
  }

  /// What reached the speech module, one utterance a line. (Orca's own record of it, its
  /// debug output, is written in blocks and may lag far behind.)
  std::string spoken() const { return readText(spokenPath()); }
  /// A place in what was spoken, to hear what comes after it.
  std::size_t mark() const { return spoken().size(); }
  /// What was spoken after `mark`.
  std::string saidSince(std::size_t mark) const {
    const std::string all = spoken();
    return mark < all.size() ? all.substr(mark) : std::string();
  }
  /// Waits until Orca said exactly `text` (a key echoed, a line read) after `mark`.
  bool hearsLine(std::size_t mark, const std::string& text, std::chrono::milliseconds limit = 10s) const {
    return waitFor(
        [&] {
          std::istringstream lines(saidSince(mark));
          for (std::string line; std::getline(lines, line);) {
            while (!line.empty() && (line.back() == ' ' || line.back() == '.')) line.pop_back();
            if (line == text) return true;
          }
          return false;
        },
        limit);
  }
  /// Waits until Orca said `text` after `mark`.
  bool hears(std::size_t mark, const std::string& text, std::chrono::milliseconds limit = 10s) const {
    return waitFor([&] { return saidSince(mark).find(text) != std::string::npos; }, limit);
  }

 private:
  fs::path debugPath() const { return dir_ / "debug.txt"; }
  fs::path spokenPath() const { return dir_ / "spoken.txt"; }

  fs::path dir_;
  std::map<std::string, std::optional<std::string>> env_;
  ChildGuard guard_{-1};
};

class ProgramScreenReaderRoad : public CloudRoadTest {
 protected:
  /// The road's own session bus (with a keyring for the sign-in) and the accessibility
  /// service on it, a screen reader on before the program starts.
  ::testing::AssertionResult startDesktop() {
    desktop.emplace(scratch, env);
    if (!desktop->ready()) return ::testing::AssertionFailure() << "no session bus: " << readText(scratch.dir / "bus.log");
    service.emplace();
    service->setScreenReaderEnabled(true);
    return ::testing::AssertionSuccess();
  }

  std::optional<PrivateDesktopBus> desktop;
  std::optional<platform::atspi_testing::AccessibilityService> service;
};

TEST_F(ProgramScreenReaderRoad, AReaderSignsInFromTheLoginCardAndReadsTheWorkbench) {
  ASSERT_TRUE(startCloud({"--create-admin", "admin@tarvik.test"}));
  ASSERT_TRUE(startDesktop());
  const fs::path folder = scratch.dir / "cafe-app";
  fs::create_directories(folder / "lib");
  std::ofstream(folder / "README.md") << "# cafe\n";
  std::ofstream(folder / "lib" / "main.dart") << "void main() {}\n";
  ASSERT_EQ(waitExit(spawn({"git", "init", "-q", folder.string()}, {{"HOME", (scratch.dir / "home").string()}}), 20s), 0);
  ASSERT_TRUE(startAtTheLoginScreen(x, program, env, log, {folder.string()}));
  const auto& window = program.window;
  x.screenshot(*window, shot("1-login"));

  // The login card's e-mail field, by its role and name.
  std::vector<Json> objects;
  ASSERT_TRUE(waitFor([&] { return has(objects = read(scratch, {"dump"}), "entry", "이메일"); }, 30s))
      << describe(objects);
  EXPECT_TRUE(has(objects, "frame", "Tarvik")) << describe(objects);

  // A focus change is heard as an event, while the reader listens.
  const fs::path heard = scratch.dir / "heard.txt";
  const pid_t listener = spawn({"/usr/bin/python3", kReader.string(), "listen", "60", "object:state-changed:focused"},
                               {}, heard);
  ChildGuard listening{listener};
  ASSERT_TRUE(waitFor([&] { return readText(heard).find("\"ready\"") != std::string::npos; }, 30s)) << readText(heard);
  auto focus = read(scratch, {"focus", "entry", "이메일"});
  ASSERT_FALSE(focus.empty());
  EXPECT_TRUE(focus[0].value("ok", false)) << focus[0].dump();
  EXPECT_TRUE(waitFor(
      [&] {
        const std::string text = readText(heard);
        return text.find("object:state-changed:focused") != std::string::npos && text.find("이메일") != std::string::npos;
      },
      20s))
      << readText(heard);

  // Typed into through EditableText: the field shows the text.
  auto typed = read(scratch, {"type", "entry", "이메일", "admin@tarvik.test"});
  ASSERT_FALSE(typed.empty());
  EXPECT_TRUE(typed[0].value("ok", false)) << typed[0].dump();
  std::vector<Json> text;
  EXPECT_TRUE(waitFor(
      [&] {
        text = read(scratch, {"text", "entry", "이메일"});
        return !text.empty() && text[0].value("text", "") == "admin@tarvik.test";
      },
      20s))
      << (text.empty() ? std::string("no answer") : text[0].dump());
  x.screenshot(*window, shot("2-typed"));

  // "GitHub로 계속" pressed through Action starts the browser sign-in.
  auto pressed = read(scratch, {"press", "push button", "GitHub로 계속"});
  ASSERT_FALSE(pressed.empty());
  ASSERT_TRUE(pressed[0].value("ok", false)) << Json(pressed).dump() << "\n" << describe(read(scratch, {"dump"}));
  ASSERT_TRUE(waitFor([&] { return fs::exists(opened) && !readText(opened).empty(); }, 20s)) << "no address opened";
  std::string address = readText(opened);
  while (!address.empty() && address.back() == '\n') address.pop_back();
  address = address.substr(address.rfind('\n') + 1);
  ASSERT_TRUE(signInWithBrowser(address, "admin@tarvik.test", scratch.dir));
  ASSERT_TRUE(waitForLight(x, *window, 1210, 23, 40, 60s)) << "no main window";
  std::this_thread::sleep_for(1s);

  // The code view's explorer lists the folder's rows; README.md opened from there gets an
  // editor tab.
  // The view switch's "코드" shows the code view.
  ASSERT_TRUE(waitFor([&] { return has(objects = read(scratch, {"dump"}), "radio button", "코드"); }, 30s))
      << describe(objects);
  auto code = read(scratch, {"press", "radio button", "코드"});
  ASSERT_TRUE(code.at(0).value("ok", false)) << Json(code).dump();
  ASSERT_TRUE(waitFor([&] { return has(objects = read(scratch, {"dump"}), "", "README.md"); }, 30s))
      << describe(objects);
  EXPECT_TRUE(has(objects, "", "lib")) << describe(objects);
  EXPECT_FALSE(hasUnder(objects, "에디터 탭", "README.md")) << "a tab before the file was opened";
  auto readme = read(scratch, {"press", "tree item", "README.md"});
  ASSERT_TRUE(readme.at(0).value("ok", false)) << Json(readme).dump();
  EXPECT_TRUE(waitFor([&] { return hasUnder(objects = read(scratch, {"dump"}), "에디터 탭", "README.md"); }, 30s))
      << describe(objects);
  x.screenshot(*window, shot("3-workbench"));

  x.close(*window);
  EXPECT_EQ(waitExit(program.pid(), 30s), 0);
}

TEST_F(ProgramScreenReaderRoad, OrcaSpeaksTheKeysTheExplorerAndTheEditorOfOurWindowOnly) {
  ASSERT_TRUE(startCloud({"--create-admin", "admin@tarvik.test"}));
  ASSERT_TRUE(startDesktop());
  Orca orca(scratch, x.name);
  ASSERT_TRUE(orca.start());
  const fs::path folder = scratch.dir / "cafe-app";
  fs::create_directories(folder / "lib");
  std::ofstream(folder / "README.md") << "# cafe\nfirst line\nsecond line\n";
  std::ofstream(folder / "lib" / "main.dart") << "void main() {}\n";
  ASSERT_EQ(waitExit(spawn({"git", "init", "-q", folder.string()}, {{"HOME", (scratch.dir / "home").string()}}), 20s), 0);
  ASSERT_TRUE(startAtTheLoginScreen(x, program, env, log, {folder.string()}));
  const auto& window = program.window;
  xdotool(x.name, {"windowfocus", std::to_string(*window)});
  std::vector<Json> objects;
  ASSERT_TRUE(waitFor([&] { return has(objects = read(scratch, {"dump"}), "entry", "이메일"); }, 30s))
      << describe(objects);
  // The login card's e-mail field given the keyboard: Orca says its name and role.
  std::size_t mark = orca.mark();
  ASSERT_TRUE(read(scratch, {"focus", "entry", "이메일"}).at(0).value("ok", false));
  ASSERT_TRUE(orca.hears(mark, "이메일 entry")) << orca.saidSince(mark);

  // Typed into and corrected, each key echoed; Orca's own keys (Insert+H, its learn mode)
  // never type into the field.
  mark = orca.mark();
  xdotool(x.name, {"type", "--delay", "150", "admq"});
  xdotool(x.name, {"key", "BackSpace"});
  xdotool(x.name, {"type", "--delay", "150", "in"});
  EXPECT_TRUE(orca.hearsLine(mark, "q")) << orca.saidSince(mark);
  EXPECT_TRUE(orca.hearsLine(mark, "backspace")) << orca.saidSince(mark);
  EXPECT_TRUE(orca.hearsLine(mark, "n")) << orca.saidSince(mark);
  std::vector<Json> text;
  ASSERT_TRUE(waitFor(
      [&] {
        text = read(scratch, {"text", "entry", "이메일"});
        return !text.empty() && text[0].value("text", "") == "admin";
      },
      20s))
      << (text.empty() ? std::string("no answer") : text[0].dump());
  mark = orca.mark();
  xdotool(x.name, {"key", "Insert+h"});
  EXPECT_TRUE(orca.hears(mark, "Entering learn mode")) << orca.saidSince(mark);
  xdotool(x.name, {"key", "Escape"});
  EXPECT_TRUE(orca.hears(mark, "Exiting learn mode")) << orca.saidSince(mark);
  text = read(scratch, {"text", "entry", "이메일"});
  EXPECT_EQ(text.at(0).value("text", ""), "admin") << "Orca's own command typed into the field";

  // Signed in; the code view's explorer walked with the arrow keys: each row's name, level
  // and state.
  ASSERT_TRUE(read(scratch, {"press", "push button", "GitHub로 계속"}).at(0).value("ok", false));
  ASSERT_TRUE(waitFor([&] { return fs::exists(opened) && !readText(opened).empty(); }, 20s)) << "no address opened";
  std::string address = readText(opened);
  while (!address.empty() && address.back() == '\n') address.pop_back();
  address = address.substr(address.rfind('\n') + 1);
  ASSERT_TRUE(signInWithBrowser(address, "admin@tarvik.test", scratch.dir));
  ASSERT_TRUE(waitForLight(x, *window, 1210, 23, 40, 60s)) << "no main window";
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(waitFor([&] { return has(objects = read(scratch, {"dump"}), "radio button", "코드"); }, 30s))
      << describe(objects);
  ASSERT_TRUE(read(scratch, {"press", "radio button", "코드"}).at(0).value("ok", false));
  ASSERT_TRUE(waitFor([&] { return has(objects = read(scratch, {"dump"}), "tree item", "lib"); }, 30s))
      << describe(objects);
  mark = orca.mark();
  ASSERT_TRUE(read(scratch, {"focus", "tree item", "lib"}).at(0).value("ok", false));
  ASSERT_TRUE(orca.hears(mark, "collapsed")) << orca.saidSince(mark);
  EXPECT_TRUE(orca.hears(mark, "tree level 1")) << orca.saidSince(mark);
  mark = orca.mark();
  xdotool(x.name, {"key", "Right"});
  EXPECT_TRUE(orca.hears(mark, "expanded")) << orca.saidSince(mark);
  mark = orca.mark();
  xdotool(x.name, {"key", "Down"});
  ASSERT_TRUE(orca.hears(mark, "main.dart")) << orca.saidSince(mark);
  EXPECT_TRUE(orca.hears(mark, "tree level 2")) << orca.saidSince(mark);
  // Opened from its row, and the next row a level up.
  xdotool(x.name, {"key", "Return"});
  ASSERT_TRUE(waitFor([&] { return hasUnder(objects = read(scratch, {"dump"}), "에디터 탭", "main.dart"); }, 30s))
      << describe(objects);
  mark = orca.mark();
  xdotool(x.name, {"key", "Down"});
  EXPECT_TRUE(orca.hears(mark, "README.md")) << orca.saidSince(mark);
  EXPECT_TRUE(orca.hears(mark, "tree level 1")) << orca.saidSince(mark);
  x.screenshot(*window, shot("orca-1-explorer"));

  // README.md opened; in the editor Down reads the next lines and Right a character.
  xdotool(x.name, {"key", "Return"});
  ASSERT_TRUE(waitFor([&] { return has(objects = read(scratch, {"dump"}), "text", "코드 편집기"); }, 30s))
      << describe(objects);
  mark = orca.mark();
  ASSERT_TRUE(read(scratch, {"focus", "text", "코드 편집기"}).at(0).value("ok", false));
  ASSERT_TRUE(orca.hears(mark, "코드 편집기")) << orca.saidSince(mark);
  xdotool(x.name, {"key", "ctrl+Home"});
  std::this_thread::sleep_for(500ms);
  mark = orca.mark();
  xdotool(x.name, {"key", "Down"});
  EXPECT_TRUE(orca.hearsLine(mark, "first line")) << orca.saidSince(mark);
  mark = orca.mark();
  xdotool(x.name, {"key", "Down"});
  EXPECT_TRUE(orca.hearsLine(mark, "second line")) << orca.saidSince(mark);
  mark = orca.mark();
  xdotool(x.name, {"key", "Right"});
  EXPECT_TRUE(orca.hearsLine(mark, "e")) << orca.saidSince(mark);
  x.screenshot(*window, shot("orca-2-editor"));

  // The other file's tab: a page tab, chosen with Enter.
  mark = orca.mark();
  ASSERT_TRUE(read(scratch, {"focus", "page tab", "main.dart"}).at(0).value("ok", false));
  EXPECT_TRUE(orca.hears(mark, "main.dart page tab")) << orca.saidSince(mark);
  xdotool(x.name, {"key", "Return"});
  const auto selected = [&](const std::string& name) {
    return std::any_of(objects.begin(), objects.end(), [&](const Json& o) {
      return o.value("role", "") == "page tab" && o.value("name", "") == name && o.contains("states") &&
             std::count(o["states"].begin(), o["states"].end(), "selected") > 0;
    });
  };
  EXPECT_TRUE(waitFor([&] { return objects = read(scratch, {"dump"}), selected("main.dart"); }, 20s)) << describe(objects);

  // The palette opened over the window and closed with Escape: the keyboard comes back to
  // the tab, and Orca says so.
  mark = orca.mark();
  xdotool(x.name, {"key", "ctrl+k"});
  EXPECT_TRUE(orca.hears(mark, "앱 또는 세션 검색 entry")) << orca.saidSince(mark);
  mark = orca.mark();
  xdotool(x.name, {"key", "Escape"});
  EXPECT_TRUE(orca.hears(mark, "main.dart page tab")) << orca.saidSince(mark);
  x.screenshot(*window, shot("orca-3-palette-closed"));

  // Nothing was heard from another window (the page browser's own toolbar above all), and
  // the speech reached the dispatcher's module.
  const std::string all = orca.spoken();
  for (const char* foreign : {"Address and search bar", "Translate", "Bookmark", "Chromium"})
    EXPECT_EQ(all.find(foreign), std::string::npos) << foreign << " in:\n" << all;
  
  x.close(*window);
  EXPECT_EQ(waitExit(program.pid(), 30s), 0);
}

}  // namespace
}  // namespace tarvik::runner::screen_reader_road
