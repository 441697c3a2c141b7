#pragma once

#include "engine/embedding/engine.hpp"
#include "engine/painting/image.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/weak_ptr.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

union SDL_Event;

namespace tarvik::platform {
class EventLoop;
}

namespace tarvik::engine {
class SemanticsPublisher;
}

namespace tarvik::engine {

/// A top-level window on SDL2 that shows one widget tree.
///
/// The window's events reach the one event loop without polling: on X11 a small watcher
/// thread waits (in `poll`, without touching SDL) until the display connection has data
/// and posts one drain of SDL's queue to the loop, then waits for the loop to finish it;
/// events SDL makes while the host calls it (and all events of the offscreen driver) are
/// drained right after those calls. An idle window runs nothing. Frames are drawn only
/// when something asked for one, at most one per `frameInterval`, into a raster surface
/// whose changed area is copied to the window.
///
/// Keys, text and IME, the pointer, drops of files and text, window focus, the clipboard
/// and cursors go through the tree's `PlatformDispatcher`. Raw event hooks (plug-ins) see
/// every event first and may consume it. While the window is open it keeps the event
/// loop running; `close` lets the loop end.
class WindowHost final : public AppView, private FrameHost {
 public:
  struct Options {
    std::string title = "Tarvik";
    /// Logical size; the window is made this size times the display scale.
    Size size{1280, 800};
    Size minimumSize{};
    /// Logical position on the screen; centred when none.
    std::optional<Offset> origin{};
    /// Shown from the start, or kept hidden until `show` (for example at the first frame).
    bool visible = true;
    Color background = Color::white();
    /// The display scale; taken from the desktop (Xft.dpi) when none.
    std::optional<double> devicePixelRatio{};
    std::chrono::milliseconds frameInterval{16};
    TextDirection textDirection = TextDirection::ltr;
    /// The text style the tree starts from; the app names its font family here (without
    /// one, text uses the engine's fallback list).
    TextStyle defaultTextStyle{.color = Color(0xFF1A1A1A), .fontSize = 14};
    /// Time for frames and input (the real clock when none).
    platform::Clock* clock = nullptr;
    /// Publishes the semantics tree for screen readers while the desktop's accessibility
    /// service says one listens.
    bool publishSemantics = false;
  };

  /// Opens the window; throws StateError WINDOW when SDL cannot make one (no display).
  WindowHost(platform::EventLoop& loop, Options options);
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // --- AppView / PluginView ---
  void setRoot(WidgetRef root) override;
  WidgetsBinding& binding() override { return *binding_; }
  std::uint64_t nativeWindowId() const override;
  double devicePixelRatio() const override { return devicePixelRatio_; }
  [[nodiscard]] platform::Subscription addRawEventHook(std::function<bool(const SDL_Event&)> hook) override;
  [[nodiscard]] platform::Subscription addDragListener(std::function<void(const DropEvent&)> listener) override;

  Scheduler& scheduler() { return *scheduler_; }
  PlatformDispatcher& dispatcher() { return *dispatcher_; }
  /// Logical size of the window's content.
  Size size() const { return size_; }
  /// The SDL video driver in use ("x11", "offscreen", ...).
  std::string videoDriver() const;

  void setTitle(const std::string& title);
  void show();
  void hide();
  bool visible() const;
  /// Redraws the whole window in the next frame.
  void requestRedraw();
  /// Runs `callback` once after the next frame is on screen.
  void addNextFrameCallback(std::function<void()> callback);
  /// Sets the display scale (as a display change does) and relays out.
  void setDevicePixelRatio(double ratio);
  /// The media data the tree sees; size, pixel ratio and reduced motion are the host's.
  void setMedia(MediaQueryData media);
  const MediaQueryData& media() const { return media_; }
  /// Asks the window manager for a dark or a light caption (a hint that GTK-based
  /// desktops follow; others ignore it). Without X11 it does nothing.
  void setDarkCaption(bool dark);
  /// Lays out and paints the whole tree again, for text after the installed fonts changed.
  void relayoutAll();

  /// Called when the user asks to close the window; return false to keep it open. By
  /// default the window closes.
  std::function<bool()> onCloseRequested;
  /// Called once when the window has closed.
  std::function<void()> onClosed;
  /// Called each time the window gains the keyboard focus, after the tree heard of it.
  std::function<void()> onFocusGained;
  void close();
  bool closed() const { return closed_; }

  /// Publishes the tree for screen readers (whether or not the options asked for it).
  void publishSemantics();
  SemanticsPublisher* semanticsPublisher() const { return publisher_.get(); }

  /// Handles one SDL event as if the window system had sent it (the offscreen driver
  /// sends few; tests deliver keys, text, drops and scale changes this way).
  void handleEvent(const SDL_Event& event);
  /// Drains SDL's queue now.
  void pumpEvents();

  int frameCount() const { return frameCount_; }
  /// The last frame as drawn.
  Image snapshot() const;
  /// Writes the last frame as a PNG file.
  void writePng(const std::string& path) const;

 private:
  class Impl;
  struct Events;
  void scheduleFrame() override;
  void drawFrame();
  void present();
  void resize(Size pixels);
  WidgetRef wrap(WidgetRef widget) const;
  void rebuildRoot();

  platform::EventLoop& loop_;
  Options options_;
  std::unique_ptr<platform::Clock> ownClock_;
  platform::Clock& clock_;
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<WidgetsBinding> binding_;
  std::unique_ptr<SemanticsPublisher> publisher_;
  Scheduler* scheduler_ = nullptr;
  PlatformDispatcher* dispatcher_ = nullptr;
  double devicePixelRatio_ = 1.0;
  Size size_;
  MediaQueryData media_{};
  WidgetRef root_;
  bool fullRedraw_ = true;
  bool frameTimerActive_ = false;
  // Whether the frame being drawn sent anything to the screen, and whether the frame
  // before it sent nothing and went unpaced.
  bool sentThisFrame_ = false;
  bool lastFrameUnpaced_ = false;
  platform::Subscription frameTimer_;
  std::optional<platform::TimePoint> lastFrame_;
  int frameCount_ = 0;
  bool closed_ = false;
  platform::WeakPtrFactory<WindowHost> weak_{this};
};

}  // namespace tarvik::engine
