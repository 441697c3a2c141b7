#include "platform/webview/chromium_web_view.hpp"

#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/net/loopback_http_server.hpp"
#include "platform/webview/testing/fake_web_view_controller.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

extern char** environ;

namespace tarvik::platform::webview {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// Our direct children, read from every thread's list.
std::set<int> childProcesses() {
  std::set<int> out;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "children");
    int pid = 0;
    while (in >> pid) out.insert(pid);
  }
  return out;
}

awaitable<void> pause(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

const char* kFieldPage = R"(<!doctype html><html><head><title>Field</title></head><body style="margin:0">
<input id="field" style="position:absolute;left:10px;top:10px;width:200px;height:30px;font-size:16px">
</body></html>)";

template <class T>
using Value = std::conditional_t<std::is_void_v<T>, bool, T>;

class ChromiumWebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tarvik-webview-test-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    // A socket bound to a port but not listening refuses connections to it, and keeps the
    // port from the servers of the tests that run beside this one.
    closedSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(closedSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(closedSocket, reinterpret_cast<sockaddr*>(&address), &length), 0);
    closedPort = ntohs(address.sin_port);
    server.bind(0);
    server.start([this](HttpServerRequest request) -> awaitable<HttpServerResponse> {
      HttpServerResponse response;
      response.headers.push_back({"Content-Type", "text/html; charset=utf-8"});
      if (request.path() == "/field") {
        response.body = kFieldPage;
      } else if (request.path() == "/away") {
        // A link, a form and a frame that lead to a port nobody listens on.
        response.body = "<!doctype html><title>Away</title><a id=\"go\" href=\"" + refused() +
                        "\">go</a><form id=\"form\" method=\"post\" action=\"" + refused() +
                        "\"><input name=\"q\" value=\"1\"></form><iframe src=\"" + refused() + "frame\"></iframe>";
      } else if (request.path() == "/redirect") {
        response.status = 302;
        response.headers.push_back({"Location", refused()});
      } else {
        response.body =
            "<!doctype html><meta name=\"viewport\" content=\"width=device-width\"><title>Hello</title><p>hello</p>";
      }
      co_return response;
    });
    ChromiumOptions options;
    options.profileParent = dir;
    factory = makeChromiumWebViewFactory(loop.executor(), options);
  }

  void TearDown() override {
    server.close();
    if (closedSocket >= 0) ::close(closedSocket);
    // A browser that is still ending writes and drops files of its profile as it goes.
    for (int attempt = 0; attempt < 50; ++attempt) {
      std::error_code error;
      fs::remove_all(dir, error);
      if (!error) break;
      std::this_thread::sleep_for(20ms);
    }
  }

  /// Runs `task` on the loop; a browser that does not answer fails the test instead of
  /// hanging it.
  template <class T>
  T run(awaitable<T> task, std::chrono::seconds limit = 120s) {
    using namespace asio::experimental::awaitable_operators;
    // `||` waits for a success, so the task's failure travels as a value.
    auto caught = [](awaitable<T> t) -> awaitable<std::pair<std::exception_ptr, std::optional<Value<T>>>> {
      try {
        if constexpr (std::is_void_v<T>) {
          co_await std::move(t);
          co_return std::pair<std::exception_ptr, std::optional<Value<T>>>{nullptr, Value<T>{}};
        } else {
          auto value = co_await std::move(t);
          co_return std::pair<std::exception_ptr, std::optional<Value<T>>>{nullptr, std::move(value)};
        }
      } catch (...) {
        co_return std::pair<std::exception_ptr, std::optional<Value<T>>>{std::current_exception(), std::nullopt};
      }
    };
    auto timed = [](awaitable<std::pair<std::exception_ptr, std::optional<Value<T>>>> t,
                    std::chrono::seconds l) -> awaitable<std::pair<std::exception_ptr, std::optional<Value<T>>>> {
      auto r = co_await (std::move(t) || pause(l));
      if (r.index() == 1) throw std::runtime_error("timed out");
      co_return std::move(std::get<0>(r));
    };
    auto outcome = loop.runUntilComplete(timed(caught(std::move(task)), limit));
    if (outcome.first) std::rethrow_exception(outcome.first);
    if constexpr (!std::is_void_v<T>) return std::move(*outcome.second);
  }

  std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(server.port()) + path; }
  /// An address on a port nobody listens on.
  std::string refused() const { return "http://127.0.0.1:" + std::to_string(closedPort) + "/"; }

  std::unique_ptr<WebViewController> startPage() {
    auto controller = factory->createController();
    run(controller->initialise());
    return controller;
  }

  /// Evaluates `script` until it gives `expected` (input lands asynchronously), for at
  /// most `limit`: a busy machine slows the browser down a lot.
  std::string eventually(WebViewController& controller, const std::string& script, const std::string& expected,
                         std::chrono::seconds limit = 120s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::string value = run(controller.executeScript(script));
    while (value != expected && std::chrono::steady_clock::now() < end) {
      run(pause(50ms));
      value = run(controller.executeScript(script));
    }
    return value;
  }

  /// Runs the loop until `done` holds, for at most `limit`.
  bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit = 120s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) run(pause(20ms));
    return done();
  }

  EventLoop loop;
  fs::path dir;
  int closedSocket = -1;
  std::uint16_t closedPort = 0;
  LoopbackHttpServer server{loop.executor()};
  std::unique_ptr<WebViewFactory> factory;
};

TEST_F(ChromiumWebViewTest, LoadsEvaluatesShowsFramesAndEndsWithoutLeaks) {
  const auto before = childProcesses();
  auto first = startPage();
  std::vector<WebViewLoadingState> states;
  auto statesSubscription = first->onLoadingState([&](WebViewLoadingState s) { states.push_back(s); });
  std::optional<WebViewFrame> frame;
  auto frames = first->onFrame([&](const WebViewFrame& f) { frame = f; });

  run(first->loadUrl(url("/")));
  EXPECT_EQ(eventually(*first, "document.title", "\"Hello\""), "\"Hello\"");
  EXPECT_EQ(run(first->executeScript("new Promise(r => setTimeout(() => r({a: [1, 'ㄱ']}), 10))")), R"({"a":[1,"ㄱ"]})");
  EXPECT_EQ(run(first->executeScript("undefined")), "null");
  try {
    run(first->executeScript("throw new Error('boom')"));
    FAIL() << "the script's exception was lost";
  } catch (const WebViewScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("boom"), std::string::npos) << e.what();
  }
  eventually(*first, "document.readyState", "\"complete\"");
  runUntil([&] { return frame && frame->height == 600; });
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 800);
  EXPECT_EQ(frame->height, 600);
  EXPECT_GE(frame->sequence, 1u);
  // The page is white.
  EXPECT_EQ((*frame->pixels)[static_cast<std::size_t>(300 * 800 + 400)] | 0x00030303u, 0xFFFFFFFFu);
  // Every frame received is accounted for; the one shown is the newest delivered.
  const auto statistics = chromiumFrameStatistics(*first);
  ASSERT_TRUE(statistics);
  EXPECT_GE(statistics->delivered, frame->sequence);
  EXPECT_EQ(statistics->failed, 0u);
  EXPECT_LE(statistics->received - statistics->superseded - statistics->failed - statistics->delivered, 2u)
      << "more than the frames waiting and in decoding are unaccounted for";
  EXPECT_FALSE(chromiumFrameStatistics(FakeWebViewController()));
  ASSERT_GE(states.size(), 2u);
  EXPECT_EQ(states.front(), WebViewLoadingState::started);
  EXPECT_EQ(states.back(), WebViewLoadingState::navigationCompleted);

  // A second page of the same factory shares the browser.
  auto second = startPage();
  run(second->loadUrl(url("/")));
  const auto during = childProcesses();
  std::vector<int> browsers;
  std::set_difference(during.begin(), during.end(), before.begin(), before.end(), std::back_inserter(browsers));
  ASSERT_EQ(browsers.size(), 1u);
  const int browser = browsers.front();
  ASSERT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  // The browser's singleton socket lives in a folder of its own in the temporary folder.
  const auto socket = fs::read_symlink(fs::directory_iterator(dir)->path() / "SingletonSocket");
  ASSERT_TRUE(fs::exists(socket.parent_path()));

  first->dispose();
  EXPECT_THROW(run(first->executeScript("1")), WebViewError);
  EXPECT_EQ(run(second->executeScript("1 + 1")), "2");

  statesSubscription.cancel();
  frames.cancel();
  first.reset();
  // The factory's owner going away ends the browser, though a page is left.
  factory.reset();
  EXPECT_THROW(run(second->executeScript("1")), WebViewError);
  runUntil([&] { return ::kill(-browser, 0) != 0 && fs::is_empty(dir); });
  EXPECT_NE(::kill(-browser, 0), 0) << "a process of the browser is left";
  EXPECT_TRUE(fs::is_empty(dir)) << "the profile folder is left";
  EXPECT_FALSE(fs::exists(socket.parent_path())) << "the browser's socket folder is left";
  EXPECT_THROW(run(second->loadUrl(url("/"))), WebViewError);
  second.reset();
}

TEST_F(ChromiumWebViewTest, APageDisposedWhileItStartsEndsItsStartAndLeavesTheBrowserUsable) {
  // A view that goes away while its page is still being made: disposed after a growing
  // number of the loop's steps, so that the dispose falls into every wait of the start.
  auto keeper = startPage();
  for (int steps = 0; steps < 40; ++steps) {
    auto page = factory->createController();
    std::optional<std::exception_ptr> ended;
    asio::co_spawn(
        loop.executor(),
        [](WebViewController& c) -> awaitable<void> { co_await c.initialise(); }(*page),
        [&ended](std::exception_ptr error) { ended = error; });
    for (int i = 0; i < steps && !ended; ++i) loop.context().run_one_for(std::chrono::milliseconds(200));
    page->dispose();
    ASSERT_TRUE(runUntil([&] { return ended.has_value(); })) << "the start never ended after " << steps << " steps";
    if (*ended) {
      EXPECT_THROW(std::rethrow_exception(*ended), WebViewError) << steps;
    }
  }
  // A call the page never answers ends when the page goes: the browser answers nothing
  // more of a closed page.
  auto hanging = startPage();
  std::optional<std::exception_ptr> answered;
  asio::co_spawn(
      loop.executor(),
      [](WebViewController& c) -> awaitable<void> { co_await c.executeScript("new Promise(() => {})"); }(*hanging),
      [&answered](std::exception_ptr error) { answered = error; });
  loop.context().run_for(std::chrono::milliseconds(300));
  ASSERT_FALSE(answered.has_value());
  hanging->dispose();
  ASSERT_TRUE(runUntil([&] { return answered.has_value(); })) << "a call left waiting outlived its page";
  EXPECT_TRUE(*answered);

  EXPECT_EQ(run(keeper->executeScript("1 + 1")), "2");
  auto fresh = startPage();
  EXPECT_EQ(run(fresh->executeScript("2 + 2")), "4");
}

TEST_F(ChromiumWebViewTest, ABrowserWhoseLoopEndsFirstLeavesNoFolderBehind) {
  fs::path socketFolder;
  {
    EventLoop own;
    ChromiumOptions options;
    options.profileParent = dir;
    auto ownFactory = makeChromiumWebViewFactory(own.executor(), options);
    auto page = ownFactory->createController();
    own.runUntilComplete(page->initialise());
    socketFolder = fs::read_symlink(fs::directory_iterator(dir)->path() / "SingletonSocket").parent_path();
    ASSERT_TRUE(fs::exists(socketFolder));
    page.reset();
    ownFactory.reset();
  }
  EXPECT_TRUE(fs::is_empty(dir)) << "the profile folder is left";
  EXPECT_FALSE(fs::exists(socketFolder)) << "the browser's socket folder is left";
}

TEST_F(ChromiumWebViewTest, ALoadErrorIsReportedWithItsStatus) {
  auto page = startPage();
  std::vector<std::string> errors;
  auto subscription = page->onLoadError([&](const WebViewLoadError& e) { errors.push_back(e.status); });
  try {
    run(page->loadUrl(refused()));
    FAIL() << "a refused connection loaded";
  } catch (const WebViewError& e) {
    EXPECT_STREQ(e.what(), "net::ERR_CONNECTION_REFUSED");
  }
  EXPECT_EQ(errors, std::vector<std::string>{"ERR_CONNECTION_REFUSED"});
  // The page still works after a failed load, which was reported once.
  run(page->loadUrl(url("/")));
  EXPECT_EQ(eventually(*page, "document.title", "\"Hello\""), "\"Hello\"");
  EXPECT_EQ(errors, std::vector<std::string>{"ERR_CONNECTION_REFUSED"});
}

TEST_F(ChromiumWebViewTest, NavigationsThePageStartsReportTheirLoadErrorsOnce) {
  auto page = startPage();
  std::vector<std::string> errors;
  auto subscription = page->onLoadError([&](const WebViewLoadError& e) { errors.push_back(e.status); });
  const std::pair<const char*, std::string> cases[] = {
      {"a link", "document.getElementById('go').click(), true"},
      {"an assigned location", "location.href = " + nlohmann::json(refused()).dump() + ", true"},
      {"a form", "document.getElementById('form').submit(), true"},
      {"a redirect", "location.href = '/redirect', true"},
  };
  for (const auto& [name, script] : cases) {
    SCOPED_TRACE(name);
    run(page->loadUrl(url("/away")));
    eventually(*page, "document.readyState", "\"complete\"");
    // The frame's failed load is no failure of the page.
    EXPECT_TRUE(errors.empty());
    run(page->executeScript(script));
    ASSERT_TRUE(runUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors, std::vector<std::string>{"ERR_CONNECTION_REFUSED"});
    // The error page has committed by the time its document answers; no second report.
    EXPECT_EQ(eventually(*page, "location.protocol", "\"chrome-error:\""), "\"chrome-error:\"");
    EXPECT_EQ(errors.size(), 1u);
    errors.clear();
  }
}

TEST_F(ChromiumWebViewTest, AClickAndKoreanThroughTheInputMethodLandInATextField) {
  auto page = startPage();
  run(page->loadUrl(url("/field")));
  eventually(*page, "document.readyState", "\"complete\"");
  page->setFocused(true);
  page->dispatchPointer({WebViewPointerEvent::Type::moved, 50, 25, WebViewPointerEvent::Button::none, 0, 0});
  page->dispatchPointer({WebViewPointerEvent::Type::pressed, 50, 25, WebViewPointerEvent::Button::left, 1, 0});
  page->dispatchPointer({WebViewPointerEvent::Type::released, 50, 25, WebViewPointerEvent::Button::left, 1, 0});
  EXPECT_EQ(eventually(*page, "document.activeElement.id", "\"field\""), "\"field\"");

  page->setComposition("ㅎ", 1, 1);
  page->setComposition("하", 1, 1);
  page->setComposition("한", 1, 1);
  page->insertText("한");
  page->setComposition("ㄱ", 1, 1);
  page->setComposition("구", 1, 1);
  page->setComposition("국", 1, 1);
  page->insertText("국");
  page->dispatchKey({WebViewKeyEvent::Type::down, "a", "KeyA", "a", 65, 0});
  page->dispatchKey({WebViewKeyEvent::Type::up, "a", "KeyA", "", 65, 0});
  EXPECT_EQ(eventually(*page, "document.getElementById('field').value", "\"한국a\""), "\"한국a\"");
}

TEST_F(ChromiumWebViewTest, DeviceMetricsTouchAndZoomFollowADeviceSwitch) {
  auto page = startPage();
  const std::string probe =
      "[innerWidth, innerHeight, devicePixelRatio, 'ontouchstart' in window, navigator.maxTouchPoints > 0]";
  std::optional<WebViewFrame> frame;
  auto frames = page->onFrame([&](const WebViewFrame& f) { frame = f; });

  run(page->setDeviceMetrics({390, 844, 3.0, true, true}));
  run(page->loadUrl(url("/")));
  eventually(*page, "document.readyState", "\"complete\"");
  EXPECT_EQ(run(page->executeScript(probe)), "[390,844,3,true,true]");
  runUntil([&] { return frame && frame->width < frame->height; });
  ASSERT_TRUE(frame);
  // Frames come in the device's proportions (their size is the browser's choice).
  EXPECT_NEAR(static_cast<double>(frame->width) / frame->height, 390.0 / 844.0, 0.01);

  run(page->setDeviceMetrics({1024, 768, 1.0, false, false}));
  run(page->loadUrl(url("/")));
  eventually(*page, "document.readyState", "\"complete\"");
  EXPECT_EQ(run(page->executeScript(probe)), "[1024,768,1,false,false]");

  // Page zoom: fewer, larger CSS pixels on the same device.
  run(page->setZoomFactor(2.0));
  EXPECT_EQ(run(page->executeScript("[innerWidth, devicePixelRatio]")), "[512,2]");
  EXPECT_THROW(run(page->setZoomFactor(0)), ArgumentError);
}

TEST_F(ChromiumWebViewTest, BindingsAndServedResourcesReachTheApp) {
  auto page = startPage();
  std::vector<std::string> calls;
  run(page->addBinding("tarvikPost", [&](const std::string& text) { calls.push_back(text); }));
  run(page->serveResources("https://tarvik.invalid/app/", [](const std::string& path) -> std::optional<WebViewResource> {
    if (path == "index.html") {
      return WebViewResource{"text/html", "<!doctype html><title>Served</title><script src=\"main.js\"></script>"};
    }
    if (path == "main.js") return WebViewResource{"text/javascript; charset=utf-8", "window.tarvikPost('안녕 ' + location.pathname);"};
    return std::nullopt;
  }));
  run(page->addScriptOnNewDocument("window.early = 42;"));
  run(page->loadUrl("https://tarvik.invalid/app/index.html?x=1"));
  EXPECT_EQ(eventually(*page, "document.title + window.early", "\"Served42\""), "\"Served42\"");
  EXPECT_EQ(run(page->executeScript("fetch('missing.js').then(r => r.status)")), "404");
  runUntil([&] { return !calls.empty(); });
  EXPECT_EQ(calls, std::vector<std::string>{"안녕 /app/index.html"});
}

/// A browser that answers every command, sends one frame each time its screencast starts
/// and nothing more, and says the page went hidden after start number `hideAt` (never
/// when 0).
std::string quietBrowser(int hideAt) {
  std::string script = R"(#!/bin/bash
starts=0
while IFS= read -r -d '' message <&3; do
  [[ $message =~ \"id\":([0-9]+) ]] && id=${BASH_REMATCH[1]}
  [[ $message =~ \"method\":\"([A-Za-z.]+)\" ]] && method=${BASH_REMATCH[1]}
  case $method in
    Browser.close) exit 0 ;;
    Target.createTarget) printf '{"id":%s,"result":{"targetId":"T"}}\0' "$id" >&4 ;;
    Target.attachToTarget) printf '{"id":%s,"result":{"sessionId":"S"}}\0' "$id" >&4 ;;
    Page.startScreencast)
      starts=$((starts + 1))
      printf '{"id":%s,"result":{},"sessionId":"S"}\0' "$id" >&4
      printf '{"method":"Page.screencastFrame","params":{"data":"","metadata":{},"sessionId":%s},"sessionId":"S"}\0' "$starts" >&4
      if [ $starts = HIDE_AT ]; then
        printf '{"method":"Page.screencastVisibilityChanged","params":{"visible":false},"sessionId":"S"}\0' >&4
      fi ;;
    *) printf '{"id":%s,"result":{},"sessionId":"S"}\0' "$id" >&4 ;;
  esac
done
)";
  script.replace(script.find("HIDE_AT"), 7, std::to_string(hideAt));
  return script;
}

/// One page of `quietBrowser`, whose screencast counts as quiet after 200 ms.
struct QuietBrowserPage {
  explicit QuietBrowserPage(int hideAt)
      : dir(fs::temp_directory_path() / ("tarvik-webview-quiet-" + std::to_string(::getpid()))) {
    fs::create_directories(dir);
    program = dir / "browser";
    std::ofstream(program) << quietBrowser(hideAt);
    fs::permissions(program, fs::perms::owner_all);
    ChromiumOptions options;
    options.program = program.string();
    options.profileParent = dir;
    options.screencastQuietRestart = 200ms;
    factory = makeChromiumWebViewFactory(loop.executor(), options);
    page = factory->createController();
    loop.runUntilComplete(page->initialise());
  }
  ~QuietBrowserPage() {
    page->dispose();
    factory.reset();
    runFor(10s, [&] { return !profileLeft(); });
    EXPECT_FALSE(profileLeft());
    fs::remove_all(dir);
  }
  std::uint64_t received() const { return chromiumFrameStatistics(*page)->received; }
  std::uint64_t restarts() const { return chromiumFrameStatistics(*page)->quietRestarts; }
  void runFor(std::chrono::milliseconds duration, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (!done() && std::chrono::steady_clock::now() < end) loop.runUntilComplete(pause(20ms));
  }
  bool profileLeft() const {
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path() != program) return true;
    }
    return false;
  }

  EventLoop loop;
  fs::path dir;
  fs::path program;
  std::unique_ptr<WebViewFactory> factory;
  std::unique_ptr<WebViewController> page;
};

TEST(ChromiumWebViewScreencast, AShownPageWhoseFramesStopIsRestartedAndAHiddenOneIsNot) {
  QuietBrowserPage rig(2);
  // The first start's frame, then a restart of the silent screencast and its frame.
  rig.runFor(20s, [&] { return rig.received() >= 2; });
  EXPECT_EQ(rig.received(), 2u);
  EXPECT_EQ(rig.restarts(), 1u);
  // The page is hidden now: however long it stays quiet, nothing is restarted.
  rig.runFor(1500ms, [&] { return rig.received() > 2; });
  EXPECT_EQ(rig.received(), 2u);
  EXPECT_EQ(rig.restarts(), 1u);
}

TEST(ChromiumWebViewScreencast, AStillPageIsRestartedLessAndLessOften) {
  // Restarts after 0.2, 0.6, 1.4 and 3.0 s of quiet as the wait doubles; without the
  // back-off it would be restarted every 0.2 s, about fourteen times.
  QuietBrowserPage rig(0);
  rig.runFor(2900ms, [] { return false; });
  EXPECT_GE(rig.restarts(), 2u);
  EXPECT_LE(rig.restarts(), 4u);
}

TEST(ChromiumWebViewLaunch, AMissingBrowserFailsInitialise) {
  EventLoop loop;
  const auto dir = fs::temp_directory_path() / ("tarvik-webview-missing-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ChromiumOptions options;
  options.program = (dir / "no-such-browser").string();
  options.profileParent = dir;
  auto factory = makeChromiumWebViewFactory(loop.executor(), options);
  auto page = factory->createController();
  EXPECT_THROW(loop.runUntilComplete(page->initialise()), WebViewError);
  EXPECT_THROW(loop.runUntilComplete(page->executeScript("1")), WebViewError);
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

TEST(ChromiumWebViewLaunch, TheBrowserIsKeptOffTheDesktopAccessibilityBus) {
  EventLoop loop;
  const auto dir = fs::temp_directory_path() / ("tarvik-webview-a11y-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // A browser that writes down how it was started and ends at once.
  const fs::path browser = dir / "browser";
  std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir / "args").string() << "'\nenv > '"
                         << (dir / "env").string() << "'\n";
  fs::permissions(browser, fs::perms::owner_all);
  ::setenv("AT_SPI_BUS_ADDRESS", "unix:path=/tmp/a11y-bus", 1);
  ::setenv("DISPLAY", ":77", 1);
  ChromiumOptions options;
  options.program = browser.string();
  options.profileParent = dir;
  auto factory = makeChromiumWebViewFactory(loop.executor(), options);
  auto page = factory->createController();
  EXPECT_THROW(loop.runUntilComplete(page->initialise()), WebViewError);
  ::unsetenv("AT_SPI_BUS_ADDRESS");
  ::unsetenv("DISPLAY");
  std::stringstream args, env;
  args << std::ifstream(dir / "args").rdbuf();
  env << std::ifstream(dir / "env").rdbuf();
  EXPECT_NE(args.str().find("--disable-renderer-accessibility\n"), std::string::npos) << args.str();
  std::set<std::string> names;
  for (std::string line; std::getline(env, line);) names.insert(line.substr(0, line.find('=')));
  for (const char* gone : {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "DISPLAY"})
    EXPECT_FALSE(names.count(gone)) << gone << " reached the browser";
  EXPECT_NE(env.str().find("NO_AT_BRIDGE=1\n"), std::string::npos) << env.str();
  page.reset();
  factory.reset();
  fs::remove_all(dir);
}

namespace end_test {

/// Crash reports of the browser anywhere below `folder`, and the browser settings folder it
/// would make in a user's home.
std::vector<std::string> browserLeftoversBelow(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string path = it->path().string();
    if (path.find("Crash") != std::string::npos || it->path().extension() == ".dmp" ||
        it->path().filename() == "chromium") {
      out.push_back(fs::relative(it->path(), folder).string());
    }
  }
  return out;
}

constexpr const char* kOwnerVariable = "TARVIK_WEBVIEW_END_OWNER";

/// The owner's part: a page in a browser of its own, shown, then an end on a signal as the
/// program's: the loop stops and what it holds goes. Tells `ready` once the page shows.
int runOwner(const fs::path& dir, int ready) {
  EventLoop loop;
  asio::signal_set end(loop.executor(), SIGTERM, SIGINT);
  end.async_wait([&](const boost::system::error_code& error, int) {
    if (!error) loop.stop();
  });
  ChromiumOptions options;
  options.profileParent = dir;
  auto factory = makeChromiumWebViewFactory(loop.executor(), options);
  auto page = factory->createController();
  bool shown = false;
  auto frames = page->onFrame([&](const WebViewFrame&) { shown = true; });
  loop.runUntilComplete(page->initialise());
  // A page that keeps changing, so that the browser is busy painting when it is asked to end.
  loop.runUntilComplete(
      page->loadUrl("data:text/html,<p>hello</p><script>setInterval(() => document.title = Date.now(), 16)</script>"));
  loop.runUntilComplete([](const bool& seen) -> awaitable<void> {
    while (!seen) co_await pause(50ms);
  }(shown));
  (void)!::write(ready, "x", 1);
  loop.run();
  frames.cancel();
  page.reset();
  factory.reset();
  return 0;
}

/// This test program started again as the owner runs only the owner's part, once every
/// static object is made and before any test.
class OwnerRole final : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* dir = std::getenv(kOwnerVariable);
    if (dir != nullptr && *dir != '\0') ::_exit(runOwner(dir, 3));
  }
};
[[maybe_unused]] ::testing::Environment* const kOwnerRole = ::testing::AddGlobalTestEnvironment(new OwnerRole);

TEST(ChromiumWebViewEnd, AnOwnerAskedToEndClosesItsBrowserAndLeavesNothingBehind) {
  const fs::path dir = fs::temp_directory_path() / ("tarvik-webview-end-" + std::to_string(::getpid()));
  fs::create_directories(dir / "home");
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  environment.push_back(std::string(kOwnerVariable) + "=" + dir.string());
  environment.push_back("HOME=" + (dir / "home").string());
  environment.push_back("XDG_CONFIG_HOME=" + (dir / "home" / ".config").string());
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  char* argv[] = {self.data(), nullptr};
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
  pid_t owner = -1;
  const int spawned = ::posix_spawn(&owner, self.c_str(), &actions, nullptr, argv, envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(ready[1]);
  ASSERT_EQ(spawned, 0);
  // The page shows, or the owner ends without it.
  pollfd wait{ready[0], POLLIN, 0};
  char c = 0;
  const bool started = ::poll(&wait, 1, 120'000) == 1 && ::read(ready[0], &c, 1) == 1;
  ::close(ready[0]);
  std::set<int> browsers;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(owner) + "/task")) {
    std::ifstream in(task.path() / "children");
    int pid = 0;
    while (in >> pid) browsers.insert(pid);
  }
  ::kill(owner, started ? SIGTERM : SIGKILL);
  int status = 0;
  ::waitpid(owner, &status, 0);
  ASSERT_TRUE(started) << "the page never showed";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(browsers.size(), 1u);
  // The owner waited for its browser: nothing of it is left when the owner is gone.
  for (const int browser : browsers) EXPECT_NE(::kill(-browser, 0), 0) << "a process of the browser is left";
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename() != "home") left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{}) << "the profile folder is left";
  EXPECT_EQ(browserLeftoversBelow(dir), std::vector<std::string>{});
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace end_test

}  // namespace
}  // namespace tarvik::platform::webview
