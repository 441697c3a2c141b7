// The saved-screens gallery in a real SDL window on a private Xvfb display, over a folder of
// captures: xdotool clicks a tile, turns the wheel over the viewer's picture and the viewer
// zooms; a screenshot of the open viewer is written. Skipped where Xvfb or xdotool is
// missing. TARVIK_WINDOW_SCREENSHOT names a file to keep the screenshot.
#include "app/projects/views/project_screen_gallery.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/projects/views/zoom_pan_view.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/headless/private_display.hpp"
#include "engine/headless/xdotool_run.hpp"
#include "engine/painting/image.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "engine/window/testing/run_window_until.hpp"
#include "engine/window/window_host.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tarvik::screen_gallery_window_test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string bandsPng(int width, int height, std::uint32_t top, std::uint32_t bottom) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels[static_cast<std::size_t>(y * width + x)] = y < height / 2 ? top : bottom;
  }
  const auto bytes = engine::Image::fromPixels(width, height, pixels.data(), width * 4).encodePng();
  return std::string(bytes.begin(), bytes.end());
}

/// The first state of type `S` under `root`.
template <class S>
S* findState(engine::Element* root) {
  S* found = nullptr;
  std::function<void(engine::Element&)> visit = [&](engine::Element& e) {
    if (found) return;
    if (auto* stateful = dynamic_cast<engine::StatefulElement*>(&e)) found = dynamic_cast<S*>(&stateful->state());
    if (!found) e.visitChildren(visit);
  };
  if (root) visit(*root);
  return found;
}

TEST(ProjectScreenGalleryWindow, AClickedTileOpensTheViewerWhichTheWheelZooms) {
  const std::string xdotool = engine::findExecutableOnPath("xdotool");
  if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
  const engine::PrivateDisplay& display = engine::PrivateDisplay::shared();
  if (!display.ready()) GTEST_SKIP() << display.problem();
  const engine::PrivateDisplay::Use onDisplay(display);
  views::registerTarvikIcons();

  const fs::path app = fs::temp_directory_path() / ("tarvik-gallery-window-" + std::to_string(::getpid()));
  fs::remove_all(app);
  fs::create_directories(app / "store-assets" / "screens");
  const auto capture = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(app / "store-assets" / "screens" / name, std::ios::binary) << bytes;
  };
  capture("01_phone_login.png", bandsPng(360, 780, 0xFF3B82F6u, 0xFFF59E0Bu));
  capture("02_tablet_catalog.png", bandsPng(600, 800, 0xFF10B981u, 0xFF064E3Bu));
  capture("03_landscape_checkout.png", bandsPng(780, 360, 0xFFEC4899u, 0xFF4C1D95u));

  {
    platform::EventLoop loop;
    platform::FakeClock frameClock{loop.context()};
    auto host = std::make_unique<engine::WindowHost>(
        loop, engine::WindowHost::Options{.title = "Tarvik saved screens", .size = {1000, 760}, .devicePixelRatio = 1.0,
                                          .clock = &frameClock});
    ASSERT_EQ(host->videoDriver(), "x11");
    bool focused = false;
    host->onFocusGained = [&] { focused = true; };
    host->setRoot(engine::DefaultShortcutsAndActions({.child = kit::KuvoApp(
        {.home = engine::ColoredBox(
             {.color = kit::CoreColorToToolkit::toValue(views::TarvikTheme::dark().colorScheme().surface()),
              .child = engine::Padding({.padding = engine::EdgeInsets::all(24),
                                        .child = ProjectScreenGallery({.directory = app})})}),
         .theme = views::TarvikTheme::dark(),
         .darkTheme = views::TarvikTheme::dark(),
         .themeMode = CoreThemeMode::dark})}));
    const engine::WindowUnderTest window{host.get(), loop, frameClock, xdotool, 60s};
    const std::string id = std::to_string(host->nativeWindowId());
    ASSERT_TRUE(window.drive({"windowfocus", id}, [&] { return focused; }));

    auto* gallery = findState<ProjectScreenGalleryState>(host->binding().rootElement());
    ASSERT_NE(gallery, nullptr);
    ASSERT_TRUE(window.runUntil([&] { return !gallery->loading(); }));
    ASSERT_EQ(gallery->captures().size(), 3u);

    ZoomPanViewState* zoom = nullptr;
    ASSERT_TRUE(window.click("project.screen.01_phone_login.png", [&] {
      return (zoom = findState<ZoomPanViewState>(host->binding().rootElement())) != nullptr &&
             window.centreOf("project.screen.viewer").has_value();
    }));
    ASSERT_TRUE(window.runUntil([&] { return zoom->geometry().viewport().height > 0; }));
    EXPECT_DOUBLE_EQ(zoom->geometry().viewport().height, 456) << "60 % of the window's 760";

    // Two wheel notches away from the user over the picture zoom in.
    const auto picture = *window.centreOf("project.screen.viewer");
    ASSERT_TRUE(window.drive({"mousemove", "--window", id, std::to_string(int(picture.dx)), std::to_string(int(picture.dy) - 40),
                              "click", "4", "click", "4"},
                             [&] { return zoom->geometry().scale() > 1.5; }));
    EXPECT_LE(zoom->geometry().scale(), 8);

    for (int frame = 0; frame < 30; ++frame) window.runUntil([] { return true; });
    const fs::path png = app / "screen_gallery_viewer_window.png";
    host->writePng(png.string());
    EXPECT_TRUE(fs::exists(png));
    if (const char* keep = std::getenv("TARVIK_WINDOW_SCREENSHOT")) {
      fs::copy_file(png, keep, fs::copy_options::overwrite_existing);
    }

    ASSERT_TRUE(window.click("project.screen.close", [&] { return !window.centreOf("project.screen.viewer"); }));
    EXPECT_EQ(gallery->reloads(), 0);
    host.reset();
    loop.run();
  }
  fs::remove_all(app);
}

}  // namespace tarvik::screen_gallery_window_test
