#include "runner/host_window.hpp"

#include "engine/embedding/method_channel.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/window/view_controller.hpp"
#include "platform/async/event_loop.hpp"

#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>


#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace tarvik::runner {
namespace {

using namespace std::chrono_literals;

struct Environment : ::testing::Environment {
  void SetUp() override {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new Environment);

/// Runs the loop until `done` holds or two seconds pass.
template <class F>
bool pollUntil(platform::EventLoop& loop, F done) {
  const auto end = std::chrono::steady_clock::now() + 2s;
  while (!done() && std::chrono::steady_clock::now() < end) loop.poll();
  return done();
}

/// The SDL window of the one host window open.
SDL_Window* openSdlWindow() {
  SDL_Window* found = nullptr;
  for (Uint32 id = 1; id < 1024; ++id) {
    if (SDL_Window* w = SDL_GetWindowFromID(id)) found = w;
  }
  return found;
}

engine::EngineProject paintingProject(bool& started) {
  return {.entryPoint = [&started](engine::Engine& e) {
    started = true;
    e.view()->setRoot(engine::ColoredBox({.color = engine::Color(0xFF204060)}));
  }};
}

TEST(HostWindow, ShowsItselfOnlyOnceTheFirstFrameIsDrawnAtItsLogicalSize) {
  platform::EventLoop loop;
  bool started = false;
  HostWindow window(loop, paintingProject(started), {});
  ASSERT_TRUE(window.create("Tarvik", {.devicePixelRatio = 1.5}));
  EXPECT_TRUE(started);
  engine::WindowHost& view = window.viewController()->view();
  EXPECT_FALSE(view.visible());
  EXPECT_EQ(view.frameCount(), 0);
  EXPECT_EQ(view.size(), (engine::Size{1280, 800}));
  ASSERT_TRUE(pollUntil(loop, [&] { return view.visible(); }));
  EXPECT_EQ(view.frameCount(), 1) << "shown right after the first frame";
  const engine::Image frame = view.snapshot();
  EXPECT_EQ(frame.width(), 1920);
  EXPECT_EQ(frame.height(), 1200);
  EXPECT_EQ(frame.pixel(1900, 1190), 0xFF204060u);
}

TEST(HostWindow, TheMinimumSizeIs1024By640LogicalAtEveryScale) {
  platform::EventLoop loop;
  bool started = false;
  HostWindow window(loop, paintingProject(started), {});
  ASSERT_TRUE(window.create("Tarvik", {.devicePixelRatio = 1.0}));
  SDL_Window* sdl = openSdlWindow();
  ASSERT_NE(sdl, nullptr);
  for (const double scale : {1.0, 1.5, 1.25}) {
    window.viewController()->view().setDevicePixelRatio(scale);
    int w = 0, h = 0;
    SDL_GetWindowMinimumSize(sdl, &w, &h);
    EXPECT_EQ(w, int(1024 * scale)) << scale;
    EXPECT_EQ(h, int(640 * scale)) << scale;
    SDL_SetWindowSize(sdl, 800, 500);
    SDL_GetWindowSize(sdl, &w, &h);
    EXPECT_EQ(w, int(1024 * scale)) << "not smaller than the minimum at " << scale;
    EXPECT_EQ(h, int(640 * scale)) << scale;
  }
}

TEST(HostWindow, AnApplicationThatCannotStartFailsTheWindow) {
  platform::EventLoop loop;
  HostWindow window(loop, {.applicationModulePath = "/nonexistent/libtarvik_app.so"}, {});
  EXPECT_FALSE(window.create("Tarvik", {.devicePixelRatio = 1.0}));
  EXPECT_EQ(window.viewController(), nullptr);
}

TEST(HostWindow, ScreenProtectCannotBeEnabledAndOtherMethodsAreNotImplemented) {
  platform::EventLoop loop;
  bool started = false;
  HostWindow window(loop, paintingProject(started), {});
  ASSERT_TRUE(window.create("Tarvik", {.devicePixelRatio = 1.0}));
  engine::MethodChannel app(window.viewController()->engine().appMessenger(), "com.tarvik.tarvik/screen_protect");
  const std::vector<std::pair<std::string, engine::MethodReply>> cases = {
      {"enable", engine::MethodError{.code = "unsupported",
                                      .message = "This desktop cannot keep a window out of screen captures.",
                                      .details = {}}},
      {"disable", engine::MethodSuccess{}},
      {"Enable", engine::MethodNotImplemented{}},
      {"protect", engine::MethodNotImplemented{}},
  };
  for (const auto& [method, want] : cases) {
    std::optional<engine::MethodReply> got;
    app.invokeMethod(method, engine::EncodableValue(true), [&](engine::MethodReply r) { got = std::move(r); });
    ASSERT_TRUE(pollUntil(loop, [&] { return got.has_value(); })) << method;
    EXPECT_EQ(*got, want) << method;
  }
}

TEST(HostWindow, TheDesktopColourSchemeReachesTheApplication) {
  platform::EventLoop loop;
  bool started = false;
  HostWindow window(loop, paintingProject(started), {});
  ASSERT_TRUE(window.create("Tarvik", {.devicePixelRatio = 1.0}));
  engine::WindowHost& view = window.viewController()->view();
  EXPECT_EQ(view.media().platformBrightness, engine::Brightness::light) << "light until the desktop says otherwise";
  window.applyColorScheme(engine::Brightness::dark, true);
  EXPECT_EQ(view.media().platformBrightness, engine::Brightness::dark);
  EXPECT_TRUE(view.media().highContrast);
}

TEST(HostWindow, ClosingTearsTheEngineDownAndEndsTheLoop) {
  platform::EventLoop loop;
  bool started = false;
  HostWindow window(loop, paintingProject(started), {});
  ASSERT_TRUE(window.create("Tarvik", {.devicePixelRatio = 1.0}));
  window.setQuitWhenClosed(true);
  window.viewController()->view().close();
  loop.run();
  EXPECT_EQ(window.viewController(), nullptr);
}

TEST(HostWindow, AFontInstalledWhileRunningIsReadWhenTheWindowRegainsFocus) {
  namespace fs = std::filesystem;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (!dataHome || fs::path(dataHome).string().rfind("/tmp/", 0) != 0) GTEST_SKIP() << "needs the tests' scratch home";
  const fs::path fonts = fs::path(dataHome) / "fonts";
  fs::create_directories(fonts);
  platform::EventLoop loop;
  bool started = false;
  HostWindow window(loop, paintingProject(started), {});
  ASSERT_TRUE(window.create("Tarvik", {.devicePixelRatio = 1.0}));
  engine::WindowHost& view = window.viewController()->view();
  ASSERT_TRUE(pollUntil(loop, [&] { return view.visible(); }));

  auto focus = [&] {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    e.window.windowID = SDL_GetWindowID(openSdlWindow());
    view.handleEvent(e);
  };
  FcConfig* before = FcConfigGetCurrent();
  focus();
  EXPECT_EQ(FcConfigGetCurrent(), before) << "nothing changed: nothing is read again";
  for (int i = 0; i < 50; ++i) loop.poll();
  const int framesBefore = view.frameCount();

  // Fontconfig compares times in whole seconds: install the font a second after its last look.
  std::this_thread::sleep_for(1100ms);
  const fs::path copy = fonts / "TarvikFocusTest.ttf";
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", copy, fs::copy_options::overwrite_existing);
  const FcFontSet* bundledBefore = FcConfigGetFonts(before, FcSetApplication);
  const int bundled = bundledBefore ? bundledBefore->nfont : 0;

  focus();
  FcConfig* after = FcConfigGetCurrent();
  bool found = false;
  if (const FcFontSet* system = FcConfigGetFonts(after, FcSetSystem)) {
    for (int i = 0; i < system->nfont && !found; ++i) {
      FcChar8* file = nullptr;
      found = FcPatternGetString(system->fonts[i], FC_FILE, 0, &file) == FcResultMatch && copy == fs::path(reinterpret_cast<char*>(file));
    }
  }
  EXPECT_TRUE(found) << "the changed font folder was read again";
  const FcFontSet* bundledAfter = FcConfigGetFonts(after, FcSetApplication);
  EXPECT_EQ(bundledAfter ? bundledAfter->nfont : 0, bundled) << "the program's own fonts stay";
  ASSERT_TRUE(pollUntil(loop, [&] { return view.frameCount() > framesBefore; })) << "text is laid out and drawn again";
  fs::remove_all(fonts);
}

}  // namespace
}  // namespace tarvik::runner
