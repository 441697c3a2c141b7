#pragma once

#include "engine/headless/headless_host.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace tarvik::engine {

/// Selects elements of the tree under test.
struct Finder {
  std::function<bool(const Element&)> matches;
  std::string description;
};

namespace find {
Finder byKey(const Key& key);
/// Elements of text widgets (`Text`, `RichText`) whose whole text equals `text`.
Finder text(const std::string& text);
/// Text widgets whose text contains `fragment`.
Finder textContaining(const std::string& fragment);
Finder byTypeInfo(const std::type_info& type, std::string name);
template <class W>
Finder byType() {
  return byTypeInfo(typeid(W), typeid(W).name());
}
Finder byPredicate(std::function<bool(const Widget&)> predicate, std::string description = "predicate");
}  // namespace find

/// Outcome of comparing a rendering with a golden PNG.
struct GoldenComparison {
  bool matches = false;
  bool updated = false;          // the golden was (re)written because TARVIK_UPDATE_GOLDENS is set
  double differentFraction = 0;  // share of pixels outside the channel tolerance
  std::string message;
};

/// Compares an image with the PNG at `path`. Pixels differ when any channel differs by
/// more than `channelTolerance`; the images match when at most `maxDifferentFraction` of
/// the pixels differ. With the environment variable TARVIK_UPDATE_GOLDENS=1 the golden
/// is written instead.
GoldenComparison compareWithGolden(const Image& image, const std::string& path, int channelTolerance = 16,
                                   double maxDifferentFraction = 0.005);

/// Drives a widget tree in tests: a headless host on its own event loop with a fake
/// clock that frames follow.
class WidgetTester {
 public:
  explicit WidgetTester(Size size = {800, 600}, double devicePixelRatio = 1.0);
  ~WidgetTester();

  HeadlessHost& host() { return *host_; }
  WidgetsBinding& binding() { return host_->binding(); }
  platform::EventLoop& loop() { return loop_; }
  platform::FakeClock& clock() { return *clock_; }

  /// Shows `widget` and draws a frame.
  void pumpWidget(WidgetRef widget);
  /// Moves the fake clock by `elapsed` (running what falls due) and draws a frame when
  /// one was asked for.
  void pump(std::chrono::milliseconds elapsed = std::chrono::milliseconds(0));
  /// Pumps frames until none is asked for (at most `maxFrames`); returns the count.
  int pumpAndSettle(std::chrono::milliseconds step = std::chrono::milliseconds(16), int maxFrames = 200);
  /// Runs the real event loop (for work off the loop, such as image decoding) until
  /// `done` holds or the time runs out; then pumps a frame.
  bool runAsync(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

  std::vector<Element*> findAll(const Finder& finder) const;
  /// The one element matching; throws StateError for none or several.
  Element& element(const Finder& finder) const;
  bool exists(const Finder& finder) const { return !findAll(finder).empty(); }
  RenderObject& renderObject(const Finder& finder) const;
  template <class R>
  R& renderObjectAs(const Finder& finder) const {
    return dynamic_cast<R&>(renderObject(finder));
  }
  template <class W>
  const W& widget(const Finder& finder) const {
    return dynamic_cast<const W&>(element(finder).widget());
  }
  template <class S>
  S& state(const Finder& finder) const {
    return dynamic_cast<S&>(dynamic_cast<StatefulElement&>(element(finder)).state());
  }
  /// The global rectangle of the element's render box (logical pixels).
  Rect getRect(const Finder& finder) const;
  Offset getCenter(const Finder& finder) const { return getRect(finder).center(); }
  Size getSize(const Finder& finder) const { return getRect(finder).size(); }
  /// Render objects under a global point, deepest first.
  std::vector<RenderObject*> hitTest(Offset position);

  Image capture() const { return host_->snapshot(); }
  /// Compares the last frame with `testdata/<name>` of the test's folder.
  GoldenComparison matchesGolden(const std::string& goldenPath, int channelTolerance = 16,
                                 double maxDifferentFraction = 0.005) const;

 private:
  platform::EventLoop loop_;
  std::unique_ptr<platform::FakeClock> clock_;
  std::unique_ptr<HeadlessHost> host_;
};

}  // namespace tarvik::engine
