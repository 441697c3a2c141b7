#pragma once

#include "platform/async/awaitable_fwd.hpp"
#include "platform/async/subscription.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvik::platform::webview {

/// Thrown by `initialise` when no browser could be started, and by `loadUrl` when a
/// navigation failed before it committed; `what()` is the browser's error text (such as
/// "net::ERR_CONNECTION_REFUSED").
class WebViewError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Thrown by `executeScript` when the script threw; `what()` is the page's exception text.
class WebViewScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A navigation that failed, named by the browser's status (such as "ERR_CONNECTION_REFUSED").
struct WebViewLoadError {
  std::string status;
};

enum class WebViewLoadingState { started, navigationCompleted };

/// The device the page is laid out for: its logical size, the physical pixels per
/// logical pixel, and whether it is a touch device (phones, tablets, foldables).
struct WebViewDeviceMetrics {
  int width = 0;
  int height = 0;
  double deviceScaleFactor = 1.0;
  bool mobile = false;
  bool touch = false;
  bool operator==(const WebViewDeviceMetrics&) const = default;
};

/// One decoded frame of the page: premultiplied ARGB32 rows, `width` pixels each. It has
/// the emulated device's proportions; its size is the browser's choice (headless Chromium
/// sends the device's logical size), so views scale it to the size they show.
struct WebViewFrame {
  int width = 0;
  int height = 0;
  std::shared_ptr<const std::vector<std::uint32_t>> pixels;
  /// Counts frames from 1 in arrival order.
  std::uint64_t sequence = 0;
};

/// Bits of the `modifiers` of input events.
struct WebViewModifiers {
  static constexpr int alt = 1;
  static constexpr int control = 2;
  static constexpr int meta = 4;
  static constexpr int shift = 8;
};

/// Positions are in the emulated device's logical pixels (CSS pixels at page zoom 1; the
/// controller accounts for the page zoom).
struct WebViewPointerEvent {
  enum class Type { pressed, released, moved };
  enum class Button { none, left, middle, right };
  Type type = Type::moved;
  double x = 0;
  double y = 0;
  Button button = Button::none;
  int clickCount = 0;
  int modifiers = 0;
};

struct WebViewWheelEvent {
  double x = 0;
  double y = 0;
  double deltaX = 0;
  double deltaY = 0;
  int modifiers = 0;
};

/// A key as the page sees it: `key` and `code` in the DOM's names ("a", "Enter";
/// "KeyA", "Enter"), `text` what a key press types (empty for none).
struct WebViewKeyEvent {
  enum class Type { down, up };
  Type type = Type::down;
  std::string key;
  std::string code;
  std::string text;
  int windowsVirtualKeyCode = 0;
  int modifiers = 0;
};

/// A resource the view serves itself for addresses under a prefix given to
/// `serveResources` (no port, no file origin).
struct WebViewResource {
  std::string mimeType;
  std::string body;
};

/// One embedded web page. Every operation runs on the loop; the asynchronous ones may be
/// called before an earlier one finished (they are sent in call order). After `dispose`,
/// or when the browser went away, every operation throws `WebViewError`.
class WebViewController {
 public:
  virtual ~WebViewController() = default;

  /// Starts (or attaches to) the browser and opens the page's target. Call once.
  virtual awaitable<void> initialise() = 0;
  /// Navigates and returns when the navigation committed; a failure before that throws
  /// `WebViewError` and also reaches the load-error listeners.
  virtual awaitable<void> loadUrl(std::string url) = 0;
  /// Runs `script` in the page (as an expression; a promise is awaited) and returns its
  /// value as JSON text ("null" for undefined and for values JSON cannot hold).
  virtual awaitable<std::string> executeScript(std::string script) = 0;
  virtual awaitable<void> setZoomFactor(double zoom) = 0;
  virtual awaitable<void> setDeviceMetrics(WebViewDeviceMetrics metrics) = 0;
  /// Runs `script` in every new document of this page before the page's own scripts.
  virtual awaitable<void> addScriptOnNewDocument(std::string script) = 0;
  /// Makes `window[name](text)` in the page deliver `text` to `onCall`. Bindings survive
  /// navigations.
  virtual awaitable<void> addBinding(std::string name, std::function<void(const std::string&)> onCall) = 0;
  /// Answers requests for addresses beginning with `prefix` (such as
  /// "https://tarvik.invalid/monaco/") from `lookup`, given the rest of the path; none
  /// answers 404.
  virtual awaitable<void> serveResources(std::string prefix,
                                         std::function<std::optional<WebViewResource>(const std::string& path)> lookup) = 0;

  virtual void dispatchPointer(WebViewPointerEvent event) = 0;
  virtual void dispatchWheel(WebViewWheelEvent event) = 0;
  virtual void dispatchKey(WebViewKeyEvent event) = 0;
  /// The input method's text being composed (empty ends the composition without text).
  virtual void setComposition(std::string text, int selectionStart, int selectionEnd) = 0;
  /// Text committed by the input method, or pasted.
  virtual void insertText(std::string text) = 0;
  /// Gives or takes the page's keyboard focus.
  virtual void setFocused(bool focused) = 0;

  virtual Subscription onLoadError(std::function<void(const WebViewLoadError&)> listener) = 0;
  virtual Subscription onLoadingState(std::function<void(WebViewLoadingState)> listener) = 0;
  /// The newest frame, as soon as it is decoded; frames that arrive while one is being
  /// decoded replace each other, so listeners only ever see the newest.
  virtual Subscription onFrame(std::function<void(const WebViewFrame&)> listener) = 0;

  /// Ends the page; further calls throw `WebViewError`. The destructor disposes too.
  virtual void dispose() = 0;
};

/// Makes controllers; one browser serves every controller of one factory, and it ends
/// when the factory goes (its owner, the workbench, ending): controllers left over then
/// throw `WebViewError`.
class WebViewFactory {
 public:
  virtual ~WebViewFactory() = default;
  virtual std::unique_ptr<WebViewController> createController() = 0;
};

}  // namespace tarvik::platform::webview
