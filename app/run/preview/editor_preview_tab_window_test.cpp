// The preview tab in a real SDL window on a private Xvfb display, showing a page that a
// loopback test server serves through a real headless Chromium: xdotool clicks the page's
// button, and the window then shows the page's answer. Skipped where Xvfb, xdotool or
// Chromium is missing. TARVIK_WINDOW_SCREENSHOT names a file to keep the screenshot.
#include "app/run/preview/editor_preview_tab.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "engine/headless/private_display.hpp"
#include "engine/headless/xdotool_run.hpp"
#include "engine/webview/web_view.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "engine/window/testing/run_window_until.hpp"
#include "engine/window/window_host.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/webview/chromium_web_view.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace tarvik {
namespace preview_tab_window_test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kTabWindowPatience = 60s;

/// One page over HTTP on a loopback port of its own, answered from a thread of the test.
class PreviewTestServer {
 public:
  PreviewTestServer() : acceptor_(context_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this] {
      while (!stopping_) {
        boost::system::error_code error;
        boost::asio::ip::tcp::socket socket(context_);
        acceptor_.accept(socket, error);
        if (error || stopping_) break;
        boost::asio::streambuf request;
        boost::asio::read_until(socket, request, "\r\n\r\n", error);
        const std::string page =
            "<!doctype html><meta charset=\"utf-8\"><body style=\"margin:0;background:#fff\">"
            "<button id=\"b\" style=\"position:fixed;inset:0;width:100%;height:100%;font-size:40px;"
            "background:#2f6fde;color:#fff;border:0\" onclick=\"this.textContent='눌렀어요';"
            "this.style.background='#1f9d55'\">눌러 보세요</button>"
            // A corner that never stops changing keeps the screencast sending frames.
            "<style>@keyframes t{from{opacity:1}to{opacity:.2}}</style><div style=\"position:fixed;left:0;top:0;"
            "width:3px;height:3px;background:#000;animation:t .3s infinite alternate\"></div></body>";
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                  std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
        boost::asio::write(socket, boost::asio::buffer(reply), error);
      }
    });
  }
  ~PreviewTestServer() {
    stopping_ = true;
    boost::system::error_code ignored;
    boost::asio::ip::tcp::socket poke(context_);
    poke.connect(acceptor_.local_endpoint(), ignored);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/"; }

 private:
  boost::asio::io_context context_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

bool previewChromiumInstalled() { return !engine::findExecutableOnPath("chromium").empty(); }

class EditorPreviewTabWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    views::registerTarvikIcons();
    xdotool = engine::findExecutableOnPath("xdotool");
    dir = fs::temp_directory_path() / ("tarvik-preview-window-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    host.reset();
    factory.reset();
    for (int i = 0; i < 20; ++i) loop.poll();
    // After the browser, so that no connection it kept open holds the server's thread.
    server.reset();
    // The browser may still be removing its own profile folder inside.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  engine::WindowUnderTest window() { return {host.get(), loop, frameClock, xdotool, kTabWindowPatience}; }
  bool runUntil(const std::function<bool()>& done) { return window().runUntil(done); }

  bool drive(std::vector<std::string> arguments, const std::function<bool()>& done) {
    return window().drive(std::move(arguments), done);
  }

  std::string xdotool;
  fs::path dir;
  platform::EventLoop loop;
  platform::FakeClock frameClock{loop.context()};
  std::unique_ptr<PreviewTestServer> server;
  std::unique_ptr<platform::webview::WebViewFactory> factory;
  std::unique_ptr<engine::WindowHost> host;
};

TEST_F(EditorPreviewTabWindowTest, AClickInTheFramedPageShowsThePagesAnswer) {
  if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
  if (!previewChromiumInstalled()) GTEST_SKIP() << "chromium is not installed";
  const engine::PrivateDisplay& display = engine::PrivateDisplay::shared();
  if (!display.ready()) GTEST_SKIP() << display.problem();
  const engine::PrivateDisplay::Use onDisplay(display);

  server = std::make_unique<PreviewTestServer>();
  platform::webview::ChromiumOptions options;
  options.profileParent = dir;
  factory = platform::webview::makeChromiumWebViewFactory(loop.executor(), options);
  platform::webview::WebViewController* page = nullptr;

  const RunTarget app{.name = "app", .kind = RunTargetKind::flutterApp, .directory = (dir / "app").string()};
  EditorPreviewTab::Props props{.targets = {app}, .selectedTargetId = app.id(), .state = PreviewShowing{.url = server->url()}};
  props.onHide = [] {};
  props.webViewFactory = factory.get();
  props.surface = [&page](platform::webview::WebViewController& controller) {
    page = &controller;
    return engine::WidgetRef(engine::KeyedSubtree(
        {.key = engine::ValueKey(std::string("test.page")), .child = engine::WebView({.controller = &controller})}));
  };

  host = std::make_unique<engine::WindowHost>(
      loop, engine::WindowHost::Options{.title = "Tarvik preview", .size = {900, 700}, .devicePixelRatio = 1.0,
                                        .clock = &frameClock});
  bool focusGained = false;
  host->onFocusGained = [&] { focusGained = true; };
  host->setRoot(engine::DefaultShortcutsAndActions(
      {.child = kit::KuvoApp({.home = engine::Builder({.builder = [&](engine::BuildContext& context) {
                                return engine::ColoredBox(
                                    {.color = kit::CoreColorToToolkit::toValue(kit::Theme::of(context).colorScheme().surface()),
                                     .child = EditorPreviewTab(props)});
                              }}),
                              .theme = views::TarvikTheme::dark(),
                              .darkTheme = views::TarvikTheme::dark(),
                              .themeMode = CoreThemeMode::dark})}));
  ASSERT_EQ(host->videoDriver(), "x11");
  const std::string window = std::to_string(host->nativeWindowId());
  ASSERT_TRUE(drive({"windowfocus", window}, [&] { return focusGained; }));

  auto pageSays = [&](const std::string& text) {
    if (!page) return false;
    std::optional<std::string> value;
    platform::spawn(loop.executor(),
                    [](platform::webview::WebViewController& c, std::optional<std::string>& out) -> awaitable<void> {
                      try {
                        out = co_await c.executeScript("document.getElementById('b') ? document.getElementById('b').textContent : ''");
                      } catch (...) {
                        out = std::string();
                      }
                    }(*page, value),
                    "test");
    runUntil([&] { return value.has_value(); });
    return value && value->find(text) != std::string::npos;
  };
  ASSERT_TRUE(runUntil([&] { return pageSays("눌러 보세요"); })) << "the page never loaded";

  std::optional<engine::Offset> at;
  ASSERT_TRUE(runUntil([&] { return (at = engine::centreOfKeyed(host->binding().rootElement(), "test.page")).has_value(); }));
  // Let the first frames of the page arrive before clicking it.
  for (int frame = 0; frame < 60; ++frame) runUntil([] { return true; });
  ASSERT_TRUE(drive({"mousemove", "--window", window, std::to_string(int(at->dx)), std::to_string(int(at->dy)), "click",
                     "1"},
                    [] { return true; }));
  ASSERT_TRUE(runUntil([&] { return pageSays("눌렀어요"); })) << "the click never reached the page";

  // The window shows the answer once the page's next frames arrive: green, not blue.
  const auto centre = *at;
  EXPECT_TRUE(runUntil([&] {
    const auto p = host->snapshot().pixel(int(centre.dx), int(centre.dy) + 60);
    return ((p >> 8) & 0xFF) > 0x80 && (p & 0xFF) < 0x80;
  })) << "the window never showed the page's answer; " << [&] {
    const auto counts = platform::webview::chromiumFrameStatistics(*page);
    return counts ? "frames received " + std::to_string(counts->received) + ", superseded " +
                        std::to_string(counts->superseded) + ", failed " + std::to_string(counts->failed) +
                        ", delivered " + std::to_string(counts->delivered) + ", quiet restarts " +
                        std::to_string(counts->quietRestarts)
                  : std::string("no frame counts");
  }();
  const std::string png = (dir / "preview_tab_window.png").string();
  host->writePng(png);
  EXPECT_TRUE(fs::exists(png));
  if (const char* keep = std::getenv("TARVIK_WINDOW_SCREENSHOT")) {
    fs::copy_file(png, keep, fs::copy_options::overwrite_existing);
  }
}

}  // namespace preview_tab_window_test
}  // namespace tarvik
