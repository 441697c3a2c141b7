// From a click to the frame that shows its effect: through our web view widget (input
// mapped by the view, sent over the DevTools pipe, the screencast frame decoded off the
// loop and painted as a texture) against the same page driven directly over the protocol
// (input commands, then Page.captureScreenshot until the change shows).
//
// And a page animating every frame: the frames our view shows (texture updates that reach
// a painted frame) against the screencast frames it received and dropped, beside the
// frames a bare protocol client receives from the same screencast.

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
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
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

const char* kAnimationPage =
    "<!doctype html><body style=\"margin:0\"><script>"
    "const colours = ['#000', '#f00', '#0f0', '#00f', '#ff0', '#0ff', '#f0f', '#fff']; let n = 0;"
    "function step() { document.body.style.background = colours[n++ % 8]; requestAnimationFrame(step); }"
    "requestAnimationFrame(step);"
    "</script></body>";

constexpr auto kAnimationPeriod = std::chrono::seconds(2);

bool isDark(std::uint32_t argb) { return (argb & 0xFF) < 0x40; }

/// Two colours of the animation differ by a full channel; JPEG noise stays well below.
bool sameColour(std::uint32_t a, std::uint32_t b) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 64) return false;
  }
  return true;
}

/// Each iteration clicks the toggle page and waits until it `shows` the new colour.
template <class Shows, class Click>
void clickUntilShown(benchmark::State& state, Shows& shows, Click click) {
  if (!shows(false)) {
    state.SkipWithError("the page never showed");
    return;
  }
  bool dark = false;
  for (auto _ : state) {
    click();
    dark = !dark;
    if (!shows(dark)) {
      state.SkipWithError("the click never showed");
      break;
    }
  }
}

/// The page as a data URL (a bare client has no resource serving).
std::string dataUrl(const char* page) {
  std::string url = "data:text/html,";
  for (const char* c = page; *c != '\0'; ++c) url += *c == '#' ? std::string("%23") : std::string(1, *c);
  return url;
}

fs::path benchFolder(const char* name) {
  auto dir = fs::temp_directory_path() / (std::string("tarvik-webview-bench-") + name + "-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

/// Our web view (400 by 300 unless told) at the top left of a headless window, showing
/// `page` served from an app origin once it has loaded.
class ViewBench {
 public:
  ViewBench(const fs::path& dir, const char* page, engine::Size view = {400, 300})
      : t_({std::max(800.0, view.width), std::max(600.0, view.height)}) {
    wv::ChromiumOptions options;
    options.profileParent = dir;
    factory_ = wv::makeChromiumWebViewFactory(t_.loop().executor(), options);
    page_ = factory_->createController();
    await(page_->initialise());
    await(page_->serveResources("https://tarvik.invalid/", [page](const std::string&) -> std::optional<wv::WebViewResource> {
      return wv::WebViewResource{"text/html", page};
    }));
    t_.pumpWidget(engine::Align(
        {.alignment = engine::Alignment::topLeft(),
         .child = engine::SizedBox(
             {.width = view.width, .height = view.height, .child = engine::WebView({.controller = page_.get()})})}));
    await(page_->loadUrl("https://tarvik.invalid/page.html"));
    std::string readyState;
    auto ask = [](wv::WebViewController& c, std::string& out) -> awaitable<void> {
      out = co_await c.executeScript("document.readyState");
    };
    for (int i = 0; i < 1000 && readyState != "\"complete\""; ++i) await(ask(*page_, readyState));
  }
  ~ViewBench() { page_->dispose(); }

  engine::WidgetTester& tester() { return t_; }
  wv::WebViewController& page() { return *page_; }

  void await(awaitable<void> task) {
    bool done = false;
    auto wrapper = [](awaitable<void> inner, bool& finished) -> awaitable<void> {
      co_await std::move(inner);
      finished = true;
    };
    platform::spawn(t_.loop().executor(), wrapper(std::move(task), done), "bench");
    t_.runAsync([&] { return done; });
  }

 private:
  engine::WidgetTester t_;
  std::unique_ptr<wv::WebViewFactory> factory_;
  std::unique_ptr<wv::WebViewController> page_;
};

void BM_ClickThroughTheViewToItsFrame(benchmark::State& state) {
  const auto dir = benchFolder("view");
  {
    ViewBench bench(dir, kTogglePage);
    auto& t = bench.tester();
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
    clickUntilShown(state, shows, [&] {
      t.pump(std::chrono::milliseconds(600));  // no double clicks
      t.tapAt({200, 150});
    });
  }
  fs::remove_all(dir);
}

/// The view's loop as the app runs it: events as they come, a frame whenever one is asked
/// for. A frame shown is a painted frame whose pixels differ from the painted frame before.
/// The arguments are the view's size.
void BM_AnimationFramesShownByTheView(benchmark::State& state) {
  const auto dir = benchFolder("animation");
  {
    ViewBench bench(dir, kAnimationPage,
                    {static_cast<double>(state.range(0)), static_cast<double>(state.range(1))});
    auto& t = bench.tester();
    const auto statistics = [&] { return *wv::chromiumFrameStatistics(bench.page()); };
    std::int64_t shown = 0;
    std::int64_t painted = 0;
    std::uint32_t last = t.capture().pixel(200, 150);
    auto animate = [&](std::chrono::steady_clock::duration period) {
      const auto end = std::chrono::steady_clock::now() + period;
      while (std::chrono::steady_clock::now() < end) {
        const int frames = t.host().frameCount();
        t.runAsync([&] { return t.host().frameRequested() || std::chrono::steady_clock::now() >= end; });
        if (t.host().frameCount() == frames) continue;
        ++painted;
        const auto pixel = t.capture().pixel(200, 150);
        if (!sameColour(pixel, last)) ++shown;
        last = pixel;
      }
    };
    // Large pages take a while for their first frames.
    for (int i = 0; i < 100 && shown < 3; ++i) animate(std::chrono::milliseconds(100));
    if (shown < 3) {
      state.SkipWithError("the page never animated");
      return;
    }
    // The window opens with no frame in flight, so that it counts none received before it.
    for (int i = 0; i < 1000; ++i) {
      const auto now = statistics();
      if (now.received == now.superseded + now.failed + now.delivered && !t.host().frameRequested()) break;
      animate(std::chrono::milliseconds(1));
    }
    shown = 0;
    painted = 0;
    const auto start = statistics();
    for (auto _ : state) animate(kAnimationPeriod);
    const auto stop = statistics();
    const auto received = static_cast<double>(stop.received - start.received);
    const auto dropped = static_cast<double>((stop.superseded - start.superseded) + (stop.failed - start.failed));
    state.counters["shown_fps"] = benchmark::Counter(static_cast<double>(shown), benchmark::Counter::kIsRate);
    state.counters["received_fps"] = benchmark::Counter(received, benchmark::Counter::kIsRate);
    state.counters["delivered_fps"] =
        benchmark::Counter(static_cast<double>(stop.delivered - start.delivered), benchmark::Counter::kIsRate);
    state.counters["painted_fps"] = benchmark::Counter(static_cast<double>(painted), benchmark::Counter::kIsRate);
    state.counters["dropped"] = dropped;
    state.counters["shown/received"] = received > 0 ? static_cast<double>(shown) / received : 0.0;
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
    send(message);
    for (;;) {
      const auto reply = Json::parse(nextMessage());
      if (reply.value("id", -1) == id) return reply.value("result", Json::object());
    }
  }

  /// A new blank page of the given size; returns its session.
  std::string openPage(int width = 400, int height = 300) {
    const auto target = call("Target.createTarget", {{"url", "about:blank"}}).value("targetId", std::string());
    const auto session = call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}}).value("sessionId", std::string());
    call("Emulation.setDeviceMetricsOverride",
         {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}}, session);
    return session;
  }

  /// Sends a command without waiting for its reply.
  void post(const std::string& method, Json params, const std::string& sessionId) {
    Json message{{"id", next_++}, {"method", method}, {"params", std::move(params)}, {"sessionId", sessionId}};
    send(message);
  }

  /// The next message, or nothing when none came within `timeout`.
  std::optional<Json> nextMessage(std::chrono::milliseconds timeout) {
    if (buffer_.find('\0') == std::string::npos) {
      pollfd readable{read_, POLLIN, 0};
      if (::poll(&readable, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    }
    return Json::parse(nextMessage());
  }

 private:
  void send(const Json& message) {
    auto text = message.dump();
    text.push_back('\0');
    for (std::size_t sent = 0; sent < text.size();) {
      const auto n = ::write(write_, text.data() + sent, text.size() - sent);
      if (n <= 0) throw std::runtime_error("write");
      sent += static_cast<std::size_t>(n);
    }
  }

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
    const auto session = browser.openPage();
    browser.call("Page.navigate", {{"url", dataUrl(kTogglePage)}}, session);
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
    clickUntilShown(state, shows, [&] {
      for (const char* type : {"mousePressed", "mouseReleased"}) {
        browser.call("Input.dispatchMouseEvent",
                     {{"type", type}, {"x", 200}, {"y", 150}, {"button", "left"}, {"clickCount", 1}}, session);
      }
    });
  }
  fs::remove_all(dir);
}

/// The baseline: the same screencast read by a bare client that acknowledges each frame
/// as it arrives and neither decodes nor paints it. The arguments are the page's size.
void BM_AnimationFramesFromTheBareScreencast(benchmark::State& state) {
  const auto dir = benchFolder("screencast");
  {
    DirectBrowser browser(dir);
    const auto width = static_cast<int>(state.range(0));
    const auto height = static_cast<int>(state.range(1));
    const auto session = browser.openPage(width, height);
    browser.call("Page.enable", Json::object(), session);
    // Started before the navigation, as the view does; both posted, since a call skips the
    // events before its reply, and a frame not acknowledged stops the screencast.
    browser.post("Page.startScreencast",
                 {{"format", "jpeg"}, {"quality", 85}, {"maxWidth", width}, {"maxHeight", height}, {"everyNthFrame", 1}},
                 session);
    browser.post("Page.navigate", {{"url", dataUrl(kAnimationPage)}}, session);
    std::int64_t received = 0;
    auto readFor = [&](std::chrono::steady_clock::duration period) {
      const auto end = std::chrono::steady_clock::now() + period;
      for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        const auto message =
            browser.nextMessage(std::chrono::duration_cast<std::chrono::milliseconds>(end - now) + std::chrono::milliseconds(1));
        if (!message || message->value("method", std::string()) != "Page.screencastFrame") continue;
        browser.post("Page.screencastFrameAck", {{"sessionId", (*message)["params"].value("sessionId", 0)}}, session);
        ++received;
      }
    };
    for (int i = 0; i < 100 && received < 3; ++i) readFor(std::chrono::milliseconds(100));
    if (received < 3) {
      state.SkipWithError("the page never animated");
      return;
    }
    received = 0;
    for (auto _ : state) readFor(kAnimationPeriod);
    state.counters["received_fps"] = benchmark::Counter(static_cast<double>(received), benchmark::Counter::kIsRate);
  }
  fs::remove_all(dir);
}

BENCHMARK(BM_ClickThroughTheViewToItsFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_ProtocolInputToScreenshot)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_AnimationFramesShownByTheView)->Args({400, 300})->Args({1280, 800})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_AnimationFramesFromTheBareScreencast)->Args({400, 300})->Args({1280, 800})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace tarvik

BENCHMARK_MAIN();
