// A context menu opened by a right click that travels the whole road: an SDL event in
// SDL's queue, the window host's drain, the engine's gestures, the popover service and the
// root overlay. Under Xvfb (DISPLAY set) the window is a real X11 window; without a display
// SDL's offscreen driver stands in. TARVIK_WINDOW_SCREENSHOT names a file to keep the shot.
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/menu/context_menu.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/painting/image.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "engine/window/window_host.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace tarvik::kit {
namespace context_menu_window_test {

using namespace std::chrono_literals;

constexpr std::uint32_t kPage = 0xFFD8DCE4;

struct Window {
  Window() {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  }
  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  engine::WindowHost host{loop, {.title = "Tarvik context menu test", .size = {480, 360}, .devicePixelRatio = 1.0,
                                 .clock = &clock}};

  void run(std::chrono::milliseconds d) {
    for (auto left = d; left > 0ms; left -= 16ms) {
      clock.advance(std::min<std::chrono::milliseconds>(left, 16ms));
      loop.poll();
    }
    clock.flush();
  }

  Uint32 windowId() const {
    for (Uint32 i = 1; i < 16; ++i) {
      if (SDL_GetWindowFromID(i)) return i;
    }
    return 0;
  }

  void pushMouse(Uint32 type, int x, int y, Uint8 button = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.windowID = windowId();
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.windowID = windowId();
      e.button.button = button;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = x;
      e.button.y = y;
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
};

TEST(ContextMenuWindow, ARightClickThroughSdlOpensTheMenuAtThePointer) {
  ensureKitFontsRegistered();
  Window w;
  int chosen = 0;
  const ThemeData theme = ThemeData::fromCore(CoreThemePresets::light());
  const std::vector<MenuEntry> items{
      MenuEntry{.label = "잘라내기 Cut", .onSelected = std::make_shared<const std::function<void()>>([&] { ++chosen; })},
      MenuEntry{.label = "복사 Copy", .onSelected = std::make_shared<const std::function<void()>>([&] { ++chosen; })},
      MenuEntry{.label = "", .kind = CoreMenuItemKind::divider},
      MenuEntry{.label = "삭제 Delete", .tone = CoreMenuItemTone::critical,
                .onSelected = std::make_shared<const std::function<void()>>([&] { ++chosen; })},
  };
  w.host.setRoot(KuvoApp(
      {.home = engine::ColoredBox({.color = engine::Color(kPage),
                                   .child = engine::Padding(
                                       {.padding = engine::EdgeInsets::all(40),
                                        .child = ContextMenu({.child = engine::Center({.child = engine::Text("오른쪽 클릭 Right-click")}),
                                                              .items = items})})}),
       .theme = theme,
       .themeMode = CoreThemeMode::light}));
  w.run(32ms);

  w.pushMouse(SDL_MOUSEMOTION, 120, 90);
  w.pushMouse(SDL_MOUSEBUTTONDOWN, 120, 90, SDL_BUTTON_RIGHT);
  w.pushMouse(SDL_MOUSEBUTTONUP, 120, 90, SDL_BUTTON_RIGHT);
  w.host.pumpEvents();
  w.run(300ms);

  // The panel's top-left corner is at the pointer: its fill starts there, the page (under
  // at most a faint shadow) lies just left of and above it.
  const engine::Image shot = w.host.snapshot();
  const std::uint32_t page = kPage;
  const auto nearPage = [&](int x, int y) {
    const std::uint32_t p = shot.pixel(x, y);
    for (int shift : {0, 8, 16}) {
      if (std::abs(int((p >> shift) & 0xFF) - int((page >> shift) & 0xFF)) > 8) return false;
    }
    return true;
  };
  EXPECT_TRUE(nearPage(114, 100));
  EXPECT_TRUE(nearPage(130, 84));
  EXPECT_FALSE(nearPage(126, 96));
  EXPECT_FALSE(nearPage(300, 150));

  const auto dir = std::filesystem::temp_directory_path() / ("tarvik-context-menu-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string png = (dir / "context_menu.png").string();
  w.host.writePng(png);
  EXPECT_TRUE(std::filesystem::exists(png));
  if (const char* keep = std::getenv("TARVIK_WINDOW_SCREENSHOT")) {
    std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);
  }
  std::filesystem::remove_all(dir);

  // A left click on the first row chooses it and closes the menu.
  w.pushMouse(SDL_MOUSEMOTION, 150, 110);
  w.pushMouse(SDL_MOUSEBUTTONDOWN, 150, 110, SDL_BUTTON_LEFT);
  w.pushMouse(SDL_MOUSEBUTTONUP, 150, 110, SDL_BUTTON_LEFT);
  w.host.pumpEvents();
  w.run(300ms);
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(w.host.snapshot().pixel(140, 110), page);
}

}  // namespace context_menu_window_test
}  // namespace tarvik::kit
