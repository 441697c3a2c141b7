#include "app/terminal/tarvik_xterm_view.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/terminal/render_terminal.hpp"
#include "app/terminal/tarvik_terminal_palette.hpp"
#include "app/terminal/tarvik_xterm_session.hpp"
#include "app/terminal/terminal_emulator.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "engine/editing/caret_blink.hpp"
#include "engine/focus/focus_manager.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/gestures/gesture_binding.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/services/key_event.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/services/pointer_event.hpp"
#include "engine/services/text_input.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/layout_boxes.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/text/utf8.hpp"

#include <fontconfig/fontconfig.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tarvik {

namespace {

using namespace std::chrono_literals;

bool xtermFamilyInstalled(const std::string& family) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  const bool found = fonts != nullptr && fonts->nfont > 0;
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

class XtermBox final : public engine::LeafRenderObjectWidget {
 public:
  struct Look {
    TarvikXtermTheme theme;
    engine::TextStyle style;
    std::optional<TerminalSelection> selection;
    bool cursorShown = false;
    bool focused = false;
    int scrollBack = 0;
  };
  XtermBox(TerminalEmulator& terminal, Look look) : LeafRenderObjectWidget(), terminal_(terminal), look_(std::move(look)) {}
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext&) const override {
    auto box = std::make_unique<RenderTerminal>(terminal_);
    configure(*box);
    return box;
  }
  void updateRenderObject(engine::BuildContext&, engine::RenderObject& object) const override {
    configure(static_cast<RenderTerminal&>(object));
  }

 private:
  void configure(RenderTerminal& box) const {
    box.setTerminal(terminal_);
    box.setTextStyle(look_.style);
    box.setTheme(look_.theme);
    box.setSelection(look_.selection);
    box.setCursorShown(look_.cursorShown);
    box.setFocused(look_.focused);
    box.setScrollBack(look_.scrollBack);
  }
  TerminalEmulator& terminal_;
  Look look_;
};

std::optional<TerminalKey> xtermKeyOf(const engine::LogicalKeyboardKey& key) {
  using K = engine::LogicalKeyboardKey;
  static const std::pair<K, TerminalKey> table[] = {
      {K::enter, TerminalKey::enter},     {K::numpadEnter, TerminalKey::enter}, {K::tab, TerminalKey::tab},
      {K::backspace, TerminalKey::backspace}, {K::escape, TerminalKey::escape}, {K::arrowUp, TerminalKey::up},
      {K::arrowDown, TerminalKey::down},  {K::arrowLeft, TerminalKey::left},   {K::arrowRight, TerminalKey::right},
      {K::insert, TerminalKey::insert},   {K::delete_, TerminalKey::del},      {K::home, TerminalKey::home},
      {K::end, TerminalKey::end},         {K::pageUp, TerminalKey::pageUp},    {K::pageDown, TerminalKey::pageDown},
      {K::f1, TerminalKey::f1},           {K::f2, TerminalKey::f2},            {K::f3, TerminalKey::f3},
      {K::f4, TerminalKey::f4},           {K::f5, TerminalKey::f5},            {K::f6, TerminalKey::f6},
      {K::f7, TerminalKey::f7},           {K::f8, TerminalKey::f8},            {K::f9, TerminalKey::f9},
      {K::f10, TerminalKey::f10},         {K::f11, TerminalKey::f11},          {K::f12, TerminalKey::f12},
  };
  for (const auto& [k, t] : table) {
    if (k == key) return t;
  }
  return std::nullopt;
}

class XtermViewState final : public engine::State<TarvikXtermView>, public engine::TextInputClient {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "tarvik.terminal.view");
    if (!widget().props.focusNode) ownFocus_ = std::make_unique<engine::FocusNode>("TarvikXtermView");
    listenToSession();
    listenToFocus();
    if (widget().props.takeFocus) {
      context().binding().scheduler().addPostFrameCallback([alive = weak_.weak()] {
        if (alive && alive->mounted()) alive->focusNode()->requestFocus();
      });
    }
  }

  void didUpdateWidget(const TarvikXtermView& old) override {
    if (old.props.session != widget().props.session) {
      selection_.reset();
      scrollBack_ = 0;
      listenToSession();
      writePending();
    }
    if (old.props.focusNode != widget().props.focusNode) {
      if (hasFocus_) loseFocus();
      if (!widget().props.focusNode && !ownFocus_) ownFocus_ = std::make_unique<engine::FocusNode>("TarvikXtermView");
      listenToFocus();
    }
  }

  void dispose() override {
    tasks_.reset();
    weak_.invalidate();
    blink_.cancel();
    focusListening_ = {};
    screenListening_ = {};
    disconnect();
  }

  void commitText(const engine::TextCommitEvent& e) override {
    input([text = e.text](TerminalEmulator& t) { t.sendText(text); });
  }
  void updateComposing(const engine::TextComposingEvent&) override {}
  void connectionClosed() override { connected_ = false; }

  engine::WidgetRef build(engine::BuildContext& context) override {
    engine::WidgetRef box;
    if (TarvikXtermSession* s = session()) {
      const TarvikTerminalPalette palette(kit::Theme::of(context).colorScheme());
      s->updateTheme(tarvikXtermTheme(palette));
      XtermBox::Look look{.theme = s->theme(),
                          .style = tarvikXtermTextStyle(widget().props.fontSize),
                          .selection = selection_,
                          .cursorShown = blink_.on(),
                          .focused = hasFocus_,
                          .scrollBack = scrollBack_};
      box = XtermBox(s->terminal(), std::move(look));
    } else {
      box = engine::SizedBox::expand(widget().props.waiting);
    }
    engine::WidgetRef focus = engine::Focus({.focusNode = focusNode(),
                                             .autofocus = widget().props.autofocus,
                                             .onKeyEvent = [this](engine::FocusNode&, const engine::KeyEvent& e) {
                                               return handleKey(e);
                                             },
                                             .debugLabel = "TarvikXtermView",
                                             .child = box});
    return engine::Listener({.onPointerDown = [this](const engine::PointerEvent& e) { pointerDown(e); },
                             .onPointerMove = [this](const engine::PointerEvent& e) { pointerMove(e); },
                             .onPointerUp = [this](const engine::PointerEvent&) { dragging_ = false; },
                             .onPointerCancel = [this](const engine::PointerEvent&) { dragging_ = false; },
                             .onPointerSignal = [this](const engine::PointerEvent& e) { wheel(e); },
                             .behavior = engine::HitTestBehavior::opaque,
                             .child = focus});
  }

 private:
  TarvikXtermSession* session() const { return widget().props.session; }
  engine::FocusNode* focusNode() const {
    return widget().props.focusNode ? widget().props.focusNode : ownFocus_.get();
  }
  engine::PlatformDispatcher& dispatcher() const { return context().binding().platformDispatcher(); }
  RenderTerminal* render() const {
    std::function<RenderTerminal*(engine::RenderObject&)> find = [&](engine::RenderObject& r) -> RenderTerminal* {
      if (auto* t = dynamic_cast<RenderTerminal*>(&r)) return t;
      RenderTerminal* found = nullptr;
      r.visitChildren([&](engine::RenderObject& c) {
        if (!found) found = find(c);
      });
      return found;
    };
    engine::RenderObject* root = context().findRenderObject();
    return root ? find(*root) : nullptr;
  }

  void listenToSession() {
    screenListening_ = {};
    if (!session()) return;
    // Output repaints the grid alone; it needs no rebuild.
    screenListening_ = session()->screen().addListener([this] {
      if (!mounted()) return;
      if (RenderTerminal* r = render()) r->markNeedsPaint();
    });
  }

  void listenToFocus() {
    engine::FocusNode* node = focusNode();
    hasFocus_ = node->hasFocus();
    if (hasFocus_) connect();
    focusListening_ = node->addListener([this, node] {
      const bool has = node->hasFocus();
      if (has == hasFocus_) return;
      if (has) {
        hasFocus_ = true;
        connect();
        restartBlink();
        setState();
      } else {
        loseFocus();
      }
    });
  }

  void loseFocus() {
    hasFocus_ = false;
    dragging_ = false;
    blink_.stop(true);
    disconnect();
    if (mounted()) setState();
  }

  void connect() {
    dispatcher().setTextInputClient(this, {.multiline = true});
    connected_ = true;
  }
  void disconnect() {
    if (!connected_) return;
    connected_ = false;
    dispatcher().clearTextInputClient(this);
  }

  /// The cursor blinks while the view has the keyboard and comes on at once after every key.
  void restartBlink() {
    blink_.restart(context().binding().gestures().clock(), hasFocus_);
    applyCursor();
  }
  void applyCursor() {
    if (RenderTerminal* r = render()) r->setCursorShown(blink_.on());
  }

  /// Writes `write` to the terminal, or keeps it for the session still to come.
  void input(std::function<void(TerminalEmulator&)> write) {
    if (TarvikXtermSession* s = session()) {
      write(s->terminal());
    } else {
      pending_.push_back(std::move(write));
    }
    typed();
  }
  void writePending() {
    TarvikXtermSession* s = session();
    if (!s) return;
    for (auto& write : std::exchange(pending_, {})) write(s->terminal());
  }

  /// Typing shows the bottom of the terminal and holds the cursor on.
  void typed() {
    scrollBack_ = 0;
    selection_.reset();
    if (RenderTerminal* r = render()) {
      r->setScrollBack(0);
      r->setSelection(std::nullopt);
    }
    restartBlink();
  }

  engine::KeyEventResult handleKey(const engine::KeyEvent& e) {
    using K = engine::LogicalKeyboardKey;
    using R = engine::KeyEventResult;
    if (!e.isDownOrRepeat()) return R::ignored;
    const TerminalModifiers mods{.shift = e.modifiers.shift, .alt = e.modifiers.alt, .control = e.modifiers.control};
    if (mods.control && mods.shift && e.logicalKey == K::keyC) {
      copy();
      return R::handled;
    }
    if (mods.control && mods.shift && e.logicalKey == K::keyV) {
      paste();
      return R::handled;
    }
    if (const auto key = xtermKeyOf(e.logicalKey)) {
      input([key = *key, mods](TerminalEmulator& t) { t.sendKey(key, mods); });
      return R::handled;
    }
    // Control and Alt chords type no text of their own: the terminal encodes them.
    if ((mods.control || mods.alt) && e.logicalKey.isPrintable() && e.logicalKey != K::space) {
      std::string text;
      platform::appendUtf8(text, char32_t(e.logicalKey.keyId));
      input([text, mods](TerminalEmulator& t) {
        t.sendText(text, {.shift = false, .alt = mods.alt, .control = mods.control});
      });
      return R::handled;
    }
    if (mods.control && e.logicalKey == K::space) {
      input([](TerminalEmulator& t) { t.sendText(std::string(1, '\0')); });
      return R::handled;
    }
    // A key that types (Space included) is the terminal's: its text follows as text input,
    // and no shortcut above may take the key first.
    if (!mods.control && !mods.alt && e.logicalKey.isPrintable()) return R::skipRemainingHandlers;
    return R::ignored;
  }

  void copy() {
    if (!selection_ || selection_->isEmpty() || !session()) return;
    const TerminalEmulator& t = session()->terminal();
    const TerminalPoint from = std::min(selection_->anchor, selection_->extent);
    const TerminalPoint to = std::max(selection_->anchor, selection_->extent);
    const std::int64_t base = t.droppedLines();
    const std::string text =
        t.text(int(std::max<std::int64_t>(0, from.line - base)), from.column, int(to.line - base), to.column);
    context().binding().writeClipboard(text);
  }

  void paste() {
    engine::Clipboard* clipboard = &dispatcher().clipboard();
    auto alive = weak_.weak();
    tasks_->spawn(
        [](engine::Clipboard* from, platform::WeakPtr<XtermViewState> alive) -> awaitable<void> {
          std::optional<std::string> text = co_await from->getText();
          if (!alive || !text || text->empty() || !alive->mounted()) co_return;
          alive->input([text = std::move(*text)](TerminalEmulator& t) { t.paste(text); });
        }(clipboard, alive));
  }

  void pointerDown(const engine::PointerEvent& e) {
    RenderTerminal* r = render();
    if (!r) return;
    focusNode()->requestFocus();
    if (e.buttons != engine::kPrimaryButton) return;
    const TerminalPoint p = r->pointAt(r->globalToLocal(e.position));
    selection_ = TerminalSelection{p, p};
    r->setSelection(selection_);
    dragging_ = true;
  }

  void pointerMove(const engine::PointerEvent& e) {
    if (!dragging_ || !selection_) return;
    RenderTerminal* r = render();
    if (!r) return;
    selection_->extent = r->pointAt(r->globalToLocal(e.position));
    r->setSelection(selection_);
  }

  void wheel(const engine::PointerEvent& e) {
    RenderTerminal* r = render();
    if (!r || e.scrollDelta.dy == 0) return;
    // Up scrolls back; three lines a notch, as the wheel moves lines elsewhere.
    const int lines = int(std::lround(-e.scrollDelta.dy / r->lineHeight()));
    r->setScrollBack(r->scrollBack() + (lines == 0 ? (e.scrollDelta.dy < 0 ? 1 : -1) : lines));
    scrollBack_ = r->scrollBack();
  }

  std::unique_ptr<engine::FocusNode> ownFocus_;
  bool hasFocus_ = false;
  bool connected_ = false;
  bool dragging_ = false;
  int scrollBack_ = 0;
  std::optional<TerminalSelection> selection_;
  /// Input typed before the session came, in order.
  std::vector<std::function<void(TerminalEmulator&)>> pending_;
  engine::CaretBlink blink_{true, [this] { return mounted() && hasFocus_; }, [this] { applyCursor(); }};
  engine::Subscription focusListening_;
  engine::Subscription screenListening_;
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<XtermViewState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> TarvikXtermView::createState() const { return std::make_unique<XtermViewState>(); }

const std::vector<std::string>& tarvikXtermFallbackFamilies() {
  static const std::vector<std::string> families{
      "Geist Mono",
      "Pretendard",
      "D2CodingLigature Nerd Font Mono",
      "Symbols Nerd Font Mono",
      "MesloLGLDZ Nerd Font Mono",
      "MesloLGS NF",
      "JetBrainsMono Nerd Font Mono",
      "Hack Nerd Font Mono",
  };
  return families;
}

engine::TextStyle tarvikXtermTextStyle(double fontSize) {
  static std::vector<std::string> installed;
  static std::once_flag once;
  std::call_once(once, [] {
    views::ensureTarvikFontsRegistered();
    for (const std::string& family : tarvikXtermFallbackFamilies()) {
      // The two product families are always there; the symbol fonts only when the user
      // installed them.
      if (family == "Geist Mono" || family == "Pretendard" || xtermFamilyInstalled(family)) installed.push_back(family);
    }
  });
  engine::TextStyle style;
  style.fontFamily = std::string(views::kTarvikD2Coding);
  style.fontFamilyFallback = installed;
  style.fontSize = fontSize;
  style.height = 1.2;
  return style;
}

}  // namespace tarvik
