// What the program's road tests over devcloud share: devcloud on free ports, clicks in the
// program's window, and the browser's part of the sign-in in a headless Chromium.
#pragma once

#include "platform/async/event_loop.hpp"
#include "platform/dbus/fake_file_chooser.hpp"
#include "platform/webview/chromium_web_view.hpp"
#include "runner/program_test_support.hpp"

#include <boost/asio/executor_work_guard.hpp>

#include <algorithm>

#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tarvik::runner::program_testing {

inline std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// The words after `prefix` on the first line of `text` that begins with it.
inline std::vector<std::string> wordsAfter(const std::string& text, const std::string& prefix) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::istringstream stream(line.substr(prefix.size()));
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
  }
  return {};
}

/// The word after `label` among `words`; empty when absent.
inline std::string after(const std::vector<std::string>& words, const std::string& label) {
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == label) return words[i + 1];
  }
  return {};
}

/// How many processes have a command line that holds `part`.
inline int processesWith(const std::string& part) {
  int found = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string line = readText(entry.path() / "cmdline");
    for (char& c : line) c = c == '\0' ? ' ' : c;
    if (line.find(part) != std::string::npos) ++found;
  }
  return found;
}

/// How much longer than its stated time a wait may take. A deadline only stops a test that
/// would otherwise hang: the program, its browser and devcloud share a machine that may be
/// small and busy with other tests, and a wait that succeeds returns as soon as it holds.
inline constexpr int kDeadlineSlack = 3;

/// Waits until `ready` holds, at most `timeout` (times the slack).
template <class Ready>
inline bool waitFor(Ready ready, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout * kDeadlineSlack;
  while (Clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return ready();
}

/// devcloud on free ports with a published release newer than the program.
struct DevCloud {
  pid_t pid = -1;
  fs::path log;
  std::string api, web, feedUrl, keyId, publicKey, authority;

  explicit DevCloud(const fs::path& scratch, std::vector<std::string> extra = {}) {
    const fs::path release = scratch / "release";
    fs::create_directories(release / "bin");
    std::ofstream(release / "bin" / "tarvik") << "#!/bin/sh\nexit 0\n";
    std::ofstream(release / "README") << "Tarvik 99.0.0\n";
    log = scratch / "devcloud.log";
    std::vector<std::string> args{TARVIK_DEVCLOUD_PROGRAM, "--port", "0", "--web-port", "0", "--feed-port", "0", "--data",
                                  (scratch / "devcloud").string(), "--publish-release", release.string(),
                                  "--release-version", "99.0.0", "--release-build", "100"};
    args.insert(args.end(), extra.begin(), extra.end());
    pid = spawn(args, {}, log);
    waitFor([&] { return readText(log).find("devcloud: release key") != std::string::npos; }, 30s);
    const std::string text = readText(log);
    const auto server = wordsAfter(text, "devcloud: api ");
    if (server.empty()) return;
    api = server.front();
    web = after(server, "web");
    authority = after(server, "authority");
    const auto feed = wordsAfter(text, "devcloud: update feed ");
    if (!feed.empty()) feedUrl = feed.front();
    const auto key = wordsAfter(text, "devcloud: release key ");
    if (key.size() == 2) {
      keyId = key[0];
      publicKey = key[1];
    }
  }
  ~DevCloud() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      waitExit(pid, 10s);
    }
  }
};

/// Clicks at a point of the window, in its pixels.
inline void click(const std::string& display, Window w, int x, int y) {
  const pid_t pid = spawn({"xdotool", "mousemove", "--window", std::to_string(w), std::to_string(x), std::to_string(y),
                           "click", "1"},
                          {{"DISPLAY", display}});
  waitExit(pid, 10s);
  std::this_thread::sleep_for(300ms);
}

/// The browser's part of the sign-in: the address the program opened, the devcloud form
/// filled with `email` and sent, and the redirect to the program's callback followed.
inline bool signInWithBrowser(const std::string& address, const std::string& email, const fs::path& profiles) {
  platform::EventLoop loop;
  platform::webview::ChromiumOptions options;
  options.profileParent = profiles;
  auto factory = platform::webview::makeChromiumWebViewFactory(loop.executor(), options);
  auto page = factory->createController();
  auto script = [&](std::string text) { return loop.runUntilComplete(page->executeScript(std::move(text))); };
  loop.runUntilComplete(page->initialise());
  loop.runUntilComplete(page->loadUrl(address));
  const bool formShown = waitFor([&] { return script("!!document.querySelector('input[name=email]')") == "true"; }, 20s);
  if (!formShown) return false;
  script("(() => { document.querySelector('input[name=email]').value = '" + email +
         "'; document.querySelector('form').submit(); return true; })()");
  const bool answered = waitFor(
      [&] {
        return script("location.pathname === '/customer-auth/callback' && document.readyState === 'complete'") ==
               "true";
      },
      20s);
  page->dispose();
  return answered;
}

/// Waits until the point of the window is at least `minimum` bright (the mean of its
/// channels), at most `timeout`: how the test sees that a screen, menu or button is up.
inline bool waitForLight(Xvfb& x, Window w, int px, int py, int minimum, std::chrono::milliseconds timeout) {
  return waitFor([&] { return x.brightnessAt(w, px, py) >= minimum; }, timeout);
}

/// Whether a column of the window crosses devcloud's blue (the base app's booking button,
/// a revision page's band) between `top` and `bottom`.
inline bool columnShowsTheBlue(Xvfb& x, Window w, int column, int top, int bottom) {
  XImage* image = XGetImage(x.display, w, column, top, 1, unsigned(bottom - top), AllPlanes, ZPixmap);
  if (!image) return false;
  bool found = false;
  for (int y = 0; y < bottom - top && !found; ++y) {
    const unsigned long p = XGetPixel(image, 0, y);
    const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
    found = r < 90 && g > 100 && g < 160 && b > 200;
  }
  XDestroyImage(image);
  return found;
}

/// Runs xdotool with `args` on `display` and waits for it to finish.
inline void xdotool(const std::string& display, std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  waitExit(spawn(args, {{"DISPLAY", display}}), 10s);
}

struct Pixel {
  int r, g, b;
};

/// How many pixels of the window's rectangle satisfy `test`.
inline int countPixels(Xvfb& x, Window w, int left, int top, int width, int height,
                       const std::function<bool(Pixel)>& test) {
  XImage* image = XGetImage(x.display, w, left, top, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return -1;
  int count = 0;
  for (int py = 0; py < height; ++py) {
    for (int px = 0; px < width; ++px) {
      const unsigned long p = XGetPixel(image, px, py);
      if (test({int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)})) ++count;
    }
  }
  XDestroyImage(image);
  return count;
}

inline bool bright(Pixel p) { return (p.r + p.g + p.b) / 3 >= 150; }
/// Lighter than the dark theme's page and sidebar: a menu's panel.
inline bool lifted(Pixel p) { return (p.r + p.g + p.b) / 3 >= 32; }
/// A colour, not a grey: what syntax colours, badges and coloured output are drawn in.
inline bool coloured(Pixel p) { return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) >= 60; }

/// The pixels of a part of the window, clipped to it; empty when the window is gone.
inline std::string windowPixels(Xvfb& x, Window w, int left, int top, int width, int height) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(x.display, w, &a)) return {};
  left = std::clamp(left, 0, std::max(0, a.width - 1));
  top = std::clamp(top, 0, std::max(0, a.height - 1));
  width = std::min(width, a.width - left);
  height = std::min(height, a.height - top);
  if (width <= 0 || height <= 0) return {};
  XImage* image = XGetImage(x.display, w, left, top, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return {};
  std::string out;
  out.reserve(std::size_t(width) * std::size_t(height) * 4);
  for (int y = 0; y < height; ++y) {
    for (int px = 0; px < width; ++px) {
      const unsigned long p = XGetPixel(image, px, y);
      out.append(reinterpret_cast<const char*>(&p), 4);
    }
  }
  XDestroyImage(image);
  return out;
}

/// Clicks into a text field and waits until the field shows that it took the focus (its
/// caret or focus ring changes the band of the window around the point: an empty field's
/// caret stands at its start), clicking once more while it does not: keys typed before the
/// program handled the click would go nowhere. The band is first let settle, so that a
/// hover effect is not taken for the focus.
inline bool clickToType(Xvfb& x, Window w, int px, int py) {
  auto area = [&] { return windowPixels(x, w, 0, py - 40, 1 << 14, 80); };
  xdotool(x.name, {"mousemove", "--window", std::to_string(w), std::to_string(px), std::to_string(py)});
  std::string before = area();
  for (int i = 0; i < 15; ++i) {
    std::this_thread::sleep_for(200ms);
    std::string now = area();
    if (now == before) break;
    before = std::move(now);
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    click(x.name, w, px, py);
    if (waitFor([&] { return area() != before; }, 5s)) return true;
  }
  return false;
}

/// The sign-in from the login card: "GitHub로 계속" makes the program open devcloud's
/// address (recorded in `opened`), and the test's browser signs in there as `email`. An
/// error message, or none.
inline std::optional<std::string> signInFromTheLoginCard(Xvfb& x, Window w, const fs::path& opened,
                                                         const std::string& email, const fs::path& profiles,
                                                         const fs::path& programLog) {
  // On a busy machine the first click can land while the login screen is still coming in;
  // a second one lands on the same button or, once the sign-in started, on "브라우저 다시
  // 열기", which opens the same address again.
  bool asked = false;
  for (int attempt = 0; attempt < 3 && !asked; ++attempt) {
    click(x.name, w, 640, 412);
    asked = waitFor([&] { return fs::exists(opened) && !readText(opened).empty(); }, 10s);
  }
  if (!asked) return "the program opened no address; " + readText(programLog);
  std::string address = readText(opened);
  while (!address.empty() && address.back() == '\n') address.pop_back();
  address = address.substr(address.rfind('\n') + 1);
  if (!signInWithBrowser(address, email, profiles)) return std::string("the browser did not reach the callback");
  return std::nullopt;
}

/// The environment of a program run over `cloud`: its own folders under `home`, and an
/// opener on PATH that records each address the program opens in `opened`.
inline std::map<std::string, std::optional<std::string>> cloudProgramEnvironment(const Xvfb& x, const Scratch& scratch,
                                                                                const std::string& api,
                                                                                const fs::path& opened) {
  const fs::path bin = scratch.dir / "bin";
  const fs::path home = scratch.dir / "home";
  fs::create_directories(bin);
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  auto env = programEnvironment(x.name, scratch);
  env["PATH"] = bin.string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  env["XDG_CONFIG_HOME"] = (home / "config").string();
  env["XDG_DATA_HOME"] = (home / "data").string();
  env["XDG_STATE_HOME"] = (home / "state").string();
  env["XDG_CACHE_HOME"] = (home / "cache").string();
  env["TARVIK_CLOUD_API"] = api;
  return env;
}

/// An event loop of the test's own on a thread of its own, for the fakes that serve the
/// program while the test drives its window. What `setup` makes, it makes on that thread
/// (GLib's contexts belong to the thread that iterates them); it goes there too.
class LoopThread {
 public:
  using Setup = std::function<std::shared_ptr<void>(platform::EventLoop&)>;

  explicit LoopThread(Setup setup) {
    std::promise<void> ready;
    thread_ = std::thread([this, &ready, setup = std::move(setup)] {
      try {
        held_ = setup(loop_);
        ready.set_value();
      } catch (...) {
        ready.set_exception(std::current_exception());
        return;
      }
      loop_.run();
    });
    try {
      ready.get_future().get();
    } catch (...) {
      thread_.join();
      throw;
    }
  }
  ~LoopThread() {
    onLoop([this] {
      held_.reset();
      guard_.reset();
    });
    loop_.stop();
    thread_.join();
  }
  LoopThread(const LoopThread&) = delete;
  LoopThread& operator=(const LoopThread&) = delete;

  /// Runs `fn` on the loop's thread and waits for it.
  void onLoop(const std::function<void()>& fn) {
    std::promise<void> done;
    loop_.post([&] {
      fn();
      done.set_value();
    });
    done.get_future().wait();
  }

 private:
  platform::EventLoop loop_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guard_{
      boost::asio::make_work_guard(loop_.context())};
  std::shared_ptr<void> held_;
  std::thread thread_;
};

/// A session bus of the road's own, with an unlocked keyring, for a road that puts fakes
/// of desktop services on it: the roads beside it keep theirs. The program gets it through
/// `env`, and this process through DBUS_SESSION_BUS_ADDRESS while it lives (a road runs
/// in a process of its own).
class PrivateDesktopBus {
 public:
  PrivateDesktopBus(const Scratch& scratch, std::map<std::string, std::optional<std::string>>& env)
      : address_("unix:path=" + (scratch.dir / "bus").string()) {
    const fs::path log = scratch.dir / "bus.log";
    pid_ = spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address_}, env, log);
    if (!waitFor([&] { return fs::exists(scratch.dir / "bus"); }, 10s)) return;
    env["DBUS_SESSION_BUS_ADDRESS"] = address_;
    // The keyring keeps its files and control socket in the program's own folders.
    const pid_t keyring =
        spawn({"sh", "-c", "printf tarvik-road | gnome-keyring-daemon --unlock --components=secrets"}, env, log);
    ready_ = waitExit(keyring, 20s) == 0;
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) previous_ = old;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~PrivateDesktopBus() {
    if (previous_) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_->c_str(), 1);
    } else {
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      waitExit(pid_, 5s);
    }
  }
  PrivateDesktopBus(const PrivateDesktopBus&) = delete;
  PrivateDesktopBus& operator=(const PrivateDesktopBus&) = delete;

  bool ready() const { return ready_; }

 private:
  std::string address_;
  pid_t pid_ = -1;
  bool ready_ = false;
  std::optional<std::string> previous_;
};

/// The desktop portal's file chooser on the session bus of this process (a `PrivateDesktopBus`).
class PortalThread {
 public:
  PortalThread()
      : thread_([this](platform::EventLoop& loop) {
          auto connection = loop.runUntilComplete(platform::dbus_testing::connectForTest(loop.executor()));
          auto chooser = std::make_shared<platform::dbus_testing::FakeFileChooser>(std::move(connection));
          loop.runUntilComplete(chooser->own());
          chooser_ = chooser.get();
          return chooser;
        }) {}

  /// How the next dialog ends: with `file` (or folder) chosen.
  void answerWith(const fs::path& file) {
    thread_.onLoop([this, uri = "file://" + file.string()] { chooser_->next = platform::dbus_testing::Answer{0, {uri}}; });
  }
  /// The methods asked so far, in order.
  std::vector<std::string> asked() {
    std::vector<std::string> methods;
    thread_.onLoop([&] {
      for (const auto& a : chooser_->asked) methods.push_back(a.method);
    });
    return methods;
  }

 private:
  platform::dbus_testing::FakeFileChooser* chooser_ = nullptr;
  LoopThread thread_;
};

}  // namespace tarvik::runner::program_testing
