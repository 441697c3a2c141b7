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
  ASSERT_TRUE(waitFor([&] { return has(objects = read(scratch, {"dump"}), "check box", "코드"); }, 30s))
      << describe(objects);
  auto code = read(scratch, {"press", "check box", "코드"});
  ASSERT_TRUE(code.at(0).value("ok", false)) << Json(code).dump();
  ASSERT_TRUE(waitFor([&] { return has(objects = read(scratch, {"dump"}), "", "README.md"); }, 30s))
      << describe(objects);
  EXPECT_TRUE(has(objects, "", "lib")) << describe(objects);
  EXPECT_FALSE(hasUnder(objects, "에디터 탭", "README.md")) << "a tab before the file was opened";
  auto readme = read(scratch, {"press", "push button", "README.md"});
  ASSERT_TRUE(readme.at(0).value("ok", false)) << Json(readme).dump();
  EXPECT_TRUE(waitFor([&] { return hasUnder(objects = read(scratch, {"dump"}), "에디터 탭", "README.md"); }, 30s))
      << describe(objects);
  x.screenshot(*window, shot("3-workbench"));

  x.close(*window);
  EXPECT_EQ(waitExit(program.pid(), 30s), 0);
}

}  // namespace
}  // namespace tarvik::runner::screen_reader_road
