#pragma once

#include "engine/embedding/binary_messenger.hpp"
#include "engine/services/drop_event.hpp"
#include "platform/async/subscription.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

union SDL_Event;

extern "C" {
/// The C handle of a plug-in registrar, as plug-in libraries receive it in their
/// registration function.
typedef struct TarvikPluginRegistrar* TarvikPluginRegistrarRef;
}

namespace tarvik::engine {

/// What a plug-in may know of the view it serves.
class PluginView {
 public:
  virtual ~PluginView() = default;
  /// The native window (an X11 window id); 0 when there is none (offscreen).
  virtual std::uint64_t nativeWindowId() const = 0;
  /// Device pixels per logical pixel.
  virtual double devicePixelRatio() const = 0;
  /// `hook` sees every window-system event before the widgets do; returning true
  /// consumes the event.
  [[nodiscard]] virtual platform::Subscription addRawEventHook(std::function<bool(const SDL_Event&)> hook) = 0;
  /// `listener` hears the drags from other programs that carry files or text: each
  /// `enter`, `over` and `leave`, and the `drop` with its items. A host that learns of a
  /// drag only when it is dropped sends the `drop` alone.
  [[nodiscard]] virtual platform::Subscription addDragListener(std::function<void(const DropEvent&)> listener) = 0;
};

/// A plug-in's state, owned by its registrar and destroyed with the engine.
class Plugin {
 public:
  virtual ~Plugin() = default;
};

/// Through this a plug-in library sets itself up: the platform end of the messenger for
/// its channels, the view, and ownership of its plug-in object.
class PluginRegistrar {
 public:
  PluginRegistrar(std::string name, BinaryMessenger& messenger, PluginView* view, platform::EventLoop& loop);
  ~PluginRegistrar();
  PluginRegistrar(const PluginRegistrar&) = delete;
  PluginRegistrar& operator=(const PluginRegistrar&) = delete;

  const std::string& name() const { return name_; }
  BinaryMessenger& messenger() { return messenger_; }
  /// Null without a view (a headless engine).
  PluginView* view() const { return view_; }
  /// The event loop the engine and its channels run on.
  platform::EventLoop& loop() const { return loop_; }
  void addPlugin(std::unique_ptr<Plugin> plugin);

  TarvikPluginRegistrarRef handle() { return reinterpret_cast<TarvikPluginRegistrarRef>(this); }
  static PluginRegistrar& fromHandle(TarvikPluginRegistrarRef handle);

 private:
  std::string name_;
  BinaryMessenger& messenger_;
  PluginView* view_;
  platform::EventLoop& loop_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
};

}  // namespace tarvik::engine
