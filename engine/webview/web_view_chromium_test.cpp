#include "engine/webview/web_view.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/webview/chromium_web_view.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace tarvik::engine {
namespace {

namespace wv = platform::webview;
namespace fs = std::filesystem;

class WebViewChromiumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tarvik-webview-view-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  /// Runs `task` on the tester's loop until it ends.
  template <class T>
  T await(awaitable<T> task) {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [](awaitable<T> t, decltype(value)& out, std::exception_ptr& failure, bool& finished) -> awaitable<void> {
      try {
        if constexpr (std::is_void_v<T>) {
          co_await std::move(t);
          out.emplace(true);
        } else {
          out.emplace(co_await std::move(t));
        }
      } catch (...) {
        failure = std::current_exception();
      }
      finished = true;
    };
    platform::spawn(t.loop().executor(), wrapper(std::move(task), value, error, done), "test");
    if (!t.runAsync([&] { return done; })) throw std::runtime_error("timed out");
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*value);
  }

  std::string eventually(wv::WebViewController& page, const std::string& script, const std::string& expected) {
    std::string value;
    for (int i = 0; i < 100; ++i) {
      value = await(page.executeScript(script));
      if (value == expected) break;
      t.runAsync([] { return false; }, std::chrono::milliseconds(50));
    }
    return value;
  }

  WidgetTester t{{800, 600}};
  fs::path dir;
};

TEST_F(WebViewChromiumTest, AClickAndKoreanThroughTheViewLandInThePage) {
  wv::ChromiumOptions options;
  options.profileParent = dir;
  auto factory = wv::makeChromiumWebViewFactory(t.loop().executor(), options);
  auto page = factory->createController();
  await(page->initialise());
  await(page->serveResources("https://tarvik.invalid/", [](const std::string&) -> std::optional<wv::WebViewResource> {
    return wv::WebViewResource{"text/html; charset=utf-8",
                               "<!doctype html><body style=\"margin:0;background:#00f\"><input id=\"field\" "
                               "style=\"position:absolute;left:10px;top:10px;width:200px;height:30px\"></body>"};
  }));
  int frames = 0;
  auto frameCount = page->onFrame([&](const wv::WebViewFrame&) { ++frames; });

  t.pumpWidget(Align({.alignment = Alignment::topLeft(),
                      .child = SizedBox({.width = 400, .height = 300, .child = WebView({.controller = page.get()})})}));
  await(page->loadUrl("https://tarvik.invalid/index.html"));
  EXPECT_EQ(eventually(*page, "[innerWidth, innerHeight]", "[400,300]"), "[400,300]");
  eventually(*page, "document.readyState", "\"complete\"");
  // The newest frame shows the blue page (near blue: frames come as JPEG).
  auto blue = [&] {
    const auto p = t.capture().pixel(300, 200);
    return (p & 0xFF) > 0xE0 && ((p >> 16) & 0xFF) < 0x20;
  };
  for (int i = 0; i < 100 && !blue(); ++i) {
    t.runAsync([] { return false; }, std::chrono::milliseconds(50));
    t.pump();
  }
  EXPECT_GT(frames, 0);
  EXPECT_TRUE(blue()) << std::hex << t.capture().pixel(300, 200);

  t.tapAt({50, 25});
  EXPECT_EQ(eventually(*page, "document.activeElement.id", "\"field\""), "\"field\"");
  t.imeCompose("ㄱ");
  t.imeCompose("구");
  t.imeCompose("국");
  t.imeCommit("국");
  t.imeCompose("ㅇ");
  t.imeCompose("어");
  t.imeCommit("어");
  EXPECT_EQ(eventually(*page, "document.getElementById('field').value", "\"국어\""), "\"국어\"");
  page->dispose();
}

}  // namespace
}  // namespace tarvik::engine
