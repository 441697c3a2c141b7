#pragma once

#include "engine/embedding/engine.hpp"
#include "engine/window/window_host.hpp"

#include <functional>
#include <memory>

namespace tarvik::engine {

/// An engine and the window it shows the application in, made and torn down together:
/// the window first (so plug-ins registered with the engine see it), the engine last
/// (plug-ins go before the window does).
class ViewController {
 public:
  /// Throws StateError WINDOW when no window can be opened.
  ViewController(platform::EventLoop& loop, EngineProject project, WindowHost::Options options);
  ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  Engine& engine() { return *engine_; }
  WindowHost& view() { return *view_; }
  /// Draws the whole window again in the next frame.
  void forceRedraw() { view_->requestRedraw(); }
  /// Runs `callback` once after the next frame is on screen (the runner shows its
  /// window then).
  void setNextFrameCallback(std::function<void()> callback) { view_->addNextFrameCallback(std::move(callback)); }

 private:
  std::unique_ptr<WindowHost> view_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace tarvik::engine
