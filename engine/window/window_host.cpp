#include "engine/window/window_host.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/painting/rasterizer.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "engine/window/semantics_publisher.hpp"
#include "engine/window/xdnd_target.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/broadcast.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/atspi/atspi_bridge.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"
#include "platform/fs/atomic_file.hpp"
#include "platform/text/utf8.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <SDL.h>
#include <SDL_syswm.h>
#include <cairo.h>
#include <gio/gio.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace tarvik::engine {

namespace {

constexpr const char* kLogger = "tarvik.engine.window";

// SDL's video subsystem, shared by the windows of the process.
int sdlUsers = 0;

void sdlAcquire() {
  if (sdlUsers++ > 0 || SDL_WasInit(SDL_INIT_VIDEO)) return;
  // The loop handles signals (or the default action does): SDL must not turn them into
  // quit events that nobody pumps.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
  // The click that brings the window to the front also reaches the widget under it.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // Frames are drawn in software; the window surface needs no GL context (and no GL
  // driver loaded into the process).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    --sdlUsers;
    throw platform::StateError("WINDOW", std::string("cannot start the window system: ") + SDL_GetError());
  }
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  SDL_EventState(SDL_DROPTEXT, SDL_ENABLE);
  SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
  SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
}

void sdlRelease() {
  // The video subsystem stays up for the life of the process once started: quitting it
  // unloads the libraries SDL loaded for it (D-Bus for the input method) with state they
  // keep, and a later window would load them again.
  --sdlUsers;
}

/// Has the X server fill `window` with `color` wherever it is exposed, as the same pixel
/// value a frame would send; false when the window's pixels are not red, green and blue
/// fields.
bool setServerBackground(Display* display, ::Window window, Color color) {
  XWindowAttributes attributes;
  if (!window || !XGetWindowAttributes(display, window, &attributes) || !attributes.visual) return false;
  const Visual& visual = *attributes.visual;
  if ((visual.c_class != TrueColor && visual.c_class != DirectColor) || attributes.depth < 24) return false;
  auto channel = [](unsigned long mask, int value) -> unsigned long {
    if (mask == 0) return 0;
    const int shift = __builtin_ctzl(mask);
    const unsigned long top = mask >> shift;
    return ((static_cast<unsigned long>(value) * top + 127) / 255) << shift;
  };
  XSetWindowBackground(display, window,
                       channel(visual.red_mask, color.red()) | channel(visual.green_mask, color.green()) |
                           channel(visual.blue_mask, color.blue()));
  XFlush(display);
  return true;
}

/// Leaves exposed parts of `window` as they are until the next frame paints them, as SDL
/// made it: filling them first would flash the background over what was on screen.
void clearServerBackground(Display* display, ::Window window) {
  XSetWindowBackgroundPixmap(display, window, None);
  XFlush(display);
}

std::chrono::microseconds stamp(platform::Clock& clock) {
  return std::chrono::duration_cast<std::chrono::microseconds>(clock.now().time_since_epoch());
}

/// Waits on the X display connection in a thread of its own and has the loop drain SDL's
/// queue when data arrives. The thread never calls SDL; after posting it waits until the
/// loop has drained, so a connection that stays readable does not make it spin.
class ConnectionWatcher {
 public:
  ConnectionWatcher(int fd, std::function<void()> postDrain) : fd_(fd), postDrain_(std::move(postDrain)) {
    if (pipe(wake_) != 0) throw platform::StateError("WINDOW", "cannot make the watcher's wake-up pipe");
    thread_ = std::thread([this] { run(); });
  }
  ~ConnectionWatcher() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    const char b = 1;
    [[maybe_unused]] auto n = write(wake_[1], &b, 1);
    thread_.join();
    close(wake_[0]);
    close(wake_[1]);
  }
  /// The loop finished a drain.
  void drained() {
    {
      std::lock_guard lock(mutex_);
      drained_ = true;
    }
    cv_.notify_all();
  }

 private:
  void run() {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    for (;;) {
      const int n = poll(fds, 2, -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        {
          std::lock_guard lock(mutex_);
          drained_ = false;
        }
        postDrain_();
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return drained_ || stop_; });
        if (stop_) return;
        if (fds[0].revents & (POLLHUP | POLLERR)) return;  // the display went away
      }
    }
  }

  int fd_;
  std::function<void()> postDrain_;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool drained_ = false;
  bool stop_ = false;
};

LogicalKeyboardKey logicalKey(SDL_Keycode code) {
  using K = LogicalKeyboardKey;
  static const std::unordered_map<SDL_Keycode, K> table = {
      {SDLK_RETURN, K::enter}, {SDLK_RETURN2, K::enter}, {SDLK_KP_ENTER, K::numpadEnter}, {SDLK_ESCAPE, K::escape},
      {SDLK_TAB, K::tab}, {SDLK_BACKSPACE, K::backspace}, {SDLK_DELETE, K::delete_}, {SDLK_INSERT, K::insert},
      {SDLK_HOME, K::home}, {SDLK_END, K::end}, {SDLK_PAGEUP, K::pageUp}, {SDLK_PAGEDOWN, K::pageDown},
      {SDLK_LEFT, K::arrowLeft}, {SDLK_RIGHT, K::arrowRight}, {SDLK_UP, K::arrowUp}, {SDLK_DOWN, K::arrowDown},
      {SDLK_APPLICATION, K::contextMenu}, {SDLK_MENU, K::contextMenu}, {SDLK_CAPSLOCK, K::capsLock},
      {SDLK_NUMLOCKCLEAR, K::numLock}, {SDLK_SCROLLLOCK, K::scrollLock}, {SDLK_PRINTSCREEN, K::printScreen},
      {SDLK_PAUSE, K::pause}, {SDLK_LSHIFT, K::shiftLeft}, {SDLK_RSHIFT, K::shiftRight},
      {SDLK_LCTRL, K::controlLeft}, {SDLK_RCTRL, K::controlRight}, {SDLK_LALT, K::altLeft}, {SDLK_RALT, K::altRight},
      {SDLK_LGUI, K::metaLeft}, {SDLK_RGUI, K::metaRight}, {SDLK_F1, K::f1}, {SDLK_F2, K::f2}, {SDLK_F3, K::f3},
      {SDLK_F4, K::f4}, {SDLK_F5, K::f5}, {SDLK_F6, K::f6}, {SDLK_F7, K::f7}, {SDLK_F8, K::f8}, {SDLK_F9, K::f9},
      {SDLK_F10, K::f10}, {SDLK_F11, K::f11}, {SDLK_F12, K::f12}, {SDLK_F13, K::f13}, {SDLK_F14, K::f14},
      {SDLK_F15, K::f15}, {SDLK_F16, K::f16}, {SDLK_F17, K::f17}, {SDLK_F18, K::f18}, {SDLK_F19, K::f19},
      {SDLK_F20, K::f20}, {SDLK_F21, K::f21}, {SDLK_F22, K::f22}, {SDLK_F23, K::f23}, {SDLK_F24, K::f24},
  };
  if (auto it = table.find(code); it != table.end()) return it->second;
  if ((code & SDLK_SCANCODE_MASK) == 0 && code > 0) return K::character(char32_t(code));
  // Other keys without a character: an id of their own from the scan code.
  return detail::unprintableKey(0x10000u + std::uint64_t(code & ~SDLK_SCANCODE_MASK));
}

/// Keys without a character, as SDL and the X server name them.
struct XKeyName {
  SDL_Keycode sdl;
  std::uint32_t keysym;
  const char* name;
};
constexpr XKeyName kXKeys[] = {
    {SDLK_RETURN, 0xff0d, "Return"},       {SDLK_KP_ENTER, 0xff8d, "KP_Enter"},   {SDLK_ESCAPE, 0xff1b, "Escape"},
    {SDLK_TAB, 0xff09, "Tab"},             {SDLK_BACKSPACE, 0xff08, "BackSpace"}, {SDLK_DELETE, 0xffff, "Delete"},
    {SDLK_INSERT, 0xff63, "Insert"},       {SDLK_HOME, 0xff50, "Home"},           {SDLK_END, 0xff57, "End"},
    {SDLK_PAGEUP, 0xff55, "Prior"},        {SDLK_PAGEDOWN, 0xff56, "Next"},       {SDLK_LEFT, 0xff51, "Left"},
    {SDLK_UP, 0xff52, "Up"},               {SDLK_RIGHT, 0xff53, "Right"},         {SDLK_DOWN, 0xff54, "Down"},
    {SDLK_LSHIFT, 0xffe1, "Shift_L"},      {SDLK_RSHIFT, 0xffe2, "Shift_R"},      {SDLK_LCTRL, 0xffe3, "Control_L"},
    {SDLK_RCTRL, 0xffe4, "Control_R"},     {SDLK_CAPSLOCK, 0xffe5, "Caps_Lock"},  {SDLK_LALT, 0xffe9, "Alt_L"},
    {SDLK_RALT, 0xffea, "Alt_R"},          {SDLK_LGUI, 0xffeb, "Super_L"},        {SDLK_RGUI, 0xffec, "Super_R"},
    {SDLK_APPLICATION, 0xff67, "Menu"},    {SDLK_MENU, 0xff67, "Menu"},           {SDLK_NUMLOCKCLEAR, 0xff7f, "Num_Lock"},
    {SDLK_SCROLLLOCK, 0xff14, "Scroll_Lock"}, {SDLK_PRINTSCREEN, 0xff61, "Print"}, {SDLK_PAUSE, 0xff13, "Pause"},
    {SDLK_KP_0, 0xff9e, "KP_Insert"},      {SDLK_KP_PERIOD, 0xff9f, "KP_Delete"}, {SDLK_KP_1, 0xff9c, "KP_End"},
    {SDLK_KP_2, 0xff99, "KP_Down"},        {SDLK_KP_3, 0xff9b, "KP_Next"},        {SDLK_KP_4, 0xff96, "KP_Left"},
    {SDLK_KP_5, 0xff9d, "KP_Begin"},       {SDLK_KP_6, 0xff98, "KP_Right"},       {SDLK_KP_7, 0xff95, "KP_Home"},
    {SDLK_KP_8, 0xff97, "KP_Up"},          {SDLK_KP_9, 0xff9a, "KP_Prior"},       {SDLK_KP_PLUS, 0xffab, "KP_Add"},
    {SDLK_KP_MINUS, 0xffad, "KP_Subtract"}, {SDLK_KP_MULTIPLY, 0xffaa, "KP_Multiply"}, {SDLK_KP_DIVIDE, 0xffaf, "KP_Divide"},
};

/// The X keysym of an SDL key: Latin-1 characters are their own keysym, other characters
/// the Unicode range of keysyms, F-keys counted from F1.
std::uint32_t xKeysym(SDL_Keycode code) {
  for (const auto& k : kXKeys)
    if (k.sdl == code) return k.keysym;
  if (code >= SDLK_F1 && code <= SDLK_F12) return 0xffbe + std::uint32_t(code - SDLK_F1);
  if (code >= SDLK_F13 && code <= SDLK_F24) return 0xffca + std::uint32_t(code - SDLK_F13);
  if ((code & SDLK_SCANCODE_MASK) == 0 && code > 0) return code <= 0xff ? std::uint32_t(code) : 0x01000000u + std::uint32_t(code);
  return 0;
}

std::string xKeysymName(std::uint32_t keysym) {
  for (const auto& k : kXKeys)
    if (k.keysym == keysym) return k.name;
  if (keysym >= 0xffbe && keysym <= 0xffd5) return "F" + std::to_string(keysym - 0xffbe + 1);
  return {};
}

KeyModifiers modifiers(Uint16 mod) {
  return {.shift = (mod & KMOD_SHIFT) != 0,
          .control = (mod & KMOD_CTRL) != 0,
          .alt = (mod & KMOD_ALT) != 0,
          .meta = (mod & KMOD_GUI) != 0,
          .capsLock = (mod & KMOD_CAPS) != 0,
          .numLock = (mod & KMOD_NUM) != 0};
}

int buttonBit(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return kPrimaryButton;
    case SDL_BUTTON_RIGHT: return kSecondaryButton;
    case SDL_BUTTON_MIDDLE: return kMiddleButton;
    case SDL_BUTTON_X1: return kBackButton;
    case SDL_BUTTON_X2: return kForwardButton;
  }
  return 0;
}

SDL_SystemCursor sdlCursor(SystemMouseCursor c) {
  using C = SystemMouseCursor;
  switch (c) {
    case C::click:
    case C::grab: return SDL_SYSTEM_CURSOR_HAND;  // SDL has no open-hand cursor
    case C::text:
    case C::verticalText: return SDL_SYSTEM_CURSOR_IBEAM;
    case C::wait: return SDL_SYSTEM_CURSOR_WAIT;
    case C::progress: return SDL_SYSTEM_CURSOR_WAITARROW;
    case C::precise:
    case C::cell: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case C::forbidden:
    case C::noDrop: return SDL_SYSTEM_CURSOR_NO;
    case C::move:
    case C::allScroll:
    case C::grabbing: return SDL_SYSTEM_CURSOR_SIZEALL;
    case C::resizeLeftRight:
    case C::resizeColumn:
    case C::resizeLeft:
    case C::resizeRight: return SDL_SYSTEM_CURSOR_SIZEWE;
    case C::resizeUpDown:
    case C::resizeRow:
    case C::resizeUp:
    case C::resizeDown: return SDL_SYSTEM_CURSOR_SIZENS;
    case C::resizeUpLeftDownRight:
    case C::resizeUpLeft:
    case C::resizeDownRight: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case C::resizeUpRightDownLeft:
    case C::resizeUpRight:
    case C::resizeDownLeft: return SDL_SYSTEM_CURSOR_SIZENESW;
    default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}

/// Whether the desktop asks for animations (GNOME's interface setting); none when the
/// desktop does not say.
std::optional<bool> desktopAnimationsEnabled() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return std::nullopt;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
  if (!schema) return std::nullopt;
  const bool has = g_settings_schema_has_key(schema, "enable-animations");
  g_settings_schema_unref(schema);
  if (!has) return std::nullopt;
  GSettings* settings = g_settings_new("org.gnome.desktop.interface");
  const bool enabled = g_settings_get_boolean(settings, "enable-animations");
  g_object_unref(settings);
  return enabled;
}

}  // namespace

// --- the SDL side of the host ---

class WindowHost::Impl final : public TextInputHost, public Clipboard, public MouseCursorHost {
 public:
  explicit Impl(WindowHost& host) : host_(host) {}
  ~Impl() override {
    xdnd_.reset();
    watcher_.reset();
    for (auto& [shape, cursor] : cursors_) SDL_FreeCursor(cursor);
    if (window_) SDL_DestroyWindow(window_);
    if (sdl_) sdlRelease();
  }

  // TextInputHost
  // The text input is on from the window's start (see there); a field that takes the text
  // only makes sure of it, and one that leaves does not turn it off: stopping it would
  // discard the text SDL has already read for the keys typed after a click into another field.
  void show(const TextInputConfiguration&) override {
    if (!SDL_IsTextInputActive()) SDL_StartTextInput();
    requestDrain();
  }
  void hide() override { requestDrain(); }
  void setCandidateRect(const Rect& rect) override {
    const double s = host_.devicePixelRatio_ / pixelScale_;
    SDL_Rect r{int(std::lround(rect.left * s)), int(std::lround(rect.top * s)), int(std::lround(rect.width() * s)),
               int(std::lround(rect.height() * s))};
    SDL_SetTextInputRect(&r);
    candidateRect_ = rect;
  }
  void finishComposing() override { SDL_ClearComposition(); }

  // Clipboard
  awaitable<std::optional<std::string>> getText() override {
    std::optional<std::string> text;
    if (SDL_HasClipboardText()) {
      char* t = SDL_GetClipboardText();
      if (t) {
        text = std::string(t);
        SDL_free(t);
      }
    }
    requestDrain();
    co_return text;
  }
  awaitable<void> setText(std::string text) override {
    if (SDL_SetClipboardText(text.c_str()) != 0) {
      throw platform::StateError("CLIPBOARD", std::string("cannot set the clipboard: ") + SDL_GetError());
    }
    requestDrain();
    co_return;
  }

  // MouseCursorHost
  void setCursor(int, SystemMouseCursor shape) override {
    if (shape == SystemMouseCursor::none) {
      SDL_ShowCursor(SDL_DISABLE);
      return;
    }
    SDL_ShowCursor(SDL_ENABLE);
    const SDL_SystemCursor id = sdlCursor(shape);
    auto it = cursors_.find(id);
    if (it == cursors_.end()) it = cursors_.emplace(id, SDL_CreateSystemCursor(id)).first;
    if (it->second) SDL_SetCursor(it->second);
    cursorShape_ = shape;
  }

  void requestDrain() {
    if (drainPosted_) return;
    drainPosted_ = true;
    auto alive = host_.weak_.weak();
    host_.loop_.post([this, alive] {
      if (!alive) return;
      drainPosted_ = false;
      host_.pumpEvents();
    });
  }

  WindowHost& host_;
  /// Keeps the loop running while the window is open.
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> keepAlive_;
  bool sdl_ = false;
  SDL_Window* window_ = nullptr;
  std::string driver_;
  std::unique_ptr<RasterSurface> surface_;
  std::unique_ptr<ConnectionWatcher> watcher_;
  void* xDisplay_ = nullptr;
  // Until the first frame with a tree in it is presented, the X server paints the window
  // with the frame's background itself: mapped, exposed or resized, the window shows what a
  // frame would, and no frame needs to be sent for it.
  bool serverBackground_ = false;
  double pixelScale_ = 1.0;  // pixels per SDL window unit
  bool drainPosted_ = false;
  bool suppressText_ = false;
  // Keys (and the text they type) held while the desktop's key listeners are asked about
  // the first of them, in the order they came.
  std::deque<SDL_Event> heldKeys_;
  bool askingReaders_ = false;
  int buttons_ = 0;
  int pointer_ = 0;
  Offset lastPosition_;
  std::vector<DropItem> dropItems_;
  std::unique_ptr<XdndTarget> xdnd_;
  platform::Broadcast<DropEvent> drags_;
  Rect candidateRect_;
  SystemMouseCursor cursorShape_ = SystemMouseCursor::basic;
  std::map<SDL_SystemCursor, SDL_Cursor*> cursors_;
  struct Hook {
    std::function<bool(const SDL_Event&)> fn;
    bool removed = false;
  };
  std::vector<std::shared_ptr<Hook>> hooks_;
};

// --- WindowHost ---

WindowHost::WindowHost(platform::EventLoop& loop, Options options)
    : loop_(loop),
      options_(std::move(options)),
      ownClock_(options_.clock ? nullptr : std::make_unique<platform::SystemClock>(loop.context())),
      clock_(options_.clock ? *options_.clock : *ownClock_),
      impl_(std::make_unique<Impl>(*this)) {
  sdlAcquire();
  impl_->sdl_ = true;
  impl_->driver_ = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";

  double ratio = options_.devicePixelRatio.value_or(1.0);
  if (!options_.devicePixelRatio && impl_->driver_ == "x11") {
    // The desktop's scale: Xft.dpi, read once the display is open (below).
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (options_.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  auto make = [&](double r) {
    const int w = int(std::lround(options_.size.width * r)), h = int(std::lround(options_.size.height * r));
    const int x = options_.origin ? int(options_.origin->dx * r) : int(SDL_WINDOWPOS_CENTERED);
    const int y = options_.origin ? int(options_.origin->dy * r) : int(SDL_WINDOWPOS_CENTERED);
    return SDL_CreateWindow(options_.title.c_str(), x, y, std::max(w, 1), std::max(h, 1), flags);
  };
  impl_->window_ = make(ratio);
  if (!impl_->window_) throw platform::StateError("WINDOW", std::string("cannot open a window: ") + SDL_GetError());
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(impl_->window_, &info) && info.subsystem == SDL_SYSWM_X11) {
    impl_->xDisplay_ = info.info.x11.display;
    if (!options_.devicePixelRatio) {
      if (const char* dpi = XGetDefault(static_cast<Display*>(impl_->xDisplay_), "Xft", "dpi")) {
        const double d = std::atof(dpi);
        if (d > 0 && std::abs(d / 96.0 - ratio) > 1e-3) {
          ratio = d / 96.0;
          SDL_SetWindowSize(impl_->window_, int(std::lround(options_.size.width * ratio)),
                            int(std::lround(options_.size.height * ratio)));
          if (options_.origin) {
            SDL_SetWindowPosition(impl_->window_, int(options_.origin->dx * ratio), int(options_.origin->dy * ratio));
          }
        }
      }
    }
  }
  devicePixelRatio_ = ratio;
  if (impl_->xDisplay_ && options_.background.isOpaque()) {
    impl_->serverBackground_ =
        setServerBackground(static_cast<Display*>(impl_->xDisplay_), static_cast<::Window>(nativeWindowId()), options_.background);
  }
  // Text input stays on while the window is open. SDL makes a key's text when it reads the
  // key from the display, which may be before it hands over the click (read in the same
  // batch) that focuses a field: text turned on only for a focused field loses the first
  // keys typed after that click. Text that comes while no field takes it is dropped.
  SDL_StartTextInput();
  if (options_.minimumSize.width > 0 || options_.minimumSize.height > 0) {
    SDL_SetWindowMinimumSize(impl_->window_, int(options_.minimumSize.width * ratio), int(options_.minimumSize.height * ratio));
  }
  int units = 0, unitsH = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(impl_->window_, &units, &unitsH);
  SDL_GetWindowSizeInPixels(impl_->window_, &pw, &ph);
  impl_->pixelScale_ = units > 0 ? double(pw) / units : 1.0;
  size_ = {pw / ratio, ph / ratio};
  impl_->surface_ = std::make_unique<RasterSurface>(std::max(pw, 1), std::max(ph, 1));

  if (auto animations = desktopAnimationsEnabled()) {
    media_.disableAnimations = !*animations;
    ReducedMotion::setEnabled(!*animations);
  }

  binding_ = std::make_unique<WidgetsBinding>(loop_, clock_, RenderView::Configuration{size_, devicePixelRatio_});
  scheduler_ = &binding_->scheduler();
  scheduler_->setPresentCallback([this] { present(); });
  scheduler_->setHost(this);
  dispatcher_ = &binding_->platformDispatcher();
  dispatcher_->setClock(&clock_);
  dispatcher_->setTextInputHost(impl_.get());
  dispatcher_->setClipboard(impl_.get());
  dispatcher_->setMouseCursorHost(impl_.get());

  if (impl_->xDisplay_) {
    // Drags from other programs come through a target of our own: SDL reports drops only.
    impl_->xdnd_ = XdndTarget::open(loop_, clock_, DisplayString(static_cast<Display*>(impl_->xDisplay_)), nativeWindowId(),
                                    [this] { return impl_->pixelScale_ / devicePixelRatio_; },
                                    [this](const DropEvent& e) {
                                      dispatcher_->handleDropEvent(e);
                                      impl_->drags_.emit(e);
                                    });
    auto alive = weak_.weak();
    Impl* impl = impl_.get();
    impl_->watcher_ = std::make_unique<ConnectionWatcher>(XConnectionNumber(static_cast<Display*>(impl_->xDisplay_)), [this, alive, impl] {
      loop_.post([this, alive, impl] {
        if (!alive) return;
        pumpEvents();
        if (impl->watcher_) impl->watcher_->drained();
      });
    });
  } else if (impl_->driver_ != "offscreen") {
    platform::logWarning(kLogger, "video driver " + impl_->driver_ +
                                      " has no watched connection: window events arrive only with the host's own calls");
  }
  impl_->keepAlive_.emplace(loop_.context().get_executor());
  impl_->requestDrain();
  if (options_.publishSemantics) publishSemantics();
}

void WindowHost::publishSemantics() {
  if (publisher_ || closed_) return;
  publisher_ = std::make_unique<SemanticsPublisher>(
      *binding_, loop_.context().get_executor(),
      [this] {
        int x = 0, y = 0;
        SDL_GetWindowPosition(impl_->window_, &x, &y);
        return WindowPlacement{.title = SDL_GetWindowTitle(impl_->window_),
                               .origin = {double(x), double(y)},
                               .scale = devicePixelRatio_ / impl_->pixelScale_,
                               .size = size_,
                               .focused = dispatcher_->windowFocused()};
      },
      [this](bool) { rebuildRoot(); });
  publisher_->start();
}

WindowHost::~WindowHost() {
  weak_.invalidate();
  frameTimer_.cancel();
  if (dispatcher_) {
    dispatcher_->setTextInputHost(nullptr);
    dispatcher_->setClipboard(nullptr);
    dispatcher_->setMouseCursorHost(nullptr);
  }
  if (scheduler_) {
    scheduler_->setHost(nullptr);
    scheduler_->setPresentCallback(nullptr);
  }
  publisher_.reset();
  binding_.reset();
  impl_.reset();
}

std::string WindowHost::videoDriver() const { return impl_->driver_; }

std::uint64_t WindowHost::nativeWindowId() const {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (impl_->window_ && SDL_GetWindowWMInfo(impl_->window_, &info) && info.subsystem == SDL_SYSWM_X11) {
    return std::uint64_t(info.info.x11.window);
  }
  return 0;
}

platform::Subscription WindowHost::addDragListener(std::function<void(const DropEvent&)> listener) {
  return impl_->drags_.listen(std::move(listener));
}

platform::Subscription WindowHost::addRawEventHook(std::function<bool(const SDL_Event&)> hook) {
  auto entry = std::make_shared<Impl::Hook>(Impl::Hook{std::move(hook)});
  impl_->hooks_.push_back(entry);
  auto alive = weak_.weak();
  Impl* impl = impl_.get();
  return platform::Subscription([alive, impl, weak = std::weak_ptr<Impl::Hook>(entry)] {
    auto e = weak.lock();
    if (!e) return;
    e->removed = true;
    if (alive) std::erase(impl->hooks_, e);
  });
}

WidgetRef WindowHost::wrap(WidgetRef widget) const {
  MediaQueryData media = media_;
  media.size = size_;
  media.devicePixelRatio = devicePixelRatio_;
  // Announcements reach a screen reader only while the tree is published.
  if (publisher_ && publisher_->publishing()) media.supportsAnnounce = true;
  return MediaQuery({.data = media,
                     .child = Directionality({.textDirection = options_.textDirection,
                                              .child = DefaultTextStyle({.style = options_.defaultTextStyle,
                                                                         .child = std::move(widget)})})});
}

void WindowHost::rebuildRoot() {
  if (root_) binding_->attachRootWidget(wrap(root_));
}

void WindowHost::setRoot(WidgetRef root) {
  root_ = std::move(root);
  rebuildRoot();
}

void WindowHost::setMedia(MediaQueryData media) {
  media_ = std::move(media);
  rebuildRoot();
}

void WindowHost::setDarkCaption(bool dark) {
  if (!impl_->xDisplay_) return;
  auto* display = static_cast<Display*>(impl_->xDisplay_);
  const auto window = static_cast<::Window>(nativeWindowId());
  if (!window) return;
  const Atom variant = XInternAtom(display, "_GTK_THEME_VARIANT", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const std::string value = dark ? "dark" : "light";
  XChangeProperty(display, window, variant, utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(value.data()), int(value.size()));
  XFlush(display);
}

void WindowHost::relayoutAll() {
  std::function<void(RenderObject&)> mark = [&mark](RenderObject& object) {
    object.markNeedsLayout();
    object.markNeedsPaint();
    object.visitChildren(mark);
  };
  mark(binding_->renderView());
  requestRedraw();
}

void WindowHost::setTitle(const std::string& title) {
  SDL_SetWindowTitle(impl_->window_, title.c_str());
  impl_->requestDrain();
}

void WindowHost::show() {
  SDL_ShowWindow(impl_->window_);
  impl_->requestDrain();
}

void WindowHost::hide() {
  SDL_HideWindow(impl_->window_);
  impl_->requestDrain();
}

bool WindowHost::visible() const { return (SDL_GetWindowFlags(impl_->window_) & SDL_WINDOW_SHOWN) != 0; }

void WindowHost::requestRedraw() {
  fullRedraw_ = true;
  scheduler_->scheduleFrame();
}

void WindowHost::addNextFrameCallback(std::function<void()> callback) {
  scheduler_->addPostFrameCallback(std::move(callback));
  scheduler_->scheduleFrame();
}

void WindowHost::setDevicePixelRatio(double ratio) {
  if (!(ratio > 0) || ratio == devicePixelRatio_) return;
  devicePixelRatio_ = ratio;
  int pw = 0, ph = 0;
  SDL_GetWindowSizeInPixels(impl_->window_, &pw, &ph);
  if (options_.minimumSize.width > 0 || options_.minimumSize.height > 0) {
    SDL_SetWindowMinimumSize(impl_->window_, int(options_.minimumSize.width * ratio), int(options_.minimumSize.height * ratio));
  }
  resize({double(pw), double(ph)});
}

void WindowHost::resize(Size pixels) {
  const int w = std::max(1, int(pixels.width)), h = std::max(1, int(pixels.height));
  size_ = {w / devicePixelRatio_, h / devicePixelRatio_};
  if (impl_->surface_->width() != w || impl_->surface_->height() != h) {
    impl_->surface_ = std::make_unique<RasterSurface>(w, h);
  }
  binding_->setConfiguration({size_, devicePixelRatio_});
  fullRedraw_ = true;
  rebuildRoot();
  scheduler_->scheduleFrame();
}

void WindowHost::close() {
  if (closed_) return;
  closed_ = true;
  frameTimer_.cancel();
  SDL_HideWindow(impl_->window_);
  impl_->keepAlive_.reset();
  publisher_.reset();
  if (onClosed) onClosed();
}

// --- frames ---

void WindowHost::scheduleFrame() {
  if (frameTimerActive_ || closed_) return;
  frameTimerActive_ = true;
  platform::Duration delay = platform::Duration::zero();
  if (lastFrame_) {
    const platform::Duration since = clock_.now() - *lastFrame_;
    if (since < options_.frameInterval) delay = options_.frameInterval - since;
  }
  frameTimer_ = clock_.callAfter(delay, [this] {
    frameTimer_.release();
    frameTimerActive_ = false;
    drawFrame();
  });
}

void WindowHost::drawFrame() {
  if (closed_) return;
  const std::optional<platform::TimePoint> previous = lastFrame_;
  lastFrame_ = clock_.now();
  sentThisFrame_ = false;
  scheduler_->handleFrame();
  // Frames are paced by what reaches the screen. One that sent nothing (a rebuild that
  // changed no pixel) leaves the next free to come at once, but only once in a row, so
  // that something asking for empty frames over and over is still paced.
  if (!sentThisFrame_ && !lastFrameUnpaced_) {
    lastFrame_ = previous;
    lastFrameUnpaced_ = true;
    if (frameTimerActive_) {
      // Asked for during this frame: its wait counts from the frame before.
      frameTimer_.cancel();
      frameTimerActive_ = false;
      scheduleFrame();
    }
  } else {
    lastFrameUnpaced_ = false;
  }
}

void WindowHost::present() {
  RasterSurface& surface = *impl_->surface_;
  ++frameCount_;
  if (impl_->serverBackground_ && !root_) {
    // Nothing but the background yet, which the server shows already: nothing to draw or
    // send. The first frame with a tree draws and sends the whole window.
    fullRedraw_ = true;
    impl_->requestDrain();
    if (publisher_) publisher_->frameDrawn();
    return;
  }
  const Rect damage = binding_->renderView().compositeFrame(surface, options_.background, fullRedraw_);
  fullRedraw_ = false;
  if (!damage.isEmpty()) {
    SDL_Surface* target = SDL_GetWindowSurface(impl_->window_);
    if (target && target->w == surface.width() && target->h == surface.height()) {
      auto* cs = static_cast<cairo_surface_t*>(surface.nativeSurface());
      cairo_surface_flush(cs);
      const unsigned char* src = cairo_image_surface_get_data(cs);
      const int srcStride = cairo_image_surface_get_stride(cs);
      const int x0 = std::max(0, int(damage.left)), y0 = std::max(0, int(damage.top));
      const int x1 = std::min(surface.width(), int(damage.right)), y1 = std::min(surface.height(), int(damage.bottom));
      if (x1 > x0 && y1 > y0) {
        const bool locked = SDL_MUSTLOCK(target) ? SDL_LockSurface(target) == 0 : true;
        if (locked) {
          // Cairo's pixels are premultiplied ARGB in native order; opaque frames copy as is.
          SDL_ConvertPixels(x1 - x0, y1 - y0, SDL_PIXELFORMAT_ARGB8888, src + y0 * srcStride + x0 * 4, srcStride,
                            target->format->format,
                            static_cast<unsigned char*>(target->pixels) + y0 * target->pitch + x0 * target->format->BytesPerPixel,
                            target->pitch);
          if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
          const double s = 1.0 / impl_->pixelScale_;
          SDL_Rect r{int(x0 * s), int(y0 * s), int(std::ceil((x1 - x0) * s)), int(std::ceil((y1 - y0) * s))};
          SDL_UpdateWindowSurfaceRects(impl_->window_, &r, 1);
          sentThisFrame_ = true;
          if (impl_->serverBackground_) {
            impl_->serverBackground_ = false;
            clearServerBackground(static_cast<Display*>(impl_->xDisplay_), static_cast<::Window>(nativeWindowId()));
          }
        }
      }
    } else {
      // The window changed size under us: the resize event is queued; draw all then.
      fullRedraw_ = true;
    }
  }
  impl_->requestDrain();
  if (publisher_) publisher_->frameDrawn();
}

Image WindowHost::snapshot() const { return impl_->surface_->snapshot(); }

void WindowHost::writePng(const std::string& path) const {
  const auto bytes = impl_->surface_->encodePng();
  platform::atomicReplace(path, std::string(bytes.begin(), bytes.end()));
}

// --- events ---

void WindowHost::pumpEvents() {
  if (!impl_->window_) return;
  SDL_Event event;
  SDL_PumpEvents();
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    try {
      handleEvent(event);
    } catch (const std::exception& e) {
      platform::logError(kLogger, "handling a window event failed: " + platform::errorText(e));
    }
    if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
    if (event.type == SDL_TEXTEDITING_EXT) SDL_free(event.editExt.text);
  }
}

// Each SDL event type has one small handler; events for other windows are ignored.
struct WindowHost::Events {
  using Handler = void (*)(WindowHost&, const SDL_Event&);

  static bool ours(const WindowHost& h, Uint32 windowId) { return windowId == SDL_GetWindowID(h.impl_->window_); }
  static double toLogical(const WindowHost& h) { return h.impl_->pixelScale_ / h.devicePixelRatio_; }

  static PointerEvent pointer(WindowHost& h, PointerEventKind kind, Offset position) {
    PointerEvent p;
    p.kind = kind;
    p.timeStamp = stamp(h.clock_);
    p.pointer = h.impl_->pointer_;
    p.position = position;
    p.delta = position - h.impl_->lastPosition_;
    p.buttons = h.impl_->buttons_;
    h.impl_->lastPosition_ = position;
    return p;
  }

  static void closeRequested(WindowHost& h) {
    if (!h.onCloseRequested || h.onCloseRequested()) h.close();
  }

  /// Follows the desktop's scale (Xft.dpi) unless the options fixed one.
  static void displayChanged(WindowHost& h) {
    if (h.options_.devicePixelRatio || !h.impl_->xDisplay_) return;
    if (const char* dpi = XGetDefault(static_cast<Display*>(h.impl_->xDisplay_), "Xft", "dpi"); dpi && std::atof(dpi) > 0) {
      h.setDevicePixelRatio(std::atof(dpi) / 96.0);
    }
  }

  static void quit(WindowHost& h, const SDL_Event&) { closeRequested(h); }

  static void focusGained(WindowHost& h) {
    h.dispatcher_->handleWindowFocus(true);
    // The user may have changed the desktop's animation setting meanwhile.
    if (auto animations = desktopAnimationsEnabled(); animations && h.media_.disableAnimations == *animations) {
      h.media_.disableAnimations = !*animations;
      ReducedMotion::setEnabled(!*animations);
      h.rebuildRoot();
    }
    if (h.onFocusGained) h.onFocusGained();
  }

  static void window(WindowHost& h, const SDL_Event& event) {
    if (!ours(h, event.window.windowID)) return;
    switch (event.window.event) {
      case SDL_WINDOWEVENT_CLOSE: closeRequested(h); break;
      case SDL_WINDOWEVENT_SIZE_CHANGED: {
        int pw = 0, ph = 0;
        SDL_GetWindowSizeInPixels(h.impl_->window_, &pw, &ph);
        h.resize({double(pw), double(ph)});
        break;
      }
      case SDL_WINDOWEVENT_EXPOSED:
        // Before the first tree the server has painted the exposed part already.
        if (!h.impl_->serverBackground_ || h.root_) h.requestRedraw();
        break;
      case SDL_WINDOWEVENT_MOVED:
        if (h.publisher_) h.publisher_->frameDrawn();
        break;
      case SDL_WINDOWEVENT_FOCUS_GAINED: focusGained(h); break;
      case SDL_WINDOWEVENT_FOCUS_LOST: h.dispatcher_->handleWindowFocus(false); break;
      case SDL_WINDOWEVENT_ENTER: {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        h.dispatcher_->handlePointerEvent(pointer(h, PointerEventKind::added, Offset{double(x), double(y)} * toLogical(h)));
        break;
      }
      case SDL_WINDOWEVENT_LEAVE:
        h.dispatcher_->handlePointerEvent(pointer(h, PointerEventKind::removed, h.impl_->lastPosition_));
        break;
      case SDL_WINDOWEVENT_DISPLAY_CHANGED: displayChanged(h); break;
      default: break;
    }
  }

  static void mouseMotion(WindowHost& h, const SDL_Event& event) {
    if (!ours(h, event.motion.windowID) || event.motion.which == SDL_TOUCH_MOUSEID) return;
    const Offset at = Offset{double(event.motion.x), double(event.motion.y)} * toLogical(h);
    h.dispatcher_->handlePointerEvent(pointer(h, h.impl_->buttons_ ? PointerEventKind::move : PointerEventKind::hover, at));
  }

  static void mouseButton(WindowHost& h, const SDL_Event& event) {
    if (!ours(h, event.button.windowID) || event.button.which == SDL_TOUCH_MOUSEID) return;
    const Offset at = Offset{double(event.button.x), double(event.button.y)} * toLogical(h);
    const int bit = buttonBit(event.button.button);
    Impl& impl = *h.impl_;
    if (event.type == SDL_MOUSEBUTTONDOWN) {
      // Further buttons pressed during a contact move it; the first starts a new one.
      const bool first = impl.buttons_ == 0;
      impl.buttons_ |= bit;
      if (first) ++impl.pointer_;
      h.dispatcher_->handlePointerEvent(pointer(h, first ? PointerEventKind::down : PointerEventKind::move, at));
    } else {
      impl.buttons_ &= ~bit;
      h.dispatcher_->handlePointerEvent(pointer(h, impl.buttons_ ? PointerEventKind::move : PointerEventKind::up, at));
    }
  }

  static void mouseWheel(WindowHost& h, const SDL_Event& event) {
    if (!ours(h, event.wheel.windowID)) return;
    PointerEvent p = pointer(h, PointerEventKind::scroll, h.impl_->lastPosition_);
    const double flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0 : 1.0;
    // A wheel turned away from the user (positive y) scrolls towards the start.
    p.scrollDelta = {event.wheel.preciseX * flip * kWheelNotchPixels, -event.wheel.preciseY * flip * kWheelNotchPixels};
    p.delta = {};
    h.dispatcher_->handlePointerEvent(p);
  }

  static void key(WindowHost& h, const SDL_Event& event) {
    if (!ours(h, event.key.windowID)) return;
    // While a screen reader listens it hears each key first and may keep it (its own
    // commands, Insert+H); the keys behind it wait so that none overtakes another.
    if (h.publisher_ && h.publisher_->publishing()) {
      h.impl_->heldKeys_.push_back(event);
      releaseKeys(h);
      return;
    }
    deliverKey(h, event);
  }

  static void releaseKeys(WindowHost& h) {
    Impl& impl = *h.impl_;
    while (!impl.askingReaders_ && !impl.heldKeys_.empty()) {
      const SDL_Event event = impl.heldKeys_.front();
      impl.heldKeys_.pop_front();
      if (event.type == SDL_TEXTINPUT) {
        deliverText(h, event);
        continue;
      }
      if (!h.publisher_ || !h.publisher_->publishing()) {
        deliverKey(h, event);
        continue;
      }
      impl.askingReaders_ = true;
      auto alive = h.weak_.weak();
      h.publisher_->offerKey(readerKey(h, event), [&h, alive, event](bool consumed) {
        if (!alive) return;
        h.impl_->askingReaders_ = false;
        if (consumed) {
          // Nor does it type its character.
          if (event.type == SDL_KEYDOWN) h.impl_->suppressText_ = true;
        } else {
          deliverKey(h, event);
        }
        releaseKeys(h);
      });
    }
  }

  /// The key as the X server names it, for the desktop's key listeners.
  static platform::AccessibleKeyEvent readerKey(WindowHost& h, const SDL_Event& event) {
    const SDL_Keysym& k = event.key.keysym;
    platform::AccessibleKeyEvent out;
    out.pressed = event.type == SDL_KEYDOWN;
    out.timestamp = event.key.timestamp;
    const Uint16 mod = k.mod;
    out.modifiers = ((mod & KMOD_SHIFT) ? 1u : 0u) | ((mod & KMOD_CAPS) ? 2u : 0u) | ((mod & KMOD_CTRL) ? 4u : 0u) |
                    ((mod & KMOD_ALT) ? 8u : 0u) | ((mod & KMOD_NUM) ? 16u : 0u) | ((mod & KMOD_GUI) ? 64u : 0u);
    std::uint32_t keysym = xKeysym(k.sym);
    const bool shifted = (mod & KMOD_SHIFT) != 0;
    if (keysym >= 'a' && keysym <= 'z' && (shifted != ((mod & KMOD_CAPS) != 0))) keysym -= 'a' - 'A';
    out.keysym = keysym;
    const bool printable = (keysym >= 0x20 && keysym < 0x7f) || (keysym >= 0xa0 && keysym <= 0xff);
    if (printable) {
      out.text = std::string(1, char(keysym));
      if (keysym >= 0xa0) {
        out.text.clear();
        platform::appendUtf8(out.text, char32_t(keysym));
      }
      out.isText = (mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0;
    } else if (keysym >= 0x01000100 && keysym <= 0x0110ffff) {
      platform::appendUtf8(out.text, char32_t(keysym - 0x01000000));
      out.isText = true;
    }
    if (auto* display = static_cast<Display*>(h.impl_->xDisplay_)) {
      out.keycode = XKeysymToKeycode(display, KeySym(keysym));
      if (!printable && out.text.empty())
        if (const char* name = XKeysymToString(KeySym(keysym))) out.text = name;
    } else {
      // Without an X server the evdev code stands in, as X numbers it.
      out.keycode = std::uint32_t(k.scancode) + 8;
    }
    if (out.text.empty()) out.text = xKeysymName(keysym);
    return out;
  }

  static void deliverKey(WindowHost& h, const SDL_Event& event) {
    h.impl_->suppressText_ = false;
    KeyEvent k;
    k.type = event.type == SDL_KEYUP ? KeyEventType::up : (event.key.repeat ? KeyEventType::repeat : KeyEventType::down);
    k.logicalKey = logicalKey(event.key.keysym.sym);
    k.physicalKey = PhysicalKeyboardKey::fromHidUsage(std::uint32_t(event.key.keysym.scancode));
    k.modifiers = modifiers(event.key.keysym.mod);
    k.timeStamp = stamp(h.clock_);
    const bool handled = h.dispatcher_->handleKeyEvent(k);
    // A handled shortcut must not also type its character (the text event follows).
    if (handled && k.isDownOrRepeat()) h.impl_->suppressText_ = true;
  }

  static void textInput(WindowHost& h, const SDL_Event& event) {
    if (!ours(h, event.text.windowID)) return;
    if (h.impl_->askingReaders_ || !h.impl_->heldKeys_.empty()) {
      h.impl_->heldKeys_.push_back(event);
      return;
    }
    deliverText(h, event);
  }

  static void deliverText(WindowHost& h, const SDL_Event& event) {
    if (h.impl_->suppressText_) {
      h.impl_->suppressText_ = false;
      return;
    }
    h.dispatcher_->handleTextInput(TextCommitEvent{event.text.text});
  }

  static void textEditing(WindowHost& h, const SDL_Event& event) {
    if (!ours(h, event.edit.windowID)) return;
    h.dispatcher_->handleTextInput(TextComposingEvent{event.edit.text, event.edit.start, event.edit.length});
  }

  static void textEditingExt(WindowHost& h, const SDL_Event& event) {
    if (!ours(h, event.editExt.windowID)) return;
    h.dispatcher_->handleTextInput(
        TextComposingEvent{event.editExt.text ? event.editExt.text : "", event.editExt.start, event.editExt.length});
  }

  static void dropBegin(WindowHost& h, const SDL_Event&) { h.impl_->dropItems_.clear(); }

  static void dropItem(WindowHost& h, const SDL_Event& event) {
    if (!event.drop.file) return;
    DropItem::Kind kind = DropItem::Kind::text;
    if (event.type == SDL_DROPFILE) {
      struct stat st {};
      kind = ::stat(event.drop.file, &st) == 0 && S_ISDIR(st.st_mode) ? DropItem::Kind::directory : DropItem::Kind::file;
    }
    h.impl_->dropItems_.push_back({kind, event.drop.file});
  }

  static void dropComplete(WindowHost& h, const SDL_Event&) {
    // SDL does not say where the drop landed: the pointer is there.
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(h.impl_->window_, &wx, &wy);
    DropEvent drop{DropEvent::Kind::drop, Offset{double(gx - wx), double(gy - wy)} * toLogical(h),
                   std::move(h.impl_->dropItems_)};
    h.impl_->dropItems_.clear();
    if (drop.items.empty()) return;
    h.dispatcher_->handleDropEvent(drop);
    h.impl_->drags_.emit(drop);
  }

  static void display(WindowHost& h, const SDL_Event&) { displayChanged(h); }

  static Handler handlerFor(Uint32 type) {
    static const std::unordered_map<Uint32, Handler> handlers{
        {SDL_QUIT, quit},
        {SDL_WINDOWEVENT, window},
        {SDL_MOUSEMOTION, mouseMotion},
        {SDL_MOUSEBUTTONDOWN, mouseButton},
        {SDL_MOUSEBUTTONUP, mouseButton},
        {SDL_MOUSEWHEEL, mouseWheel},
        {SDL_KEYDOWN, key},
        {SDL_KEYUP, key},
        {SDL_TEXTINPUT, textInput},
        {SDL_TEXTEDITING, textEditing},
        {SDL_TEXTEDITING_EXT, textEditingExt},
        {SDL_DROPBEGIN, dropBegin},
        {SDL_DROPFILE, dropItem},
        {SDL_DROPTEXT, dropItem},
        {SDL_DROPCOMPLETE, dropComplete},
        {SDL_DISPLAYEVENT, display},
    };
    auto it = handlers.find(type);
    return it == handlers.end() ? nullptr : it->second;
  }
};

void WindowHost::handleEvent(const SDL_Event& event) {
  auto hooks = impl_->hooks_;
  for (auto& h : hooks) {
    if (!h->removed && h->fn(event)) return;
  }
  if (Events::Handler handler = Events::handlerFor(event.type)) handler(*this, event);
}

}  // namespace tarvik::engine
