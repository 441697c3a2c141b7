// From a click to the frame that shows its effect: through our web view widget (input
// mapped by the view, sent over the DevTools pipe, the screencast frame decoded off the
// loop and painted as a texture) against the same page driven directly over the protocol
// (input commands, then Page.captureScreenshot until the change shows).

#include "engine/headless/widget_tester.hpp"
#include "engine/webview/web_view.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/process/child_process.hpp"
#include "platform/webview/chromium_web_view.hpp"
#include "platform/webview/frame_decoder.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

namespace tarvik {
namespace {

namespace wv = platform::webview;
namespace fs = std::filesystem;
using Json = nlohmann::json;

const char* kTogglePage =
    "<!doctype html><body style=\"margin:0;background:#fff\"><script>let dark = false;"
    "addEventListener('mousedown', () => { dark = !dark; document.body.style.background = dark ? '#000' : '#fff'; });"
    "</script></body>";

bool isDark(std::uint32_t argb) { return (argb & 0xFF) < 0x40; }

fs::path benchFolder(const char* name) {
  auto dir = fs::temp_directory_path() / (std::string("tarvik-webview-bench-") + name + "-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

void BM_ClickThroughTheViewToItsFrame(benchmark::State& state) {
  const auto dir = benchFolder("view");
  {
    engine::WidgetTester t({800, 600});
    wv::ChromiumOptions options;
    options.profileParent = dir;
    auto factory = wv::makeChromiumWebViewFactory(t.loop().executor(), options);
    auto page = factory->createController();
    auto await = [&](awaitable<void> task) {
      bool done = false;
      auto wrapper = [](awaitable<void> inner, bool& finished) -> awaitable<void> {
        co_await std::move(inner);
        finished = true;
      };
      platform::spawn(t.loop().executor(), wrapper(std::move(task), done), "bench");
      t.runAsync([&] { return done; });
    };
    await(page->initialise());
    await(page->serveResources("https://tarvik.invalid/", [](const std::string&) -> std::optional<wv::WebViewResource> {
      return wv::WebViewResource{"text/html", kTogglePage};
    }));
    t.pumpWidget(engine::Align(
        {.alignment = engine::Alignment::topLeft(),
         .child = engine::SizedBox({.width = 400, .height = 300, .child = engine::WebView({.controller = page.get()})})}));
    await(page->loadUrl("https://tarvik.invalid/toggle.html"));
    auto shows = [&](bool dark) {
      for (int i = 0; i < 5000; ++i) {
        bool polled = false;
        t.runAsync([&] { return std::exchange(polled, true); });
        t.pump();
        if (isDark(t.capture().pixel(200, 150)) == dark) return true;
        ::usleep(200);
      }
      return false;
    };
    std::string readyState;
    auto ask = [](wv::WebViewController& c, std::string& out) -> awaitable<void> {
      out = co_await c.executeScript("document.readyState");
    };
    for (int i = 0; i < 1000 && readyState != "\"complete\""; ++i) await(ask(*page, readyState));
    if (!shows(false)) {
      state.SkipWithError("the page never showed");
      return;
    }
    bool dark = false;
    for (auto _ : state) {
      t.pump(std::chrono::milliseconds(600));  // no double clicks
      t.tapAt({200, 150});
      dark = !dark;
      if (!shows(dark)) {
        state.SkipWithError("the click never showed");
        break;
      }
    }
    page->dispose();
  }
  fs::remove_all(dir);
}

/// A bare DevTools client over the pipe, blocking: the baseline without our loop, view
/// or screencast.
class DirectBrowser {
 public:
  explicit DirectBrowser(const fs::path& profile) {
    int toBrowser[2];
    int fromBrowser[2];
    if (::pipe2(toBrowser, O_CLOEXEC) != 0 || ::pipe2(fromBrowser, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    platform::SpawnOptions options;
    options.program = "/usr/bin/chromium";
    options.arguments = {"--headless", "--remote-debugging-pipe", "--user-data-dir=" + profile.string(),
                         "--no-first-run", "--disable-background-networking", "--disable-sync",
                         "--disable-extensions", "--disable-component-update", "--disable-gpu", "--disable-quic",
                         "--password-store=basic", "--window-size=400,300"};
    if (::geteuid() == 0) options.arguments.push_back("--no-sandbox");
    options.arguments.push_back("about:blank");
    options.environment = {{"HOME", profile.string()}, {"PATH", "/usr/bin:/bin"}};
    options.inheritedDescriptors = {toBrowser[0], fromBrowser[1]};
    child_ = platform::ChildProcess::spawn(loop_.executor(), options);
    ::close(toBrowser[0]);
    ::close(fromBrowser[1]);
    write_ = toBrowser[1];
    read_ = fromBrowser[0];
  }
  ~DirectBrowser() {
    ::close(write_);
    ::close(read_);
    child_->signalGroup(SIGKILL);
    loop_.runUntilComplete(child_->wait());
  }

  Json call(const std::string& method, Json params, const std::string& sessionId = {}) {
    const int id = next_++;
    Json message{{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (!sessionId.empty()) message["sessionId"] = sessionId;
    auto text = message.dump();
    text.push_back('\0');
    for (std::size_t sent = 0; sent < text.size();) {
      const auto n = ::write(write_, text.data() + sent, text.size() - sent);
      if (n <= 0) throw std::runtime_error("write");
      sent += static_cast<std::size_t>(n);
    }
    for (;;) {
      const auto reply = Json::parse(nextMessage());
      if (reply.value("id", -1) == id) return reply.value("result", Json::object());
    }
  }

 private:
  std::string nextMessage() {
    for (;;) {
      if (auto end = buffer_.find('\0'); end != std::string::npos) {
        auto message = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return message;
      }
      char chunk[65536];
      const auto n = ::read(read_, chunk, sizeof chunk);
      if (n <= 0) throw std::runtime_error("the browser ended");
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  platform::EventLoop loop_;
  std::unique_ptr<platform::ChildProcess> child_;
  int write_ = -1;
  int read_ = -1;
  int next_ = 1;
  std::string buffer_;
};

void BM_ProtocolInputToScreenshot(benchmark::State& state) {
  const auto dir = benchFolder("direct");
  {
    DirectBrowser browser(dir);
    const auto target = browser.call("Target.createTarget", {{"url", "about:blank"}}).value("targetId", std::string());
    const auto session =
        browser.call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}}).value("sessionId", std::string());
    browser.call("Emulation.setDeviceMetricsOverride",
                 {{"width", 400}, {"height", 300}, {"deviceScaleFactor", 1}, {"mobile", false}}, session);
    std::string url = "data:text/html,";
    for (const char* c = kTogglePage; *c != '\0'; ++c) url += *c == '#' ? std::string("%23") : std::string(1, *c);
    browser.call("Page.navigate", {{"url", url}}, session);
    auto shows = [&](bool dark) {
      for (int i = 0; i < 5000; ++i) {
        const auto shot = browser.call("Page.captureScreenshot", {{"format", "jpeg"}, {"quality", 85}}, session);
        const auto data = shot.value("data", std::string());
        if (data.empty()) continue;
        const auto frame = wv::decodeFrame(wv::decodeBase64(data));
        if (frame.width > 200 && frame.height > 150 &&
            isDark((*frame.pixels)[static_cast<std::size_t>(150 * frame.width + 200)]) == dark) {
          return true;
        }
      }
      return false;
    };
    if (!shows(false)) {
      state.SkipWithError("the page never showed");
      return;
    }
    bool dark = false;
    for (auto _ : state) {
      for (const char* type : {"mousePressed", "mouseReleased"}) {
        browser.call("Input.dispatchMouseEvent",
                     {{"type", type}, {"x", 200}, {"y", 150}, {"button", "left"}, {"clickCount", 1}}, session);
      }
      dark = !dark;
      if (!shows(dark)) {
        state.SkipWithError("the click never showed");
        break;
      }
    }
  }
  fs::remove_all(dir);
}

BENCHMARK(BM_ClickThroughTheViewToItsFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_ProtocolInputToScreenshot)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
}  // namespace tarvik

BENCHMARK_MAIN();
