#include "platform/webview/chromium_web_view.hpp"

#include "platform/async/awaitable.hpp"
#include "platform/async/broadcast.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/task_set.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"
#include "platform/process/child_process.hpp"
#include "platform/webview/frame_decoder.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace tarvik::platform::webview {

namespace chromium_detail {

namespace asio = boost::asio;
using asio::posix::stream_descriptor;
using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr std::string_view kLogger = "tarvik.webview";
constexpr std::chrono::milliseconds kLongestScreencastQuiet{60000};

/// The browser's private profile folder; removed with everything in it when dropped.
class ProfileFolder {
 public:
  explicit ProfileFolder(const std::filesystem::path& parent) {
    auto pattern = (parent / "tarvik-webview-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw WebViewError("The browser's profile folder could not be made: " + std::string(std::strerror(errno)));
    }
    path_ = pattern;  // mkdtemp makes it 0700
  }
  ProfileFolder(const ProfileFolder&) = delete;
  ProfileFolder& operator=(const ProfileFolder&) = delete;
  ~ProfileFolder() {
    std::error_code ignored;
    rememberSocketFolder();
    if (!socketFolder_.empty()) std::filesystem::remove_all(socketFolder_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

  /// The browser keeps its singleton socket in a folder of its own in the temporary
  /// folder, links it from the profile while it runs and leaves the folder behind when it
  /// ends; noted once the browser is up, so that it goes with the profile.
  void rememberSocketFolder() {
    if (!socketFolder_.empty()) return;
    std::error_code failed;
    const auto socket = std::filesystem::read_symlink(path_ / "SingletonSocket", failed);
    if (!failed && socket.is_absolute() && socket.filename() == "SingletonSocket" &&
        socket.parent_path().filename().string().starts_with("org.chromium.")) {
      socketFolder_ = socket.parent_path();
    }
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path socketFolder_;
};

/// Both ends of the DevTools pipe on our side, and the messages waiting to be written.
struct Pipe {
  explicit Pipe(const asio::any_io_executor& executor)
      : toBrowser(executor), fromBrowser(executor), pumps(executor, std::string(kLogger)) {}
  stream_descriptor toBrowser;
  stream_descriptor fromBrowser;
  std::deque<std::string> outbox;
  bool writing = false;
  /// What moves bytes between the browser and us: the outbox's writes, the reads of its
  /// pipe and output. They last as long as the pipe, which the browser's end keeps until
  /// the browser has gone.
  TaskSet pumps;
};

awaitable<void> writeOutbox(std::shared_ptr<Pipe> pipe) {
  while (!pipe->outbox.empty() && pipe->toBrowser.is_open()) {
    std::string message = std::move(pipe->outbox.front());
    pipe->outbox.pop_front();
    auto [ec, n] = co_await asio::async_write(pipe->toBrowser, asio::buffer(message), asio::as_tuple(asio::use_awaitable));
    (void)n;
    if (ec) break;
  }
  pipe->writing = false;
}

void sendOnPipe(const std::shared_ptr<Pipe>& pipe, std::string message) {
  message.push_back('\0');
  pipe->outbox.push_back(std::move(message));
  if (pipe->writing) return;
  pipe->writing = true;
  pipe->pumps.spawn(writeOutbox(pipe));
}

awaitable<void> drainOutput(std::shared_ptr<ChildProcess> child, bool standardError,
                            std::shared_ptr<std::string> tail) {
  for (;;) {
    std::optional<std::string> chunk;
    try {
      if (standardError) {
        chunk = co_await child->readStderr();
      } else {
        chunk = co_await child->readStdout();
      }
    } catch (const std::exception&) {
      co_return;
    }
    if (!chunk) co_return;
    *tail += *chunk;
    if (tail->size() > 4096) tail->erase(0, tail->size() - 4096);
  }
}

constexpr std::string_view kClose = R"({"id":0,"method":"Browser.close"})";

/// Whether a process of the group led by `pid` is still there.
bool groupAlive(int pid) { return ::kill(-pid, 0) == 0; }

/// What ending a browser takes: its process, its pipe and its profile folder. The end
/// normally runs on the loop (`shutDown`); when the loop goes first, as it does when the
/// program quits, the destructor ends the browser the same way while it waits: it asks the
/// browser to close, gives it a few seconds, and only then kills what is left. A browser
/// killed in the middle of its work may write crash reports; one that closes does not.
struct BrowserRemains {
  std::shared_ptr<ChildProcess> child;
  std::shared_ptr<Pipe> pipe;
  std::shared_ptr<ProfileFolder> profile;
  bool ended = false;
  /// The end on the loop, which holds these remains until it is done.
  std::optional<TaskSet> ending;

  BrowserRemains(std::shared_ptr<ChildProcess> c, std::shared_ptr<Pipe> p, std::shared_ptr<ProfileFolder> f)
      : child(std::move(c)), pipe(std::move(p)), profile(std::move(f)) {}
  BrowserRemains(const BrowserRemains&) = delete;
  BrowserRemains& operator=(const BrowserRemains&) = delete;
  ~BrowserRemains() {
    if (!ended) endWhileWaiting();
  }

  void endWhileWaiting() {
    using Clock = std::chrono::steady_clock;
    const int pid = child->pid();
    if (!child->exitCode() && pipe->toBrowser.is_open()) {
      const int fd = pipe->toBrowser.native_handle();
      const std::string message = std::string(kClose) + '\0';
      const auto deadline = Clock::now() + 1s;
      std::size_t done = 0;
      while (done < message.size() && Clock::now() < deadline) {
        const ssize_t n = ::write(fd, message.data() + done, message.size() - done);
        if (n > 0) {
          done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
          pollfd out{fd, POLLOUT, 0};
          ::poll(&out, 1, 50);
        } else {
          break;
        }
      }
      // The browser's exit, read from a descriptor of its own: the loop that reaps it is gone.
      const int watch = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
      if (watch >= 0) {
        pollfd exited{watch, POLLIN, 0};
        while (::poll(&exited, 1, 5000) < 0 && errno == EINTR) {
        }
        ::close(watch);
      }
    }
    boost::system::error_code ignored;
    pipe->toBrowser.close(ignored);
    pipe->fromBrowser.close(ignored);
    // Its helpers end with it; what is still there after a while is killed.
    const auto deadline = Clock::now() + 2s;
    while (groupAlive(pid) && ::waitpid(pid, nullptr, WNOHANG) <= 0 && Clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    while (groupAlive(pid) && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
    if (groupAlive(pid)) ::kill(-pid, SIGKILL);
    child.reset();
    profile.reset();
  }
};

/// Ends the browser: asks it to close, kills its process group when it does not, waits
/// until no process of the group is left, then removes the profile folder.
awaitable<void> shutDown(std::shared_ptr<BrowserRemains> remains) {
  const auto executor = co_await asio::this_coro::executor;
  const auto& child = remains->child;
  sendOnPipe(remains->pipe, std::string(kClose));
  asio::steady_timer timer(executor);
  for (int i = 0; i < 50 && !child->exitCode(); ++i) {
    timer.expires_after(100ms);
    co_await timer.async_wait(asio::use_awaitable);
  }
  child->signalGroup(SIGKILL);
  co_await child->wait();
  // The renderers and helpers share the browser's group and may outlive it briefly.
  for (int i = 0; i < 100 && groupAlive(child->pid()); ++i) {
    ::kill(-child->pid(), SIGKILL);
    timer.expires_after(20ms);
    co_await timer.async_wait(asio::use_awaitable);
  }
  boost::system::error_code ignored;
  remains->pipe->toBrowser.close(ignored);
  remains->pipe->fromBrowser.close(ignored);
  remains->profile.reset();
  remains->ended = true;
}

class Session;

/// One browser process and the DevTools connection to it: numbered calls and their
/// replies, and events routed to the sessions by their id.
class Browser : public std::enable_shared_from_this<Browser> {
 public:
  static std::shared_ptr<Browser> launch(const asio::any_io_executor& executor, const ChromiumOptions& options);
  ~Browser();

  /// Ends the browser now, whoever still holds it: its pages go, their calls fail.
  void close();

  bool gone() const { return gone_; }
  const asio::any_io_executor& executor() const { return executor_; }

  /// Sends a command and returns its result; an error reply throws `WebViewError`.
  awaitable<Json> call(std::string method, Json params, std::string sessionId = {});
  /// Sends a command whose reply does not matter (input, acknowledgements).
  void post(std::string method, Json params, const std::string& sessionId);

  void attach(const std::string& sessionId, std::weak_ptr<Session> session) { sessions_[sessionId] = std::move(session); }
  /// Forgets a page's session. The browser answers no command of a session whose target
  /// it closed, so the calls still waiting on it fail here with `reason`.
  void detach(const std::string& sessionId, const std::string& reason);
  void rememberSocketFolder() {
    if (profile_) profile_->rememberSocketFolder();
  }
  std::string goneText() const;

 private:
  explicit Browser(const asio::any_io_executor& executor) : executor_(executor) {}
  static awaitable<void> readLoop(std::weak_ptr<Browser> weak, std::shared_ptr<Pipe> pipe);
  void receive(const std::string& text);
  void end();
  int send(const std::string& method, Json params, const std::string& sessionId);

  asio::any_io_executor executor_;
  std::shared_ptr<ChildProcess> child_;
  std::shared_ptr<Pipe> pipe_;
  std::shared_ptr<ProfileFolder> profile_;
  std::shared_ptr<std::string> stderrTail_ = std::make_shared<std::string>();
  int nextId_ = 1;
  struct PendingCall {
    SharedResult<Json> result;
    std::string sessionId;
  };
  std::map<int, PendingCall> pending_;
  std::map<std::string, std::weak_ptr<Session>> sessions_;
  bool gone_ = false;
};

/// The state of one controller's page, shared with the coroutines that outlive a call.
class Session : public std::enable_shared_from_this<Session> {
 public:
  std::shared_ptr<Browser> browser;
  std::string targetId;
  std::string sessionId;
  SharedResult<void> ready;
  bool started = false;
  bool disposed = false;
  bool gone = false;

  WebViewDeviceMetrics metrics{800, 600, 1.0, false, false};
  double zoom = 1.0;
  int buttons = 0;

  std::map<std::string, std::function<void(const std::string&)>> bindings;
  std::vector<std::pair<std::string, std::function<std::optional<WebViewResource>(const std::string&)>>> resources;

  Broadcast<WebViewLoadError> loadErrors;
  /// The main frame's document requests in flight, by request id (a navigation's request
  /// id is its loader id, and keeps it through redirects).
  std::set<std::string> documentRequests;
  /// The navigations whose failure was reported lately: the navigate command's answer and
  /// the network's failure event both tell of a failed `loadUrl`.
  std::deque<std::string> reportedNavigations;
  Broadcast<WebViewLoadingState> loadingStates;
  Broadcast<WebViewFrame> frames;
  std::optional<std::string> pendingFrame;
  bool decoding = false;
  ChromiumFrameStatistics frameStatistics;

  /// The browser may stop sending a shown page's frames for good: a screencast restart that
  /// it refused, or one it dropped around a navigation. A page whose screencast has been
  /// quiet this long is restarted, which also makes the browser send the current picture.
  std::chrono::milliseconds screencastQuietRestart{3000};
  /// The quiet time before the next restart. A still page answers each restart with its
  /// one current picture and is quiet again, so every restart that brings no second frame
  /// doubles it (up to a minute) and the page is not woken every few seconds for ever;
  /// frames flowing again bring it back to `screencastQuietRestart`.
  std::chrono::milliseconds screencastQuietPeriod{3000};
  int framesSinceRestart = 0;
  std::chrono::steady_clock::time_point screencastActiveAt{};
  bool screencastVisible = true;
  std::shared_ptr<asio::steady_timer> screencastWatch;

  void check() const {
    if (disposed) throw WebViewError("The web view was disposed");
    if (!started) throw WebViewError("The web view was not initialised");
    if (gone || !browser || browser->gone()) throw WebViewError(browser ? browser->goneText() : "The web view was not initialised");
  }

  awaitable<Json> call(std::string method, Json params) {
    auto self = shared_from_this();
    if (!started) throw WebViewError("The web view was not initialised");
    co_await ready.get();
    check();
    co_return co_await browser->call(std::move(method), std::move(params), sessionId);
  }

  /// Returns once the browser handled every command sent before.
  awaitable<void> settled() {
    Json params{{"expression", "0"}};
    co_await call("Runtime.evaluate", std::move(params));
  }

  void post(std::string method, Json params) {
    check();
    // Input before the page exists goes nowhere.
    if (!ready.isReady() || ready.hasError()) return;
    browser->post(std::move(method), std::move(params), sessionId);
  }

  void applyMetrics() {
    const double w = metrics.width / zoom;
    const double h = metrics.height / zoom;
    browser->post("Emulation.setDeviceMetricsOverride",
                  {{"width", static_cast<int>(std::lround(w))},
                   {"height", static_cast<int>(std::lround(h))},
                   {"deviceScaleFactor", metrics.deviceScaleFactor * zoom},
                   {"mobile", metrics.mobile}},
                  sessionId);
    Json touch{{"enabled", metrics.touch}};
    if (metrics.touch) touch["maxTouchPoints"] = 5;
    browser->post("Emulation.setTouchEmulationEnabled", touch, sessionId);
    restartScreencast();
  }

  void restartScreencast() {
    screencastActiveAt = std::chrono::steady_clock::now();
    framesSinceRestart = 0;
    browser->post("Page.stopScreencast", Json::object(), sessionId);
    browser->post("Page.startScreencast",
                  {{"format", "jpeg"},
                   {"quality", 85},
                   {"maxWidth", static_cast<int>(std::lround(metrics.width * metrics.deviceScaleFactor))},
                   {"maxHeight", static_cast<int>(std::lround(metrics.height * metrics.deviceScaleFactor))},
                   {"everyNthFrame", 1}},
                  sessionId);
  }

  void enableFetch() {
    Json patterns = Json::array();
    for (const auto& [prefix, lookup] : resources) {
      std::string pattern;
      for (char c : prefix) {
        if (c == '*' || c == '?' || c == '\\') pattern.push_back('\\');
        pattern.push_back(c);
      }
      patterns.push_back({{"urlPattern", pattern + "*"}, {"requestStage", "Request"}});
    }
    browser->post("Fetch.enable", {{"patterns", patterns}}, sessionId);
  }

  void onEvent(const std::string& method, const Json& params);
  void onBrowserGone() {
    gone = true;
    stopWatchingScreencast();
  }

  void watchScreencast() {
    screencastWatch = std::make_shared<asio::steady_timer>(browser->executor());
    startLoop(watchScreencastLoop(weak_from_this(), screencastWatch));
  }
  void stopWatchingScreencast() {
    if (screencastWatch) screencastWatch->cancel();
    screencastWatch.reset();
  }

  /// Reports the failed navigation `loaderId` once, whichever tells of it first.
  void reportLoadError(const std::string& loaderId, const std::string& errorText) {
    if (!loaderId.empty()) {
      if (std::find(reportedNavigations.begin(), reportedNavigations.end(), loaderId) != reportedNavigations.end()) return;
      reportedNavigations.push_back(loaderId);
      if (reportedNavigations.size() > 16) reportedNavigations.pop_front();
    }
    loadErrors.emit(WebViewLoadError{errorText.starts_with("net::") ? errorText.substr(5) : errorText});
  }

 private:
  void serve(const Json& params);
  void receiveFrame(const Json& params);
  /// The session's own loops, which end with it.
  void startLoop(awaitable<void> loop) {
    if (!loops_) loops_.emplace(browser->executor(), std::string(kLogger));
    loops_->spawn(std::move(loop));
  }
  static awaitable<void> decodeLoop(std::weak_ptr<Session> weak);
  static awaitable<void> watchScreencastLoop(std::weak_ptr<Session> weak, std::shared_ptr<asio::steady_timer> timer);

  std::optional<TaskSet> loops_;
};

std::shared_ptr<Browser> Browser::launch(const asio::any_io_executor& executor, const ChromiumOptions& options) {
  std::shared_ptr<Browser> browser(new Browser(executor));
  browser->profile_ = std::make_shared<ProfileFolder>(options.profileParent.value_or(std::filesystem::temp_directory_path()));

  EnvironmentEntries environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    environment.emplace_back(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  SpawnOptions spawnOptions;
  spawnOptions.program = options.program;
  if (spawnOptions.program.find('/') == std::string::npos) {
    auto found = findExecutable(spawnOptions.program, environment);
    if (!found) throw WebViewError("The browser \"" + options.program + "\" was not found");
    spawnOptions.program = *found;
  }
  spawnOptions.arguments = {
      "--headless",
      "--remote-debugging-pipe",
      "--user-data-dir=" + browser->profile_->path().string(),
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-sync",
      "--disable-extensions",
      "--disable-component-update",
      "--disable-default-apps",
      "--disable-gpu",
      "--disable-quic",
      "--disable-breakpad",
      "--password-store=basic",
      "--mute-audio",
      // Nothing of the browser is on screen: its own windows (a toolbar, a translate
      // bar) must never reach the desktop's screen readers, nor take the keyboard there.
      "--disable-renderer-accessibility",
  };
  if (options.noSandbox.value_or(::geteuid() == 0)) spawnOptions.arguments.push_back("--no-sandbox");
  for (const auto& a : options.extraArguments) spawnOptions.arguments.push_back(a);
  spawnOptions.arguments.push_back("about:blank");
  // The browser keeps its crash database beside its profile, not in the user's own
  // browser settings, and it goes with the profile.
  std::erase_if(environment, [](const auto& entry) { return entry.first == "CHROME_CONFIG_HOME"; });
  environment.emplace_back("CHROME_CONFIG_HOME", browser->profile_->path().string());
  // Nor does it find the accessibility bus: not through the session bus, the display's
  // root window or the variable that names the bus, and its toolkit bridge stays unloaded.
  std::erase_if(environment, [](const auto& entry) {
    return entry.first == "DBUS_SESSION_BUS_ADDRESS" || entry.first == "AT_SPI_BUS_ADDRESS" || entry.first == "DISPLAY" ||
           entry.first == "WAYLAND_DISPLAY" || entry.first == "NO_AT_BRIDGE" || entry.first == "GTK_A11Y" ||
           entry.first == "ACCESSIBILITY_ENABLED";
  });
  environment.emplace_back("NO_AT_BRIDGE", "1");
  environment.emplace_back("GTK_A11Y", "none");
  environment.emplace_back("ACCESSIBILITY_ENABLED", "0");
  spawnOptions.environment = std::move(environment);

  int toBrowser[2];
  int fromBrowser[2];
  if (::pipe2(toBrowser, O_CLOEXEC) != 0) throw WebViewError("The browser's pipe could not be made");
  if (::pipe2(fromBrowser, O_CLOEXEC) != 0) {
    ::close(toBrowser[0]);
    ::close(toBrowser[1]);
    throw WebViewError("The browser's pipe could not be made");
  }
  spawnOptions.inheritedDescriptors = {toBrowser[0], fromBrowser[1]};
  browser->pipe_ = std::make_shared<Pipe>(executor);
  browser->pipe_->toBrowser.assign(toBrowser[1]);
  browser->pipe_->fromBrowser.assign(fromBrowser[0]);
  try {
    browser->child_ = ChildProcess::spawn(executor, spawnOptions);
  } catch (const std::system_error& e) {
    ::close(toBrowser[0]);
    ::close(fromBrowser[1]);
    throw WebViewError(std::string("The browser could not be started: ") + e.what());
  }
  ::close(toBrowser[0]);
  ::close(fromBrowser[1]);
  auto& pumps = browser->pipe_->pumps;
  pumps.spawn(drainOutput(browser->child_, false, std::make_shared<std::string>()));
  pumps.spawn(drainOutput(browser->child_, true, browser->stderrTail_));
  pumps.spawn(readLoop(browser, browser->pipe_));
  return browser;
}

Browser::~Browser() { close(); }

void Browser::close() {
  end();
  if (child_) {
    auto remains = std::make_shared<BrowserRemains>(std::move(child_), std::move(pipe_), std::move(profile_));
    remains->ending.emplace(executor_, std::string(kLogger));
    remains->ending->spawn(shutDown(remains));
  }
}

std::string Browser::goneText() const {
  std::string text = "The browser ended";
  if (!stderrTail_->empty()) {
    auto tail = *stderrTail_;
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
    const auto lastLine = tail.rfind('\n');
    text += ": " + (lastLine == std::string::npos ? tail : tail.substr(lastLine + 1));
  }
  return text;
}

awaitable<void> Browser::readLoop(std::weak_ptr<Browser> weak, std::shared_ptr<Pipe> pipe) {
  std::string buffer;
  std::string chunk(64 * 1024, '\0');
  for (;;) {
    auto [ec, n] = co_await pipe->fromBrowser.async_read_some(asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
    auto browser = weak.lock();
    if (!browser) co_return;
    if (ec) {
      browser->end();
      co_return;
    }
    buffer.append(chunk.data(), n);
    std::size_t start = 0;
    for (auto end = buffer.find('\0', start); end != std::string::npos; end = buffer.find('\0', start)) {
      browser->receive(buffer.substr(start, end - start));
      start = end + 1;
      if (browser->gone_) co_return;
    }
    buffer.erase(0, start);
  }
}

void Browser::end() {
  if (gone_) return;
  gone_ = true;
  auto pending = std::move(pending_);
  for (auto& [id, call] : pending) call.result.fail(std::make_exception_ptr(WebViewError(goneText())));
  auto sessions = std::move(sessions_);
  for (auto& [id, weak] : sessions) {
    if (auto session = weak.lock()) session->onBrowserGone();
  }
}

void Browser::receive(const std::string& text) {
  const Json message = Json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return;
  if (auto id = message.find("id"); id != message.end() && id->is_number_integer()) {
    auto it = pending_.find(id->get<int>());
    if (it == pending_.end()) return;
    auto result = it->second.result;
    pending_.erase(it);
    result.set(message);
    return;
  }
  const auto method = message.value("method", std::string());
  const Json params = message.value("params", Json::object());
  if (method == "Target.detachedFromTarget") {
    const auto sessionId = params.value("sessionId", std::string());
    auto it = sessions_.find(sessionId);
    if (it != sessions_.end()) {
      if (auto session = it->second.lock()) session->onBrowserGone();
      detach(sessionId, "The page was closed");
    }
    return;
  }
  const auto sessionId = message.value("sessionId", std::string());
  if (sessionId.empty()) return;
  auto it = sessions_.find(sessionId);
  if (it == sessions_.end()) return;
  if (auto session = it->second.lock()) session->onEvent(method, params);
}

int Browser::send(const std::string& method, Json params, const std::string& sessionId) {
  const int id = nextId_++;
  Json message{{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!sessionId.empty()) message["sessionId"] = sessionId;
  sendOnPipe(pipe_, message.dump(-1, ' ', false, Json::error_handler_t::replace));
  return id;
}

awaitable<Json> Browser::call(std::string method, Json params, std::string sessionId) {
  auto self = shared_from_this();
  if (gone_) throw WebViewError(goneText());
  const int id = send(method, std::move(params), sessionId);
  SharedResult<Json> result;
  pending_.emplace(id, PendingCall{result, sessionId});
  const Json reply = co_await result.get();
  if (auto error = reply.find("error"); error != reply.end()) {
    throw WebViewError(method + ": " + error->value("message", std::string("failed")));
  }
  co_return reply.value("result", Json::object());
}

void Browser::detach(const std::string& sessionId, const std::string& reason) {
  if (sessionId.empty()) return;
  sessions_.erase(sessionId);
  std::vector<SharedResult<Json>> orphaned;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->second.sessionId == sessionId) {
      orphaned.push_back(std::move(it->second.result));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& result : orphaned) result.fail(std::make_exception_ptr(WebViewError(reason)));
}

void Browser::post(std::string method, Json params, const std::string& sessionId) {
  if (gone_) return;
  send(method, std::move(params), sessionId);
}

void Session::onEvent(const std::string& method, const Json& params) {
  if (disposed) return;
  if (method == "Page.screencastFrame") {
    receiveFrame(params);
  } else if (method == "Page.frameStartedLoading") {
    if (params.value("frameId", std::string()) == targetId) loadingStates.emit(WebViewLoadingState::started);
  } else if (method == "Page.loadEventFired") {
    loadingStates.emit(WebViewLoadingState::navigationCompleted);
  } else if (method == "Network.requestWillBeSent") {
    // Navigations the page starts itself (links, scripts, forms, redirects) fail only here.
    if (params.value("type", std::string()) == "Document" && params.value("frameId", std::string()) == targetId) {
      if (documentRequests.size() >= 64) documentRequests.clear();
      documentRequests.insert(params.value("requestId", std::string()));
    }
  } else if (method == "Network.loadingFinished") {
    documentRequests.erase(params.value("requestId", std::string()));
  } else if (method == "Network.loadingFailed") {
    const auto requestId = params.value("requestId", std::string());
    if (documentRequests.erase(requestId) == 0) return;
    // A navigation cancelled or replaced by another one is no load error.
    const auto errorText = params.value("errorText", std::string());
    if (params.value("canceled", false) || errorText.empty() || errorText == "net::ERR_ABORTED") return;
    reportLoadError(requestId, errorText);
  } else if (method == "Runtime.bindingCalled") {
    auto it = bindings.find(params.value("name", std::string()));
    if (it == bindings.end()) return;
    auto onCall = it->second;
    onCall(params.value("payload", std::string()));
  } else if (method == "Fetch.requestPaused") {
    serve(params);
  } else if (method == "Page.screencastVisibilityChanged") {
    screencastVisible = params.value("visible", true);
    screencastActiveAt = std::chrono::steady_clock::now();
  } else if (method == "Inspector.targetCrashed") {
    onBrowserGone();
  }
}

void Session::serve(const Json& params) {
  const auto requestId = params.value("requestId", std::string());
  const auto url = params.contains("request") ? params["request"].value("url", std::string()) : std::string();
  const std::pair<std::string, std::function<std::optional<WebViewResource>(const std::string&)>>* match = nullptr;
  for (const auto& entry : resources) {
    if (url.starts_with(entry.first) && (match == nullptr || entry.first.size() > match->first.size())) match = &entry;
  }
  if (match == nullptr) {
    browser->post("Fetch.continueRequest", {{"requestId", requestId}}, sessionId);
    return;
  }
  auto path = url.substr(match->first.size());
  path = path.substr(0, path.find_first_of("?#"));
  std::optional<WebViewResource> resource;
  try {
    resource = match->second(path);
  } catch (const std::exception&) {
    resource.reset();
  }
  if (!resource) {
    browser->post("Fetch.fulfillRequest", {{"requestId", requestId}, {"responseCode", 404}, {"body", ""}}, sessionId);
    return;
  }
  Json headers = Json::array({{{"name", "Content-Type"}, {"value", resource->mimeType}}});
  browser->post("Fetch.fulfillRequest",
                {{"requestId", requestId},
                 {"responseCode", 200},
                 {"responseHeaders", headers},
                 {"body", encodeBase64(resource->body)}},
                sessionId);
}

void Session::receiveFrame(const Json& params) {
  // Acknowledged at once, so that the browser keeps sending; only the newest undecoded
  // frame is kept.
  browser->post("Page.screencastFrameAck", {{"sessionId", params.value("sessionId", 0)}}, sessionId);
  screencastActiveAt = std::chrono::steady_clock::now();
  if (++framesSinceRestart >= 2) screencastQuietPeriod = screencastQuietRestart;
  ++frameStatistics.received;
  if (pendingFrame) ++frameStatistics.superseded;
  pendingFrame = params.value("data", std::string());
  if (decoding) return;
  decoding = true;
  startLoop(decodeLoop(weak_from_this()));
}

awaitable<void> Session::decodeLoop(std::weak_ptr<Session> weak) {
  for (;;) {
    std::string data;
    {
      auto session = weak.lock();
      if (!session) co_return;
      if (!session->pendingFrame || session->disposed) {
        session->decoding = false;
        co_return;
      }
      data = std::move(*session->pendingFrame);
      session->pendingFrame.reset();
    }
    std::optional<WebViewFrame> frame;
    auto decode = [data = std::move(data)] { return decodeFrame(decodeBase64(data)); };
    try {
      frame = co_await runOffLoop(std::move(decode));
    } catch (const std::exception&) {
      frame.reset();
    }
    auto session = weak.lock();
    if (!session) co_return;
    if (!frame) {
      ++session->frameStatistics.failed;
    } else if (!session->disposed) {
      frame->sequence = ++session->frameStatistics.delivered;
      session->frames.emit(*frame);
    }
  }
}

awaitable<void> Session::watchScreencastLoop(std::weak_ptr<Session> weak, std::shared_ptr<asio::steady_timer> timer) {
  for (;;) {
    std::chrono::steady_clock::time_point due;
    {
      auto session = weak.lock();
      if (!session || session->screencastWatch != timer) co_return;
      due = session->screencastActiveAt + session->screencastQuietPeriod;
    }
    timer->expires_at(due);
    auto [ec] = co_await timer->async_wait(asio::as_tuple(asio::use_awaitable));
    if (ec == asio::error::operation_aborted) co_return;
    auto session = weak.lock();
    if (!session || session->screencastWatch != timer || session->disposed || session->gone || !session->browser ||
        session->browser->gone()) {
      co_return;
    }
    // A hidden page sends no frames by design; it is looked at again once shown.
    if (!session->screencastVisible) {
      session->screencastActiveAt = std::chrono::steady_clock::now();
      continue;
    }
    if (std::chrono::steady_clock::now() - session->screencastActiveAt < session->screencastQuietPeriod) continue;
    ++session->frameStatistics.quietRestarts;
    session->screencastQuietPeriod = std::min(session->screencastQuietPeriod * 2, kLongestScreencastQuiet);
    platform::log(LogLevel::debug, kLogger, "The screencast of a shown page sent nothing for a while; restarting it");
    session->restartScreencast();
  }
}

struct FactoryState {
  asio::any_io_executor executor;
  ChromiumOptions options;
  std::shared_ptr<Browser> browser;
  bool closed = false;

  std::shared_ptr<Browser> browserForNewPage() {
    if (closed) throw WebViewError("The browser was closed");
    if (!browser || browser->gone()) browser = Browser::launch(executor, options);
    return browser;
  }

  void close() {
    closed = true;
    if (browser) browser->close();
    browser.reset();
  }
};

class ChromiumController final : public WebViewController {
 public:
  explicit ChromiumController(std::shared_ptr<FactoryState> factory)
      : factory_(std::move(factory)), session_(std::make_shared<Session>()) {}
  ~ChromiumController() override { dispose(); }

  awaitable<void> initialise() override {
    auto session = session_;
    if (session->disposed) throw WebViewError("The web view was disposed");
    if (session->started) throw StateError("WEB_VIEW_ALREADY_INITIALISED");
    session->started = true;
    session->screencastQuietRestart = factory_->options.screencastQuietRestart;
    session->screencastQuietPeriod = session->screencastQuietRestart;
    try {
      // Held here: a dispose during the waits below lets go of the session's.
      const std::shared_ptr<Browser> starting = factory_->browserForNewPage();
      session->browser = starting;
      Json createParams{{"url", "about:blank"}};
      const Json created = co_await starting->call("Target.createTarget", std::move(createParams));
      session->targetId = created.value("targetId", std::string());
      starting->rememberSocketFolder();
      if (session->disposed) {
        starting->post("Target.closeTarget", {{"targetId", session->targetId}}, {});
        throw WebViewError("The web view was disposed");
      }
      Json attachParams{{"targetId", session->targetId}, {"flatten", true}};
      const Json attached = co_await starting->call("Target.attachToTarget", std::move(attachParams));
      session->sessionId = attached.value("sessionId", std::string());
      if (session->disposed) {
        starting->post("Target.closeTarget", {{"targetId", session->targetId}}, {});
        throw WebViewError("The web view was disposed");
      }
      session->browser->attach(session->sessionId, session);
      auto& browser = *session->browser;
      browser.post("Page.enable", Json::object(), session->sessionId);
      browser.post("Runtime.enable", Json::object(), session->sessionId);
      browser.post("Network.enable", Json::object(), session->sessionId);
      session->applyMetrics();
      // A reply to this means every command of the setup before it was handled.
      Json barrier{{"expression", "0"}};
      co_await browser.call("Runtime.evaluate", std::move(barrier), session->sessionId);
      if (!session->disposed && !session->gone) session->watchScreencast();
    } catch (...) {
      session->ready.fail(std::current_exception());
      throw;
    }
    session->ready.set();
  }

  awaitable<void> loadUrl(std::string url) override {
    auto session = session_;
    Json params{{"url", url}};
    const Json result = co_await session->call("Page.navigate", std::move(params));
    const auto errorText = result.value("errorText", std::string());
    if (!errorText.empty()) {
      if (!session->disposed) session->reportLoadError(result.value("loaderId", std::string()), errorText);
      throw WebViewError(errorText);
    }
  }

  awaitable<std::string> executeScript(std::string script) override {
    auto session = session_;
    Json params{{"expression", script}, {"returnByValue", true}, {"awaitPromise", true}};
    const Json result = co_await session->call("Runtime.evaluate", std::move(params));
    if (auto details = result.find("exceptionDetails"); details != result.end()) {
      std::string text = details->value("text", std::string("Uncaught"));
      if (auto exception = details->find("exception"); exception != details->end() && exception->is_object()) {
        text = exception->value("description", text);
      }
      throw WebViewScriptError(text);
    }
    const Json remote = result.value("result", Json::object());
    auto value = remote.find("value");
    co_return value == remote.end() ? std::string("null") : value->dump(-1, ' ', false, Json::error_handler_t::replace);
  }

  awaitable<void> setZoomFactor(double zoom) override {
    if (!(zoom > 0) || !std::isfinite(zoom)) throw ArgumentError("zoom", "must be a positive number");
    auto session = session_;
    session->check();
    co_await session->ready.get();
    session->check();
    session->zoom = zoom;
    session->applyMetrics();
    co_await session->settled();
  }

  awaitable<void> setDeviceMetrics(WebViewDeviceMetrics metrics) override {
    if (metrics.width <= 0 || metrics.height <= 0) throw ArgumentError("metrics", "the size must be positive");
    if (!(metrics.deviceScaleFactor > 0) || !std::isfinite(metrics.deviceScaleFactor)) {
      throw ArgumentError("metrics", "the device scale factor must be positive");
    }
    auto session = session_;
    session->check();
    co_await session->ready.get();
    session->check();
    session->metrics = metrics;
    session->applyMetrics();
    co_await session->settled();
  }

  awaitable<void> addScriptOnNewDocument(std::string script) override {
    auto session = session_;
    Json params{{"source", script}};
    co_await session->call("Page.addScriptToEvaluateOnNewDocument", std::move(params));
  }

  awaitable<void> addBinding(std::string name, std::function<void(const std::string&)> onCall) override {
    auto session = session_;
    session->check();
    co_await session->ready.get();
    session->check();
    session->bindings[name] = std::move(onCall);
    Json params{{"name", name}};
    co_await session->call("Runtime.addBinding", std::move(params));
  }

  awaitable<void> serveResources(std::string prefix,
                                 std::function<std::optional<WebViewResource>(const std::string& path)> lookup) override {
    if (prefix.empty()) throw ArgumentError("prefix", "must not be empty");
    auto session = session_;
    session->check();
    co_await session->ready.get();
    session->check();
    auto& resources = session->resources;
    std::erase_if(resources, [&](const auto& entry) { return entry.first == prefix; });
    resources.emplace_back(prefix, std::move(lookup));
    session->enableFetch();
    co_await session->settled();
  }

  void dispatchPointer(WebViewPointerEvent event) override {
    auto& session = *session_;
    session.check();
    static constexpr const char* kTypes[] = {"mousePressed", "mouseReleased", "mouseMoved"};
    static constexpr const char* kButtons[] = {"none", "left", "middle", "right"};
    static constexpr int kButtonBits[] = {0, 1, 4, 2};
    const int bit = kButtonBits[static_cast<int>(event.button)];
    if (event.type == WebViewPointerEvent::Type::pressed) session.buttons |= bit;
    if (event.type == WebViewPointerEvent::Type::released) session.buttons &= ~bit;
    session.post("Input.dispatchMouseEvent",
                 {{"type", kTypes[static_cast<int>(event.type)]},
                  {"x", event.x / session.zoom},
                  {"y", event.y / session.zoom},
                  {"button", kButtons[static_cast<int>(event.button)]},
                  {"buttons", session.buttons},
                  {"clickCount", event.clickCount},
                  {"modifiers", event.modifiers}});
  }

  void dispatchWheel(WebViewWheelEvent event) override {
    auto& session = *session_;
    session.check();
    session.post("Input.dispatchMouseEvent", {{"type", "mouseWheel"},
                                              {"x", event.x / session.zoom},
                                              {"y", event.y / session.zoom},
                                              {"deltaX", event.deltaX},
                                              {"deltaY", event.deltaY},
                                              {"modifiers", event.modifiers}});
  }

  void dispatchKey(WebViewKeyEvent event) override {
    const char* type = event.type == WebViewKeyEvent::Type::up ? "keyUp" : (event.text.empty() ? "rawKeyDown" : "keyDown");
    Json params{{"type", type},
                {"key", event.key},
                {"code", event.code},
                {"windowsVirtualKeyCode", event.windowsVirtualKeyCode},
                {"modifiers", event.modifiers}};
    if (!event.text.empty()) {
      params["text"] = event.text;
      params["unmodifiedText"] = event.text;
    }
    session_->post("Input.dispatchKeyEvent", std::move(params));
  }

  void setComposition(std::string text, int selectionStart, int selectionEnd) override {
    session_->post("Input.imeSetComposition",
                   {{"text", text}, {"selectionStart", selectionStart}, {"selectionEnd", selectionEnd}});
  }

  void insertText(std::string text) override { session_->post("Input.insertText", {{"text", text}}); }

  void setFocused(bool focused) override {
    session_->post("Emulation.setFocusEmulationEnabled", {{"enabled", focused}});
  }

  Subscription onLoadError(std::function<void(const WebViewLoadError&)> listener) override {
    return session_->loadErrors.listen(std::move(listener));
  }
  Subscription onLoadingState(std::function<void(WebViewLoadingState)> listener) override {
    return session_->loadingStates.listen([listener = std::move(listener)](const WebViewLoadingState& s) { listener(s); });
  }
  Subscription onFrame(std::function<void(const WebViewFrame&)> listener) override {
    return session_->frames.listen(std::move(listener));
  }

  void dispose() override {
    auto& session = *session_;
    if (session.disposed) return;
    session.disposed = true;
    session.pendingFrame.reset();
    session.stopWatchingScreencast();
    if (session.browser && !session.sessionId.empty()) {
      session.browser->detach(session.sessionId, "The web view was disposed");
      session.browser->post("Target.closeTarget", {{"targetId", session.targetId}}, {});
    }
    // Coroutines still running keep the browser only for as long as they run.
    session.browser.reset();
    factory_.reset();
  }

  const ChromiumFrameStatistics& frameStatistics() const { return session_->frameStatistics; }

 private:
  std::shared_ptr<FactoryState> factory_;
  std::shared_ptr<Session> session_;
};

class ChromiumFactory final : public WebViewFactory {
 public:
  explicit ChromiumFactory(std::shared_ptr<FactoryState> state) : state_(std::move(state)) {}
  ~ChromiumFactory() override { state_->close(); }
  std::unique_ptr<WebViewController> createController() override {
    return std::make_unique<ChromiumController>(state_);
  }

 private:
  std::shared_ptr<FactoryState> state_;
};

}  // namespace chromium_detail

std::unique_ptr<WebViewFactory> makeChromiumWebViewFactory(const boost::asio::any_io_executor& executor,
                                                           ChromiumOptions options) {
  if (options.screencastQuietRestart <= std::chrono::milliseconds::zero()) {
    throw ArgumentError("screencastQuietRestart", "must be positive");
  }
  auto state = std::make_shared<chromium_detail::FactoryState>();
  state->executor = executor;
  state->options = std::move(options);
  return std::make_unique<chromium_detail::ChromiumFactory>(std::move(state));
}

std::optional<ChromiumFrameStatistics> chromiumFrameStatistics(const WebViewController& controller) {
  const auto* chromium = dynamic_cast<const chromium_detail::ChromiumController*>(&controller);
  if (chromium == nullptr) return std::nullopt;
  return chromium->frameStatistics();
}

}  // namespace tarvik::platform::webview
