#pragma once

#include "engine/window/window_host.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <functional>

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

}  // namespace tarvik::engine
