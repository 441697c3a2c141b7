#pragma once

#include "engine/headless/xdotool_run.hpp"
#include "engine/window/window_host.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::engine {

/// A window test's frame loop: advances the frame clock by a frame, lets the window read
/// its events (when there is a window yet) and runs the loop, until `done` holds; false
/// when it still does not after `patience` of real time.
inline bool runWindowUntil(WindowHost* host, platform::EventLoop& loop, platform::FakeClock& frameClock,
                           std::chrono::steady_clock::duration patience, const std::function<bool()>& done) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < deadline) {
    frameClock.advance(16ms);
    if (host) host->pumpEvents();
    loop.poll();
    if (done()) return true;
    loop.context().run_one_for(5ms);
  }
  return false;
}

/// A real window driven from a test with xdotool (at `xdotool`). Each step that does not
/// happen within `patience` adds a test failure saying why and answers false.
struct WindowUnderTest {
  WindowHost* host;
  platform::EventLoop& loop;
  platform::FakeClock& frameClock;
  const std::string& xdotool;
  std::chrono::steady_clock::duration patience;

  bool runUntil(const std::function<bool()>& done) const {
    return runWindowUntil(host, loop, frameClock, patience, done);
  }

  /// Runs xdotool with `arguments`, then the frame loop until it ended and `done` holds.
  bool drive(std::vector<std::string> arguments, const std::function<bool()>& done) const {
    const auto problem = driveXdotool(
        xdotool, std::move(arguments), [this](const std::function<bool()>& until) { return runUntil(until); }, done);
    if (problem) ADD_FAILURE() << *problem;
    return !problem;
  }

  /// The centre of the view keyed `key` in window coordinates, none while it is not laid out.
  std::optional<Offset> centreOf(std::string_view key) const { return centreOfKeyed(host->binding().rootElement(), key); }

  /// Moves the pointer onto the view keyed `key` once it is laid out and clicks it.
  bool click(std::string_view key, const std::function<bool()>& done) const {
    std::optional<Offset> at;
    if (!runUntil([&] { return (at = centreOf(key)).has_value(); })) {
      ADD_FAILURE() << key << " never showed";
      return false;
    }
    return drive({"mousemove", "--window", std::to_string(host->nativeWindowId()), std::to_string(int(at->dx)),
                  std::to_string(int(at->dy)), "click", "1"},
                 done);
  }
};

}  // namespace tarvik::engine
