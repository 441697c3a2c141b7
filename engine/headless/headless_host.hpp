#pragma once

#include "engine/painting/rasterizer.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/clock.hpp"

#include <chrono>
#include <memory>
#include <string>

namespace tarvik::platform {
class EventLoop;
}

namespace tarvik::engine {

/// Runs a widget tree without a window: frames render into an in-memory surface at the
/// given logical size and device pixel ratio, and can be saved as PNG. Frames happen when
/// `pumpFrame` is called, or, with a frame pump, one interval after a frame was asked for
/// on the given clock (a fake clock in tests). Frames run through the tree's `Scheduler`.
class HeadlessHost final : public FrameHost {
 public:
  struct Options {
    Size size{800, 600};
    double devicePixelRatio = 1.0;
    Color background = Color::white();
    /// Media data the tree sees; size and pixel ratio are taken from above.
    MediaQueryData media{};
    TextDirection textDirection = TextDirection::ltr;
    /// The text style the tree starts from; the app names its font family here (without
    /// one, text uses the engine's fallback list).
    TextStyle defaultTextStyle{.color = Color(0xFF1A1A1A), .fontSize = 14};
    /// The time frames are stamped with (tickers, animations); the real clock when none.
    platform::Clock* clock = nullptr;
  };

  HeadlessHost(platform::EventLoop& loop, Options options);
  ~HeadlessHost() override;

  WidgetsBinding& binding() { return *binding_; }
  Scheduler& scheduler() { return binding_->scheduler(); }
  const Options& options() const { return options_; }
  /// Shows `widget` under media data, a text direction and a default text style.
  void setRoot(WidgetRef widget);
  void setSize(Size size, double devicePixelRatio);
  void setMedia(MediaQueryData media);

  /// Builds, lays out, paints and composites one frame.
  void pumpFrame();
  /// Whether the tree wants a frame (the scheduler's flag).
  bool frameRequested() const { return binding_->scheduler().hasScheduledFrame(); }
  int frameCount() const { return frameCount_; }
  /// The device area redrawn by the last frame.
  Rect lastDamage() const { return lastDamage_; }

  /// Draws a frame automatically `interval` after one is asked for, on `clock`.
  void startFramePump(platform::Clock& clock, std::chrono::milliseconds interval = std::chrono::milliseconds(16));
  void stopFramePump();

  RasterSurface& surface() { return *surface_; }
  Image snapshot() const { return surface_->snapshot(); }
  std::vector<std::uint8_t> encodePng() const { return surface_->encodePng(); }
  /// Writes the last frame as a PNG file (atomically).
  void writePng(const std::string& path) const;

  void scheduleFrame() override;

 private:
  WidgetRef wrap(WidgetRef widget) const;
  void present();
  platform::EventLoop& loop_;
  Options options_;
  std::unique_ptr<platform::Clock> ownClock_;
  std::unique_ptr<WidgetsBinding> binding_;
  std::unique_ptr<RasterSurface> surface_;
  WidgetRef root_;
  bool fullRedraw_ = true;
  int frameCount_ = 0;
  Rect lastDamage_;
  platform::Clock* pumpClock_ = nullptr;
  std::chrono::milliseconds pumpInterval_{16};
  platform::Subscription pumpTimer_;
};

}  // namespace tarvik::engine
