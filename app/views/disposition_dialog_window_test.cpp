// The project-switch dialog in a real SDL window on a private Xvfb display, above the
// product's toast layer: keys travel from SDL's queue through the window host and the
// focus tree. TARVIK_WINDOW_SCREENSHOT names a file to keep the screenshot.
#include "app/views/disposition_dialog.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/design/components/overlay/toast_layer.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"
#include "app/views/tarvik_toast.hpp"
#include "engine/focus/focus_manager.hpp"
#include "engine/headless/private_display.hpp"
#include "engine/overlays/navigator.hpp"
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
#include <string>
#include <vector>

namespace tarvik::views::disposition_window_test {

using namespace std::chrono_literals;

void pushKey(SDL_Keycode key, SDL_Scancode scancode) {
  for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = 0;
    for (Uint32 id = 1; id < 16 && e.key.windowID == 0; ++id) {
      if (SDL_GetWindowFromID(id)) e.key.windowID = id;
    }
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = scancode;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
}

TEST(DispositionDialogWindow, TabAndEscapeReachTheProjectSwitchDialogAboveToasts) {
  const engine::PrivateDisplay& display = engine::PrivateDisplay::shared();
  if (!display.ready()) GTEST_SKIP() << display.problem();
  const engine::PrivateDisplay::Use onDisplay(display);
  registerTarvikIcons();

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  engine::WindowHost host{loop, {.title = "Tarvik disposition dialog", .size = {900, 640}, .devicePixelRatio = 1.0,
                                 .clock = &clock}};
  ASSERT_EQ(host.videoDriver(), "x11");
  const auto run = [&](std::chrono::milliseconds d) {
    for (auto left = d; left > 0ms; left -= 16ms) {
      clock.advance(std::min<std::chrono::milliseconds>(left, 16ms));
      loop.poll();
    }
    clock.flush();
  };

  engine::BuildContext* page = nullptr;
  engine::WidgetList lines;
  for (int i = 0; i < 14; ++i) lines.push_back(engine::Text("final shop = ShopApp(); // 쇼핑몰 앱 " + std::to_string(i)));
  // The application root's default keys (Tab moves the focus) sit above the kit's app.
  host.setRoot(engine::DefaultShortcutsAndActions({.child = kit::KuvoApp(
      {.home = engine::Builder({.builder = [&](engine::BuildContext& c) -> engine::WidgetRef {
         page = &c;
         return engine::ColoredBox(
             {.color = kit::CoreColorToToolkit::toValue(TarvikTheme::dark().colorScheme().surface()),
              .child = engine::Padding({.padding = engine::EdgeInsets::all(24),
                                        .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                                 .spacing = 6,
                                                                 .children = lines})})});
       }}),
       .builder = [](engine::BuildContext& c, const engine::WidgetRef& child) { return TarvikToastLayer::appBuilder(c, child); },
       .theme = TarvikTheme::dark(),
       .darkTheme = TarvikTheme::dark(),
       .themeMode = CoreThemeMode::dark})}));
  run(32ms);
  ASSERT_NE(page, nullptr);

  const auto toast = kit::showToast(
      [](engine::BuildContext&, kit::ToastOverlay&) -> engine::WidgetRef {
        return TarvikToast({.title = "빌드가 끝났어요", .message = "web 프로젝트를 열 준비가 됐어요", .tone = TarvikAlertTone::success});
      },
      *page);
  run(600ms);

  std::vector<TarvikDispositionChoice> choices;
  const TarvikBatchDisposition request{.dirtyNames = {"lib/main.dart", "lib/cart/cart_page.dart"},
                                       .runningSessions = {{"flutter run -d web-server"}},
                                       .purpose = TarvikClosePurpose::switchWorkspace,
                                       .projectName = "쇼핑몰 앱",
                                       .targetProjectName = "web"};
  const auto route = kit::showDialog(
      [&](engine::BuildContext&) -> engine::WidgetRef {
        return TarvikDirtyDispositionDialog(
            {.request = request, .onChoice = [&](TarvikDispositionChoice c) { choices.push_back(c); }});
      },
      *page, {.barrierDismissible = false});
  run(400ms);

  engine::FocusManager& focus = host.binding().focusManager();
  ASSERT_NE(focus.primaryFocus(), nullptr);
  EXPECT_EQ(focus.primaryFocus()->debugLabel(), "tarvik.disposition.cancel") << "the fresh dialog focuses 취소";

  pushKey(SDLK_TAB, SDL_SCANCODE_TAB);
  host.pumpEvents();
  run(200ms);
  ASSERT_NE(focus.primaryFocus(), nullptr);
  EXPECT_NE(focus.primaryFocus()->debugLabel(), "tarvik.disposition.cancel") << "Tab moves on to the next button";
  EXPECT_TRUE(choices.empty());

  const auto dir = std::filesystem::temp_directory_path() / ("tarvik-disposition-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string png = (dir / "disposition_window.png").string();
  host.writePng(png);
  EXPECT_TRUE(std::filesystem::exists(png));
  if (const char* keep = std::getenv("TARVIK_WINDOW_SCREENSHOT")) {
    std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);
  }
  std::filesystem::remove_all(dir);

  // Escape on any button of the dialog cancels; the dialog leaves closing to its host.
  pushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  host.pumpEvents();
  run(100ms);
  EXPECT_EQ(choices, std::vector{TarvikDispositionChoice::cancel});
  EXPECT_TRUE(route->isActive()) << "the route stays until the host closes it";
  route->navigator()->pop();
  run(400ms);
  EXPECT_FALSE(route->isActive());
}

}  // namespace tarvik::views::disposition_window_test
