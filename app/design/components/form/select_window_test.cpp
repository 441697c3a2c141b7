#include "app/design/components/form/select.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/focus/focus_manager.hpp"
#include "engine/painting/image.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "engine/window/window_host.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace tarvik::kit {
namespace select_window_test {

using namespace std::chrono_literals;

/// The elements below `root` whose widget satisfies `match`.
int count(engine::Element& root, const std::function<bool(const engine::Widget&)>& match) {
  int n = match(root.widget()) ? 1 : 0;
  root.visitChildren([&](engine::Element& child) { n += count(child, match); });
  return n;
}

template <class S>
S* findState(engine::Element& root) {
  if (auto* stateful = dynamic_cast<engine::StatefulElement*>(&root)) {
    if (auto* state = dynamic_cast<S*>(&stateful->state())) return state;
  }
  S* found = nullptr;
  root.visitChildren([&](engine::Element& child) {
    if (!found) found = findState<S>(child);
  });
  return found;
}

// A real window (X11 under Xvfb, SDL's offscreen driver without a display): Tab and
// Alt+Down go through SDL's event queue, open the select's panel with the current option
// highlighted, and the frame is saved as a PNG.
TEST(SelectWindow, OpensWithTheKeyboardThroughSdlEvents) {
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ensureKitFontsRegistered();
  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  engine::WindowHost host{loop, {.title = "Select", .size = {360, 300}, .devicePixelRatio = 1.0, .clock = &clock}};
  const auto run = [&](std::chrono::milliseconds d) {
    for (auto left = d; left > 0ms; left -= 16ms) {
      clock.advance(std::min<std::chrono::milliseconds>(left, 16ms));
      host.pumpEvents();
      loop.poll();
    }
    clock.flush();
  };

  std::vector<std::string> reported;
  const ThemeData theme = ThemeData::fromCore(CoreThemePresets::light());
  host.setRoot(engine::DefaultShortcutsAndActions({.child = KuvoApp(
      {.home = engine::Align(
           {.alignment = engine::Alignment::topLeft(),
            .child = engine::Padding(
                {.padding = engine::EdgeInsets::all(20),
                 .child = engine::SizedBox(
                     {.width = 220,
                      .child = Select<std::string>({.items = {{.value = "bash", .label = "bash"},
                                                              {.value = "zsh", .label = "zsh"},
                                                              {.value = "fish", .label = "fish"}},
                                                    .value = "zsh",
                                                    .label = "Terminal shell",
                                                    .onChanged = [&](const std::string& v) { reported.push_back(v); }})})})}),
       .theme = theme,
       .themeMode = CoreThemeMode::light})}));
  run(100ms);
  EXPECT_EQ(host.videoDriver(), std::getenv("DISPLAY") ? "x11" : "offscreen");

  const Uint32 window = [] {
    for (Uint32 i = 1; i < 16; ++i)
      if (SDL_GetWindowFromID(i)) return i;
    return Uint32{0};
  }();
  ASSERT_NE(window, 0u);
  const auto press = [&](SDL_Keycode sym, SDL_Scancode code, Uint16 mod) {
    for (const Uint32 type : {Uint32{SDL_KEYDOWN}, Uint32{SDL_KEYUP}}) {
      SDL_Event e{};
      e.type = type;
      e.key.windowID = window;
      e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.sym = sym;
      e.key.keysym.scancode = code;
      e.key.keysym.mod = mod;
      ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    run(32ms);
  };
  press(SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE);
  press(SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_LALT);
  run(400ms);

  engine::Element& root = *host.binding().rootElement();
  auto* state = findState<SelectState<std::string>>(root);
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->controller().isOpen());
  EXPECT_EQ(state->highlightedIndex(), 1) << "the panel opens on the current option";
  EXPECT_TRUE(reported.empty());
  const auto isText = [](const char* text) {
    return [text](const engine::Widget& w) {
      const auto* t = dynamic_cast<const engine::Text*>(&w);
      return t && t->props.text == text;
    };
  };
  EXPECT_EQ(count(root, isText("bash")), 1) << "the panel lists the options";
  EXPECT_EQ(count(root, isText("fish")), 1);

  // The panel lies below the trigger: its rows are drawn there, on the panel's fill, not on
  // the page's.
  const engine::Image frame = host.snapshot();
  EXPECT_EQ(frame.width(), 360);
  const auto dir = std::filesystem::temp_directory_path() / ("tarvik-select-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string png = (dir / "select_open.png").string();
  host.writePng(png);
  EXPECT_GT(std::filesystem::file_size(png), 0u);
  if (const char* keep = std::getenv("TARVIK_WINDOW_SCREENSHOT")) {
    std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);
  }
  std::filesystem::remove_all(dir);

  // Enter through SDL chooses the highlighted option after a move.
  press(SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE);
  press(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE);
  run(300ms);
  EXPECT_EQ(reported, std::vector<std::string>{"fish"});
  EXPECT_FALSE(state->controller().isOpen());
}

}  // namespace select_window_test
}  // namespace tarvik::kit
