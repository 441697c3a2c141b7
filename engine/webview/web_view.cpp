#include "engine/webview/web_view.hpp"

#include "engine/embedding/texture.hpp"
#include "engine/services/text_input.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/text/utf8.hpp"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace tarvik::engine {

namespace web_view_detail {

namespace wv = platform::webview;

struct NamedKey {
  LogicalKeyboardKey key;
  const char* name;
  const char* code;
  int virtualKey;
};

const NamedKey kNamedKeys[] = {
    {LogicalKeyboardKey::enter, "Enter", "Enter", 13},
    {LogicalKeyboardKey::numpadEnter, "Enter", "NumpadEnter", 13},
    {LogicalKeyboardKey::escape, "Escape", "Escape", 27},
    {LogicalKeyboardKey::tab, "Tab", "Tab", 9},
    {LogicalKeyboardKey::backspace, "Backspace", "Backspace", 8},
    {LogicalKeyboardKey::delete_, "Delete", "Delete", 46},
    {LogicalKeyboardKey::insert, "Insert", "Insert", 45},
    {LogicalKeyboardKey::home, "Home", "Home", 36},
    {LogicalKeyboardKey::end, "End", "End", 35},
    {LogicalKeyboardKey::pageUp, "PageUp", "PageUp", 33},
    {LogicalKeyboardKey::pageDown, "PageDown", "PageDown", 34},
    {LogicalKeyboardKey::arrowLeft, "ArrowLeft", "ArrowLeft", 37},
    {LogicalKeyboardKey::arrowUp, "ArrowUp", "ArrowUp", 38},
    {LogicalKeyboardKey::arrowRight, "ArrowRight", "ArrowRight", 39},
    {LogicalKeyboardKey::arrowDown, "ArrowDown", "ArrowDown", 40},
    {LogicalKeyboardKey::shiftLeft, "Shift", "ShiftLeft", 16},
    {LogicalKeyboardKey::shiftRight, "Shift", "ShiftRight", 16},
    {LogicalKeyboardKey::controlLeft, "Control", "ControlLeft", 17},
    {LogicalKeyboardKey::controlRight, "Control", "ControlRight", 17},
    {LogicalKeyboardKey::altLeft, "Alt", "AltLeft", 18},
    {LogicalKeyboardKey::altRight, "Alt", "AltRight", 18},
    {LogicalKeyboardKey::metaLeft, "Meta", "MetaLeft", 91},
    {LogicalKeyboardKey::metaRight, "Meta", "MetaRight", 92},
    {LogicalKeyboardKey::f1, "F1", "F1", 112},
    {LogicalKeyboardKey::f2, "F2", "F2", 113},
    {LogicalKeyboardKey::f3, "F3", "F3", 114},
    {LogicalKeyboardKey::f4, "F4", "F4", 115},
    {LogicalKeyboardKey::f5, "F5", "F5", 116},
    {LogicalKeyboardKey::f6, "F6", "F6", 117},
    {LogicalKeyboardKey::f7, "F7", "F7", 118},
    {LogicalKeyboardKey::f8, "F8", "F8", 119},
    {LogicalKeyboardKey::f9, "F9", "F9", 120},
    {LogicalKeyboardKey::f10, "F10", "F10", 121},
    {LogicalKeyboardKey::f11, "F11", "F11", 122},
    {LogicalKeyboardKey::f12, "F12", "F12", 123},
};

/// UTF-16 units in the first `codePoints` code points of `text` (the page counts
/// selections in them).
int utf16Offset(const std::string& text, int codePoints) {
  const auto bytes = platform::byteOffsetOfCodePoint(text, static_cast<std::size_t>(std::max(0, codePoints)));
  return static_cast<int>(platform::utf16OffsetOfByte(text, bytes));
}

int modifierBits(const KeyModifiers& m) {
  return (m.alt ? wv::WebViewModifiers::alt : 0) | (m.control ? wv::WebViewModifiers::control : 0) |
         (m.meta ? wv::WebViewModifiers::meta : 0) | (m.shift ? wv::WebViewModifiers::shift : 0);
}

}  // namespace web_view_detail

platform::webview::WebViewKeyEvent webViewKeyEvent(const KeyEvent& event) {
  using namespace web_view_detail;
  wv::WebViewKeyEvent out;
  out.type = event.type == KeyEventType::up ? wv::WebViewKeyEvent::Type::up : wv::WebViewKeyEvent::Type::down;
  out.modifiers = modifierBits(event.modifiers);
  for (const auto& named : kNamedKeys) {
    if (named.key == event.logicalKey) {
      out.key = named.name;
      out.code = named.code;
      out.windowsVirtualKeyCode = named.virtualKey;
      // Enter types a line break or submits a form only as a key that types "\r".
      if (named.virtualKey == 13 && out.type == wv::WebViewKeyEvent::Type::down && !event.modifiers.any()) {
        out.text = "\r";
      }
      return out;
    }
  }
  if (!event.logicalKey.isPrintable()) return out;
  const auto c = static_cast<char32_t>(event.logicalKey.keyId);
  if (event.character) {
    out.key = *event.character;
  } else {
    platform::appendUtf8(out.key, c);
  }
  if (c >= U'a' && c <= U'z') {
    out.code = std::string("Key") + static_cast<char>(c - U'a' + U'A');
    out.windowsVirtualKeyCode = static_cast<int>(c - U'a' + U'A');
  } else if (c >= U'0' && c <= U'9') {
    out.code = std::string("Digit") + static_cast<char>(c);
    out.windowsVirtualKeyCode = static_cast<int>(c);
  } else if (c == U' ') {
    out.code = "Space";
    out.windowsVirtualKeyCode = 32;
  }
  return out;
}

namespace web_view_detail {

class WebViewState final : public State<WebView>, public TextInputClient {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "tarvik.engine.webview");
    texture_ = std::make_shared<ExternalTexture>();
    if (!widget().props.focusNode) ownFocusNode_ = std::make_unique<FocusNode>("WebView");
    listen();
  }

  void didUpdateWidget(const WebView& old) override {
    if (old.props.controller != widget().props.controller) {
      frames_.cancel();
      sentMetrics_.reset();
      listen();
    }
    if (widget().props.deviceMetrics != old.props.deviceMetrics) sentMetrics_.reset();
  }

  void dispose() override {
    tasks_.reset();
    frames_.cancel();
    if (connected_) {
      context().binding().platformDispatcher().clearTextInputClient(this);
      connected_ = false;
    }
  }

  WidgetRef build(BuildContext& context) override {
    const double scale = MediaQuery::of(context).devicePixelRatio;
    FocusNode* node = widget().props.focusNode ? widget().props.focusNode : ownFocusNode_.get();
    return Focus({
        .focusNode = node,
        .autofocus = widget().props.autofocus,
        .onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return onKey(e); },
        .onFocusChange = [this](bool focused) { onFocusChange(focused); },
        .child = LayoutBuilder({.builder = [this, scale](BuildContext&, const BoxConstraints& constraints) -> WidgetRef {
          laidOut(Size{constraints.maxWidth, constraints.maxHeight}, scale);
          return Listener({
              .onPointerDown = [this](const PointerEvent& e) { pointer(e); },
              .onPointerMove = [this](const PointerEvent& e) { pointer(e); },
              .onPointerUp = [this](const PointerEvent& e) { pointer(e); },
              .onPointerHover = [this](const PointerEvent& e) { pointer(e); },
              .onPointerSignal = [this](const PointerEvent& e) { wheel(e); },
              .behavior = HitTestBehavior::opaque,
              .child = Texture({.texture = texture_, .fit = BoxFit::fill}),
          });
        }}),
    });
  }

  // TextInputClient
  void commitText(const TextCommitEvent& event) override {
    composing_.clear();
    send([&](wv::WebViewController& c) { c.insertText(event.text); });
  }
  void updateComposing(const TextComposingEvent& event) override {
    composing_ = event.text;
    const int start = utf16Offset(event.text, event.cursor);
    const int end = utf16Offset(event.text, event.cursor + event.selectionLength);
    send([&](wv::WebViewController& c) { c.setComposition(event.text, start, end); });
  }
  void connectionClosed() override { connected_ = false; }

 private:
  wv::WebViewController* controller() const { return widget().props.controller; }

  /// Input to a page that is gone or not yet there goes nowhere; the view never fails for it.
  template <class F>
  void send(F&& fn) {
    auto* c = controller();
    if (!c) return;
    try {
      fn(*c);
    } catch (const wv::WebViewError&) {
      platform::ignoreFailure("tarvik.engine.webview", "input to a page that is gone or not yet there goes nowhere");
    }
  }

  void listen() {
    auto* c = controller();
    if (!c) return;
    frames_ = c->onFrame([texture = texture_](const wv::WebViewFrame& frame) {
      if (!frame.pixels || frame.width <= 0 || frame.height <= 0) return;
      texture->setFrame(Image::fromPixels(frame.width, frame.height, frame.pixels->data(), frame.width * 4));
    });
  }

  /// The page's device: the caller's, or the view's own size at the display's scale.
  wv::WebViewDeviceMetrics pageMetrics() const {
    if (widget().props.deviceMetrics) return *widget().props.deviceMetrics;
    return wv::WebViewDeviceMetrics{std::max(1, static_cast<int>(std::lround(size_.width))),
                                    std::max(1, static_cast<int>(std::lround(size_.height))), scale_, false, false};
  }

  void laidOut(Size size, double scale) {
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width <= 0 || size.height <= 0) return;
    size_ = size;
    scale_ = scale;
    auto* c = controller();
    if (!c) return;
    const auto metrics = pageMetrics();
    if (sentMetrics_ == metrics) return;
    sentMetrics_ = metrics;
    auto task = [](wv::WebViewController* controller, wv::WebViewDeviceMetrics m,
                   platform::WeakPtr<WebViewState> self) -> awaitable<void> {
      // The view may have gone, or moved to another controller, before this ran.
      if (!self || self->controller() != controller) co_return;
      try {
        co_await controller->setDeviceMetrics(m);
      } catch (const wv::WebViewError&) {
        // A page that is not initialised yet gets its metrics on the next layout.
        if (self) self->sentMetrics_.reset();
      }
    };
    tasks_->spawn(task(c, metrics, weak_.weak()));
  }

  /// From the view's box to the page's logical pixels.
  Offset toPage(Offset local) const {
    const auto metrics = pageMetrics();
    if (size_.width <= 0 || size_.height <= 0) return local;
    return {local.dx * metrics.width / size_.width, local.dy * metrics.height / size_.height};
  }

  static wv::WebViewPointerEvent::Button buttonOf(int buttons) {
    if (buttons & kPrimaryButton) return wv::WebViewPointerEvent::Button::left;
    if (buttons & kSecondaryButton) return wv::WebViewPointerEvent::Button::right;
    if (buttons & kMiddleButton) return wv::WebViewPointerEvent::Button::middle;
    return wv::WebViewPointerEvent::Button::none;
  }

  void pointer(const PointerEvent& e) {
    const Offset at = toPage(e.localPosition);
    wv::WebViewPointerEvent out;
    out.x = at.dx;
    out.y = at.dy;
    if (e.isDown()) {
      FocusNode* node = widget().props.focusNode ? widget().props.focusNode : ownFocusNode_.get();
      if (node && !node->hasFocus()) node->requestFocus();
      // Presses close in time and place count up, as a double or triple click.
      const bool again = e.timeStamp - lastDownTime_ < std::chrono::milliseconds(500) &&
                         std::abs(e.position.dx - lastDownPosition_.dx) < 4 &&
                         std::abs(e.position.dy - lastDownPosition_.dy) < 4;
      clickCount_ = again ? clickCount_ + 1 : 1;
      lastDownTime_ = e.timeStamp;
      lastDownPosition_ = e.position;
      pressed_ = buttonOf(e.buttons);
      out.type = wv::WebViewPointerEvent::Type::pressed;
      out.button = pressed_;
      out.clickCount = clickCount_;
    } else if (e.isUp()) {
      out.type = wv::WebViewPointerEvent::Type::released;
      out.button = pressed_;
      out.clickCount = clickCount_;
      pressed_ = wv::WebViewPointerEvent::Button::none;
    } else {
      out.type = wv::WebViewPointerEvent::Type::moved;
    }
    out.modifiers = modifiers_;
    send([&](wv::WebViewController& c) { c.dispatchPointer(out); });
  }

  void wheel(const PointerEvent& e) {
    if (!e.isScroll()) return;
    const Offset at = toPage(e.localPosition);
    const auto metrics = pageMetrics();
    const double sx = size_.width > 0 ? metrics.width / size_.width : 1.0;
    const double sy = size_.height > 0 ? metrics.height / size_.height : 1.0;
    send([&](wv::WebViewController& c) {
      c.dispatchWheel({at.dx, at.dy, e.scrollDelta.dx * sx, e.scrollDelta.dy * sy, modifiers_});
    });
  }

  KeyEventResult onKey(const KeyEvent& e) {
    modifiers_ = modifierBits(e.modifiers);
    const auto key = webViewKeyEvent(e);
    if (key.key.empty()) return KeyEventResult::ignored;
    send([&](wv::WebViewController& c) { c.dispatchKey(key); });
    // The page takes its keys, Tab included; typed text still arrives as text input.
    return KeyEventResult::handled;
  }

  void onFocusChange(bool focused) {
    auto& dispatcher = context().binding().platformDispatcher();
    if (focused) {
      dispatcher.setTextInputClient(this, {.multiline = true});
      connected_ = true;
    } else {
      if (!composing_.empty()) {
        // The composition ends with the page keeping what was composed, as fields do.
        const auto kept = composing_;
        composing_.clear();
        send([&](wv::WebViewController& c) { c.insertText(kept); });
        if (connected_) dispatcher.finishComposing();
      }
      if (connected_) dispatcher.clearTextInputClient(this);
      connected_ = false;
    }
    send([&](wv::WebViewController& c) { c.setFocused(focused); });
  }

  std::shared_ptr<ExternalTexture> texture_;
  std::unique_ptr<FocusNode> ownFocusNode_;
  platform::Subscription frames_;
  Size size_{};
  double scale_ = 1.0;
  std::optional<wv::WebViewDeviceMetrics> sentMetrics_;
  bool connected_ = false;
  std::string composing_;
  int modifiers_ = 0;
  int clickCount_ = 0;
  std::chrono::microseconds lastDownTime_{-1'000'000'000};
  Offset lastDownPosition_{};
  wv::WebViewPointerEvent::Button pressed_ = wv::WebViewPointerEvent::Button::none;
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<WebViewState> weak_{this};
};

}  // namespace web_view_detail

std::unique_ptr<StateBase> WebView::createState() const { return std::make_unique<web_view_detail::WebViewState>(); }

}  // namespace tarvik::engine
