#pragma once

#include "engine/headless/headless_host.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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

/// A text input host that records what the engine asks of it.
class TestTextInputHost final : public TextInputHost {
 public:
  void show(const TextInputConfiguration& configuration) override {
    visible = true;
    this->configuration = configuration;
  }
  void hide() override { visible = false; }
  void setCandidateRect(const Rect& rect) override { candidateRect = rect; }
  void finishComposing() override { ++finishComposingCount; }
  bool visible = false;
  TextInputConfiguration configuration{};
  std::optional<Rect> candidateRect{};
  int finishComposingCount = 0;
};

/// A cursor host that records the shape last shown per device.
class TestMouseCursorHost final : public MouseCursorHost {
 public:
  void setCursor(int device, SystemMouseCursor shape) override { cursors[device] = shape; }
  std::map<int, SystemMouseCursor> cursors;
};

class WidgetTester;

/// One contact driven by a test: down at a point, moves, and up or cancel.
class TestGesture {
 public:
  TestGesture(WidgetTester& tester, int pointer, PointerDeviceKind kind, int buttons, Offset position);
  void moveTo(Offset position);
  void moveBy(Offset delta) { moveTo(position_ + delta); }
  void up();
  void cancel();
  Offset position() const { return position_; }

 private:
  WidgetTester& tester_;
  int pointer_;
  PointerDeviceKind kind_;
  int buttons_;
  Offset position_;
};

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
  /// `done` holds or the time runs out; then pumps a frame. The time is only a ceiling for
  /// work that never ends: sanitized work on a loaded machine can take many seconds.
  bool runAsync(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::milliseconds(30000));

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

  // --- input, delivered through the platform dispatcher as a host would ---

  PlatformDispatcher& dispatcher();
  /// A press and release of the primary button (a mouse click) at the finder's centre or
  /// at a point. Frames are not pumped.
  void tap(const Finder& finder, int buttons = kPrimaryButton);
  void tapAt(Offset position, int buttons = kPrimaryButton, PointerDeviceKind kind = PointerDeviceKind::mouse);
  /// A press held for `duration` (the fake clock advances), then released.
  void longPressAt(Offset position, std::chrono::milliseconds duration = std::chrono::milliseconds(600));
  /// Starts a contact; move and lift it through the returned gesture.
  TestGesture startGesture(Offset position, PointerDeviceKind kind = PointerDeviceKind::mouse,
                           int buttons = kPrimaryButton);
  /// Presses at the finder's centre, moves by `offset` in `steps` equal moves, releases.
  void drag(const Finder& finder, Offset offset, int steps = 5, PointerDeviceKind kind = PointerDeviceKind::mouse);
  void dragFrom(Offset start, Offset offset, int steps = 5, PointerDeviceKind kind = PointerDeviceKind::mouse);
  /// A scroll step (a wheel turn) over the finder's centre or a point; positive `dy`
  /// scrolls towards the end.
  void scroll(const Finder& finder, Offset scrollDelta);
  void scrollAt(Offset position, Offset scrollDelta, PointerDeviceKind kind = PointerDeviceKind::mouse);
  /// Moves the mouse (no button held) to a point; `removeMouse` takes it out of the window.
  void hover(Offset position);
  void removeMouse();
  /// A key press: down then up. Returns whether the down was handled.
  bool sendKeyEvent(LogicalKeyboardKey key, KeyModifiers modifiers = {}, std::optional<std::string> character = {});
  bool sendKeyDown(LogicalKeyboardKey key, KeyModifiers modifiers = {}, std::optional<std::string> character = {});
  bool sendKeyRepeat(LogicalKeyboardKey key, KeyModifiers modifiers = {}, std::optional<std::string> character = {});
  bool sendKeyUp(LogicalKeyboardKey key, KeyModifiers modifiers = {});
  /// Types text as the keyboard would (committed text for the focused field).
  void typeText(const std::string& text);
  /// Input-method events for the focused field.
  void imeCompose(const std::string& text, int cursor = -1, int selectionLength = 0);
  void imeCommit(const std::string& text);
  /// Taps the field to focus it, pumps, and replaces its whole text with `text`.
  void enterText(const Finder& finder, const std::string& text);
  TestTextInputHost& textInputHost() { return *textInputHost_; }
  TestMouseCursorHost& cursorHost() { return *cursorHost_; }
  std::chrono::microseconds now() const;
  int nextPointer() { return ++lastPointer_; }

  Image capture() const { return host_->snapshot(); }
  /// Compares the last frame with `testdata/<name>` of the test's folder.
  GoldenComparison matchesGolden(const std::string& goldenPath, int channelTolerance = 16,
                                 double maxDifferentFraction = 0.005) const;

 private:
  platform::EventLoop loop_;
  std::unique_ptr<platform::FakeClock> clock_;
  std::unique_ptr<HeadlessHost> host_;
  std::unique_ptr<TestTextInputHost> textInputHost_;
  std::unique_ptr<TestMouseCursorHost> cursorHost_;
  int lastPointer_ = 0;
  std::optional<Offset> mousePosition_;
};

}  // namespace tarvik::engine
