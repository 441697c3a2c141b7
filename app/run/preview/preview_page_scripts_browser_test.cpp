// The page scripts against a real headless Chromium.

#include "app/run/preview/preview_background_bridge.hpp"
#include "app/run/preview/preview_page_scripts.hpp"

#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/webview/chromium_web_view.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarvik {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::webview::WebViewController;
using platform::webview::WebViewResource;

constexpr const char* kBrowserPage = R"html(<!doctype html><html><head>
<meta flt-viewport name="viewport" content="width=device-width, viewport-fit=contain, initial-scale=1">
</head><body style="margin:0;background:rgb(15, 23, 42)">
<div id="probe" flt-safe-area-probe style="padding-left: 3px"></div>
</body></html>)html";

awaitable<void> browserPause(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

bool chromiumInstalled() {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string rest = path;
  for (std::size_t start = 0; start <= rest.size();) {
    const std::size_t end = rest.find(':', start);
    const std::string dir = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && ::access((fs::path(dir) / "chromium").c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

class PreviewScriptsInBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!chromiumInstalled()) GTEST_SKIP() << "chromium is not installed";
    dir = fs::temp_directory_path() / ("tarvik-preview-scripts-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    platform::webview::ChromiumOptions options;
    options.profileParent = dir;
    factory = platform::webview::makeChromiumWebViewFactory(loop.executor(), options);
    page = factory->createController();
    run(page->initialise());
    run(page->serveResources("https://tarvik.invalid/app/", [](const std::string&) -> std::optional<WebViewResource> {
      return WebViewResource{.mimeType = "text/html", .body = kBrowserPage};
    }));
    run(page->loadUrl("https://tarvik.invalid/app/index.html"));
    // The navigation has committed; the document may still be parsing.
    ASSERT_EQ(eventually("document.readyState", "\"complete\""), "\"complete\"");
  }

  void TearDown() override {
    page.reset();
    factory.reset();
    if (!dir.empty()) fs::remove_all(dir);
  }

  /// Runs `task` on the loop; a browser that does not answer fails the test.
  template <class T>
  T run(awaitable<T> task) {
    using namespace asio::experimental::awaitable_operators;
    auto timed = [](awaitable<T> t) -> awaitable<T> {
      auto r = co_await (std::move(t) || browserPause(30s));
      if (r.index() == 1) throw std::runtime_error("the browser did not answer");
      if constexpr (!std::is_void_v<T>) co_return std::move(std::get<0>(r));
    };
    return loop.runUntilComplete(timed(std::move(task)));
  }
  std::string eval(const std::string& script) { return run(page->executeScript(script)); }
  /// Evaluates `script` until it gives `expected` (mutation observers run later).
  std::string eventually(const std::string& script, const std::string& expected) {
    std::string value;
    for (int i = 0; i < 100; ++i) {
      value = eval(script);
      if (value == expected) break;
      run(browserPause(20ms));
    }
    return value;
  }

  platform::EventLoop loop;
  fs::path dir;
  std::unique_ptr<platform::webview::WebViewFactory> factory;
  std::unique_ptr<WebViewController> page;
};

constexpr const char* kProbePadding =
    "(() => { const p = document.querySelector('[flt-safe-area-probe]');"
    " return ['top','right','bottom','left'].map((s) => p.style.getPropertyValue('padding-' + s) + '/' +"
    " p.style.getPropertyPriority('padding-' + s)).join(' '); })()";
constexpr const char* kMetaContent = "document.querySelector('meta[flt-viewport]').getAttribute('content')";

TEST_F(PreviewScriptsInBrowser, SafeAreaIsAppliedKeptAcrossARestartAndRemoved) {
  const engine::EdgeInsets insets{.left = 0, .top = 47, .right = 0, .bottom = 34};
  EXPECT_EQ(eval(previewSafeAreaScript(insets)), "true");
  EXPECT_EQ(eval(kProbePadding), "\"47px/important 0px/important 34px/important 0px/important\"");
  EXPECT_EQ(eval(kMetaContent), "\"width=device-width, initial-scale=1, viewport-fit=cover\"");

  // Equal insets re-apply through the same record and observer.
  eval("document[Symbol.for('tarvik.preview.safeArea')].marker = 1");
  EXPECT_EQ(eval(previewSafeAreaScript(insets)), "true");
  EXPECT_EQ(eval("document[Symbol.for('tarvik.preview.safeArea')].marker"), "1");

  // No insets restore the page as it was.
  EXPECT_EQ(eval(previewSafeAreaScript(std::nullopt)), "true");
  EXPECT_EQ(eval(kProbePadding), "\"/ / / 3px/\"");
  EXPECT_EQ(eval(kMetaContent), "\"width=device-width, viewport-fit=contain, initial-scale=1\"");
  EXPECT_EQ(eval("document[Symbol.for('tarvik.preview.safeArea')] === undefined"), "true");

  // The page engine recreates its probe on a hot restart: the observer applies again.
  EXPECT_EQ(eval(previewSafeAreaScript(insets)), "true");
  eval("(() => { document.getElementById('probe').remove(); const p = document.createElement('div');"
       " p.setAttribute('flt-safe-area-probe', ''); document.body.appendChild(p); })()");
  EXPECT_EQ(eventually(kProbePadding, "\"47px/important 0px/important 34px/important 0px/important\""),
            "\"47px/important 0px/important 34px/important 0px/important\"");

  EXPECT_EQ(eval(previewSafeAreaScript(std::nullopt)), "true");
  EXPECT_EQ(eval(kProbePadding), "\"/ / / /\"");
  EXPECT_EQ(eval(kMetaContent), "\"width=device-width, viewport-fit=contain, initial-scale=1\"");
}

TEST_F(PreviewScriptsInBrowser, MeasurementDrawingIsShownAndRemoved) {
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect id="guide" width="5" height="5"/></svg>)";
  constexpr const char* kHost = "document[Symbol.for('tarvik.preview.measurements')]";
  EXPECT_EQ(eval(previewMeasurementScript(svg)), "true");
  EXPECT_EQ(eval(std::string(kHost) + ".shadowRoot.querySelector('#guide') !== null"), "true");
  EXPECT_EQ(eval(std::string(kHost) + ".getAttribute('aria-hidden')"), "\"true\"");
  EXPECT_EQ(eval(std::string(kHost) + ".shadowRoot.firstElementChild.getAttribute('style')"),
            "\"display:block;width:100%;height:100%;pointer-events:none\"");
  // A second drawing replaces the first in the same host.
  EXPECT_EQ(eval(previewMeasurementScript(std::string(R"(<svg xmlns="http://www.w3.org/2000/svg"><g id="b"/></svg>)"))),
            "true");
  EXPECT_EQ(eval(std::string(kHost) + ".shadowRoot.children.length"), "1");
  EXPECT_EQ(eval("document.querySelectorAll('div[aria-hidden]').length"), "1");

  EXPECT_EQ(eval(previewMeasurementScript(std::nullopt)), "false");
  EXPECT_EQ(eval("document.querySelectorAll('div[aria-hidden]').length"), "0");
}

TEST_F(PreviewScriptsInBrowser, BackgroundComesFromTheBodyUnlessTheToolkitDraws) {
  EXPECT_EQ(PreviewBackgroundBridge::parse(eval(std::string(previewBackgroundScript()))), engine::Color(0xFF0F172A));
  eval("document.body.appendChild(document.createElement('flutter-view'))");
  EXPECT_EQ(eval(std::string(previewBackgroundScript())), "null");
  eval("window.tarvikPreviewTheme = { getBackgroundColor: () => '#FFFFFF' }");
  EXPECT_EQ(PreviewBackgroundBridge::parse(eval(std::string(previewBackgroundScript()))), engine::Color::white());
}

}  // namespace
}  // namespace tarvik
