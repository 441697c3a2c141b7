#include "app/editor/forge/forge_editor.hpp"

#include "engine/editing/caret_blink.hpp"
#include "engine/focus/focus_manager.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/focus/traversal.hpp"
#include "engine/foundation/matrix4.hpp"
#include "engine/gestures/constants.hpp"
#include "engine/gestures/gesture_binding.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/scrolling/raw_scrollbar.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/services/key_event.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/services/text_input.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/text/utf8.hpp"

#include <chrono>
#include <cmath>
#include <optional>

namespace tarvik {

namespace {

using namespace std::chrono_literals;

/// How far apart two clicks may land and still count as a double or triple click.
constexpr double kForgeMultiClickSlop = 6;
constexpr double kForgeScrollbarThickness = 10;
constexpr double kForgeScrollbarMargin = 2;

class ForgeEditorBox final : public engine::LeafRenderObjectWidget {
 public:
  ForgeEditorBox(const ForgeEditor::Props& props, bool caretVisible)
      : LeafRenderObjectWidget(), props_(props), caretVisible_(caretVisible) {}
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext&) const override {
    auto box = std::make_unique<RenderForgeEditor>(*props_.controller, *props_.scrollController);
    configure(*box);
    return box;
  }
  void updateRenderObject(engine::BuildContext&, engine::RenderObject& object) const override {
    configure(static_cast<RenderForgeEditor&>(object));
  }

 private:
  void configure(RenderForgeEditor& box) const {
    box.setController(*props_.controller);
    box.setLook(props_.look);
    box.setHighlighter(props_.highlighter);
    box.setGutterLabel(props_.gutterLabel);
    box.setCaretVisible(caretVisible_);
  }
  ForgeEditor::Props props_;
  bool caretVisible_;
};

class ForgeEditorState final : public engine::State<ForgeEditor>, public engine::TextInputClient {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "tarvik.editor.forge");
    listenToFocus();
    listenToController();
    listenToScroll();
    // The caret shows only while the window has the keyboard, as in native fields.
    windowFocusListening_ = dispatcher().addWindowFocusListener([this](bool) {
      if (mounted()) restartBlink();
    });
    restartBlink();
  }

  void didUpdateWidget(const ForgeEditor& old) override {
    if (old.props.focusNode != widget().props.focusNode) {
      if (hasFocus_) loseFocus();
      listenToFocus();
      restartBlink();
    }
    if (old.props.controller != widget().props.controller) listenToController();
    if (old.props.scrollController != widget().props.scrollController) listenToScroll();
  }

  void dispose() override {
    tasks_.reset();
    weak_.invalidate();
    blink_.cancel();
    focusListening_ = {};
    controllerListening_ = {};
    windowFocusListening_ = {};
    disconnect();
  }

  void commitText(const engine::TextCommitEvent& e) override { controller().commitText(e.text); }
  void updateComposing(const engine::TextComposingEvent& e) override { controller().updateComposing(e.text, e.cursor); }
  void connectionClosed() override {
    connected_ = false;
    finishComposing(false);
  }
  void replaceAllText(const std::string& text) override { controller().setText(text); }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    engine::WidgetRef box = ForgeEditorBox(p, caretShown());
    engine::WidgetRef focus = engine::Focus({.key = origin_,
                                             .focusNode = p.focusNode,
                                             .onKeyEvent = [this](engine::FocusNode&, const engine::KeyEvent& e) {
                                               return handleKey(e);
                                             },
                                             .debugLabel = "ForgeEditor",
                                             .child = box});
    focus = described(context, std::move(focus));
    engine::WidgetRef input = engine::Listener({.onPointerDown = [this](const engine::PointerEvent& e) { pointerDown(e); },
                                                .onPointerMove = [this](const engine::PointerEvent& e) { pointerMove(e); },
                                                .onPointerUp = [this](const engine::PointerEvent&) { dragging_ = false; },
                                                .onPointerCancel = [this](const engine::PointerEvent&) { dragging_ = false; },
                                                .onPointerSignal = [this](const engine::PointerEvent& e) { wheel(e); },
                                                .behavior = engine::HitTestBehavior::opaque,
                                                .child = focus});
    // The thumbs show where the view is in the document and can be dragged; a press on
    // a track pages. Each follows its own position through the scroll notifications sent
    // from below both bars.
    const auto bar = [&](engine::Axis axis, engine::WidgetRef child) {
      const int i = axis == engine::Axis::vertical ? 0 : 1;
      ForgeScrollController& s = *p.scrollController;
      return engine::WidgetRef(engine::RawScrollbar(
          {.controller = axis == engine::Axis::vertical ? &s.verticalController() : &s.horizontalController(),
           .thumbVisibility = true,
           .thickness = kForgeScrollbarThickness,
           .radius = engine::Radius::circular(kForgeScrollbarThickness / 2),
           .thumbColor = p.look.gutterText.withAlpha(barActive_[i] ? 0xA0 : 0x60),
           .minThumbLength = 24,
           .crossAxisMargin = kForgeScrollbarMargin,
           .notificationPredicate = [axis](const engine::ScrollNotification& n, int depth) {
             return depth == 0 && n.axis == axis;
           },
           .onHoverChanged = [this, i](bool on) { setBarActive(i, on, barPressed_[i]); },
           .onThumbPressChanged = [this, i](bool on) { setBarActive(i, barHovered_[i], on); },
           .child = std::move(child)}));
    };
    return bar(engine::Axis::vertical, bar(engine::Axis::horizontal, input));
  }

 private:
  ForgeController& controller() const { return *widget().props.controller; }

  // --- screen readers ---

  /// The control as one multi-line text field: its text and selection go to a screen
  /// reader only while one listens (the window then says it hears announcements), so
  /// that nothing copies the document for every edit otherwise.
  engine::WidgetRef described(engine::BuildContext& context, engine::WidgetRef child) {
    const engine::MediaQueryData* media = engine::MediaQuery::maybeOf(context);
    described_ = media && media->supportsAnnounce;
    const auto& p = widget().props;
    engine::SemanticsProperties props{.role = engine::SemanticsRole::textField,
                                      .label = p.semanticsLabel,
                                      .enabled = true,
                                      .focused = hasFocus_,
                                      .multiline = true,
                                      .textField = true};
    if (described_) {
      const std::string text = controller().fullText();
      const ForgeSelection& selection = controller().selection();
      props.value = text;
      props.textSelection = engine::SemanticsTextSelection{
          int(platform::byteOffsetOfCodePoint(text, std::size_t(std::max(0, selection.base)))),
          int(platform::byteOffsetOfCodePoint(text, std::size_t(std::max(0, selection.extent))))};
    }
    engine::FocusNode* node = p.focusNode;
    auto focusIt = [node] {
      if (node) node->requestFocus();
    };
    return engine::Semantics({.properties = std::move(props),
                              .actions = {{engine::SemanticsAction::tap, focusIt}, {engine::SemanticsAction::focus, focusIt}},
                              .onEditText = [this](const engine::SemanticsTextEdit& e) { editFromReader(e); },
                              .excludeSemantics = true,
                              .child = std::move(child)});
  }

  /// A screen reader's edit: the whole new text and the selection after it.
  void editFromReader(const engine::SemanticsTextEdit& e) {
    if (!mounted()) return;
    finishComposing(true);
    ForgeController& c = controller();
    const std::string text = platform::decodeUtf8Tolerant(e.text);
    const auto at = [&](int byte) {
      return int(platform::codePointOffsetOfByte(text, std::size_t(std::clamp(byte, 0, int(text.size())))));
    };
    if (text != c.fullText()) c.setText(text);
    c.setSelection({at(e.selection.base), at(e.selection.extent)});
    reveal();
  }
  engine::PlatformDispatcher& dispatcher() const { return context().binding().platformDispatcher(); }

  RenderForgeEditor* render() const { return ForgeEditor::renderBelow(context()); }

  // --- caret blink ---

  bool caretShown() const { return hasFocus_ && blink_.on() && dispatcher().windowFocused(); }

  /// Shows the caret in the box without a rebuild: a blink repaints the caret alone.
  void applyCaret() {
    if (RenderForgeEditor* r = render()) r->setCaretVisible(caretShown());
  }

  /// The caret blinks as the engine's text fields do, and comes on at once whenever the
  /// text or the caret changes.
  void restartBlink() {
    blink_.restart(context().binding().gestures().clock(), hasFocus_ && dispatcher().windowFocused());
    applyCaret();
  }

  // --- scroll bars ---

  /// Sends the positions' events up from below the scroll bars. The hooks check that this
  /// state is alive and still shows that controller, so they are never taken down: a
  /// controller may outlive the control or die before it.
  void listenToScroll() {
    ForgeScrollController* controller = widget().props.scrollController;
    auto alive = weak_.weak();
    for (engine::Axis axis : {engine::Axis::vertical, engine::Axis::horizontal}) {
      engine::ScrollPosition& position =
          axis == engine::Axis::vertical ? controller->verticalPosition() : controller->horizontalPosition();
      position.onEvent = [this, alive, controller, axis](engine::ScrollEventKind kind, const engine::ScrollMetrics& m,
                                                         double delta) {
        if (!alive || !mounted() || widget().props.scrollController != controller) return;
        engine::Element* origin = origin_.currentContext();
        if (!origin) return;
        engine::ScrollNotification n;
        n.kind = kind;
        n.metrics = m;
        n.axis = axis;
        n.delta = delta;
        n.context = origin;
        origin->dispatchNotification(n);
      };
    }
  }

  void setBarActive(int bar, bool hovered, bool pressed) {
    barHovered_[bar] = hovered;
    barPressed_[bar] = pressed;
    if (barActive_[bar] == (hovered || pressed)) return;
    barActive_[bar] = hovered || pressed;
    if (mounted()) setState();
  }

  /// Whether a point of the box lies on a scroll bar's track, which takes presses there
  /// for itself.
  bool onScrollbar(const RenderForgeEditor& r, engine::Offset local) const {
    const ForgeScrollController& s = *widget().props.scrollController;
    const double reach = kForgeScrollbarThickness + 2 * kForgeScrollbarMargin;
    return (s.maxExtent() > 0 && local.dx >= r.size().width - reach) ||
           (s.maxHorizontalExtent() > 0 && local.dy >= r.size().height - reach);
  }

  void listenToFocus() {
    engine::FocusNode* node = widget().props.focusNode;
    hasFocus_ = node && node->hasFocus();
    if (hasFocus_) connect();
    focusListening_ = node ? node->addListener([this, node] {
      const bool has = node->hasFocus();
      if (has == hasFocus_) return;
      if (has) {
        hasFocus_ = true;
        connect();
        scheduleCandidateRect();
        restartBlink();
        setState();
      } else {
        loseFocus();
      }
    })
                           : engine::Subscription{};
  }

  void listenToController() {
    seenVersion_ = controller().editVersion();
    seenSelection_ = controller().selection();
    controllerListening_ = controller().addListener([this] {
      if (!mounted()) return;
      scheduleCandidateRect();
      // Typing and caret moves hold the caret on; new tokens or diagnostics do not.
      const ForgeController& c = controller();
      if (c.editVersion() == seenVersion_ && c.selection() == seenSelection_ && c.preedit() == seenPreedit_) return;
      const bool textOrCaret = c.editVersion() != seenVersion_ || c.selection() != seenSelection_;
      seenVersion_ = c.editVersion();
      seenSelection_ = c.selection();
      seenPreedit_ = c.preedit();
      restartBlink();
      if (described_ && textOrCaret) setState();
    });
  }

  void loseFocus() {
    hasFocus_ = false;
    dragging_ = false;
    blink_.stop(false);
    finishComposing(true);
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

  /// Keeps what was being composed as typed text (focus left, or a pointer moved the
  /// caret) and tells the input method to drop it.
  void finishComposing(bool tellHost) {
    if (!controller().isComposing()) return;
    const std::string text = controller().preedit();
    controller().commitText(text);
    if (tellHost && connected_) dispatcher().finishComposing();
  }

  /// The caret shows after the next layout, and the input method's candidate window
  /// follows it.
  void reveal() {
    if (RenderForgeEditor* r = render()) r->revealOffset(controller().selection().extent);
  }

  void scheduleCandidateRect() {
    if (!hasFocus_ || candidateScheduled_) return;
    candidateScheduled_ = true;
    auto alive = weak_.weak();
    context().binding().scheduler().addPostFrameCallback([this, alive] {
      if (!alive) return;
      candidateScheduled_ = false;
      if (!mounted() || !hasFocus_ || !connected_) return;
      RenderForgeEditor* r = render();
      if (!r || !r->hasSize()) return;
      const engine::Rect local = r->caretRect(controller().selection().extent);
      dispatcher().setCandidateRect(r->getTransformTo(nullptr).transformRect(local));
    });
    context().binding().scheduler().scheduleFrame();
  }

  int pageRows() {
    RenderForgeEditor* r = render();
    if (!r || !r->hasSize() || r->lineHeight() <= 0) return 1;
    return std::max(1, int(std::floor(r->size().height / r->lineHeight())));
  }

  engine::KeyEventResult handleKey(const engine::KeyEvent& e) {
    using K = engine::LogicalKeyboardKey;
    using R = engine::KeyEventResult;
    if (!e.isDownOrRepeat()) return R::ignored;
    ForgeController& c = controller();
    const bool shift = e.modifiers.shift;
    const bool ctrl = e.modifiers.control || e.modifiers.meta;
    // Tab types; the keyboard leaves the editor with Ctrl+Tab (Ctrl+Shift+Tab back), or
    // with Escape and then Tab (Shift+Tab back), as other editors that keep Tab do.
    const bool modifierOnly = e.logicalKey == K::shiftLeft || e.logicalKey == K::shiftRight ||
                              e.logicalKey == K::controlLeft || e.logicalKey == K::controlRight;
    const bool leaving = modifierOnly ? leaveArmed_ : std::exchange(leaveArmed_, false);
    if (e.logicalKey == K::tab && !c.isComposing() && !e.modifiers.alt && (ctrl || leaving)) {
      engine::FocusManager& manager = context().binding().focusManager();
      if (shift) {
        engine::previousFocus(manager);
      } else {
        engine::nextFocus(manager);
      }
      return R::handled;
    }
    if (e.logicalKey == K::escape && !c.isComposing() && !e.modifiers.any()) {
      // Escape still reaches what is around the editor (a search bar closes on it).
      leaveArmed_ = true;
      return R::ignored;
    }
    if (c.isComposing()) {
      // The input method owns these keys while it composes.
      for (const K& k : {K::enter, K::numpadEnter, K::escape, K::arrowLeft, K::arrowRight, K::arrowUp, K::arrowDown,
                         K::home, K::end, K::pageUp, K::pageDown, K::backspace, K::delete_, K::tab})
        if (e.logicalKey == k) return R::handled;
    }
    const auto moved = [&](ForgeMove m) {
      c.moveCaret(m, shift);
      reveal();
      return R::handled;
    };
    const K key = e.logicalKey;
    if (key == K::arrowLeft) return moved(ctrl ? ForgeMove::wordLeft : ForgeMove::left);
    if (key == K::arrowRight) return moved(ctrl ? ForgeMove::wordRight : ForgeMove::right);
    if (key == K::arrowUp && !ctrl) return moved(ForgeMove::up);
    if (key == K::arrowDown && !ctrl) return moved(ForgeMove::down);
    if (key == K::home) return moved(ctrl ? ForgeMove::documentStart : ForgeMove::lineStart);
    if (key == K::end) return moved(ctrl ? ForgeMove::documentEnd : ForgeMove::lineEnd);
    if ((key == K::pageDown || key == K::pageUp) && !ctrl) {
      c.moveLines(key == K::pageDown ? pageRows() : -pageRows(), shift);
      reveal();
      return R::handled;
    }
    const auto edited = [&](auto&& edit) {
      edit();
      reveal();
      return R::handled;
    };
    if (key == K::backspace && !ctrl) return edited([&] { c.backspace(); });
    if (key == K::delete_ && !ctrl) return edited([&] { c.deleteForward(); });
    if ((key == K::enter || key == K::numpadEnter) && !ctrl) return edited([&] { c.newline(); });
    if (key == K::tab && !ctrl && !shift) return edited([&] { c.insertText("  "); });
    // A key that types (Space included) is the editor's: its text follows as text input,
    // and no shortcut above may take the key first.
    if (!ctrl && !e.modifiers.alt && key.isPrintable()) return R::skipRemainingHandlers;
    if (!ctrl) return R::ignored;
    if (key == K::keyA) {
      c.selectAll();
      return R::handled;
    }
    if (key == K::keyC || key == K::keyX) {
      copy(key == K::keyX);
      return R::handled;
    }
    if (key == K::keyV) {
      paste();
      return R::handled;
    }
    if (key == K::keyZ) return edited([&] { shift ? c.redo() : c.undo(); });
    if (key == K::keyY) return edited([&] { c.redo(); });
    return R::ignored;
  }

  void copy(bool cut) {
    ForgeController& c = controller();
    if (c.selection().isCollapsed()) return;
    context().binding().writeClipboard(c.selectedText());
    if (cut) c.insertText("");
  }

  void paste() {
    finishComposing(true);
    engine::Clipboard* clipboard = &dispatcher().clipboard();
    auto alive = weak_.weak();
    tasks_->spawn(
        [](engine::Clipboard* from, platform::WeakPtr<ForgeEditorState> alive, ForgeEditorState* self) -> awaitable<void> {
          std::optional<std::string> text = co_await from->getText();
          if (!alive || !text || text->empty() || !self->mounted()) co_return;
          self->controller().insertText(platform::decodeUtf8Tolerant(*text));
          self->reveal();
        }(clipboard, alive, this));
  }

  void pointerDown(const engine::PointerEvent& e) {
    RenderForgeEditor* r = render();
    if (!r) return;
    const engine::Offset local = r->globalToLocal(e.position);
    if (onScrollbar(*r, local)) return;
    if (engine::FocusNode* node = widget().props.focusNode) node->requestFocus();
    finishComposing(true);
    const int offset = r->offsetForPoint(local);
    ForgeController& c = controller();
    if (e.buttons == engine::kSecondaryButton) {
      // A context click keeps a selection it lands in.
      if (offset < c.selection().start() || offset > c.selection().end()) c.setSelection({offset, offset});
      return;
    }
    if (e.buttons != engine::kPrimaryButton) return;
    if (pressedWithShift(e)) {
      anchor_ = {c.selection().base, c.selection().base};
      unit_ = 1;
      c.setSelection({c.selection().base, offset});
      dragging_ = true;
      return;
    }
    const bool repeat = lastClick_ && e.timeStamp - lastClick_->first <= engine::kDoubleTapTimeout &&
                        (e.position - lastClick_->second).distance() <= kForgeMultiClickSlop;
    clicks_ = repeat ? clicks_ % 3 + 1 : 1;
    lastClick_ = {e.timeStamp, e.position};
    unit_ = clicks_;
    anchor_ = unitAt(offset);
    c.setSelection(anchor_);
    dragging_ = true;
  }

  /// What a click selects around an offset: nothing (one click), the word (two clicks)
  /// or the whole line with its line break (three clicks).
  ForgeSelection unitAt(int offset) const {
    if (unit_ <= 1) return {offset, offset};
    if (unit_ == 2) return controller().wordAt(offset);
    const ForgeText& text = controller().text();
    const ForgePosition p = text.positionOf(offset);
    const int start = text.offsetOf({p.line, 0});
    const int end = p.line + 1 < text.lineCount() ? text.offsetOf({p.line + 1, 0})
                                                  : text.offsetOf({p.line, text.codePointLength(p.line)});
    return {start, end};
  }

  bool pressedWithShift(const engine::PointerEvent&) const {
    auto& fm = context().binding().focusManager();
    return fm.isPressed(engine::LogicalKeyboardKey::shiftLeft) || fm.isPressed(engine::LogicalKeyboardKey::shiftRight);
  }

  void pointerMove(const engine::PointerEvent& e) {
    if (!dragging_) return;
    RenderForgeEditor* r = render();
    if (!r) return;
    const int offset = r->offsetForPoint(r->globalToLocal(e.position));
    if (unit_ <= 1) {
      controller().setSelection({anchor_.base, offset});
    } else {
      // Dragging after a double or triple click grows the selection by words or lines.
      const ForgeSelection u = unitAt(offset);
      if (u.start() < anchor_.start())
        controller().setSelection({anchor_.end(), u.start()});
      else
        controller().setSelection({anchor_.start(), std::max(u.end(), anchor_.end())});
    }
    r->revealOffset(controller().selection().extent);
  }

  void wheel(const engine::PointerEvent& e) {
    ForgeScrollController& s = *widget().props.scrollController;
    if (e.scrollDelta.dy != 0) s.jumpTo(s.offset() + e.scrollDelta.dy);
    if (e.scrollDelta.dx != 0) s.jumpHorizontallyTo(s.horizontalOffset() + e.scrollDelta.dx);
  }

  bool hasFocus_ = false;
  bool connected_ = false;
  bool dragging_ = false;
  bool candidateScheduled_ = false;
  // A screen reader listens: the text and selection are described.
  bool described_ = false;
  // Escape was the last key: a Tab now leaves the editor.
  bool leaveArmed_ = false;
  int seenVersion_ = -1;
  ForgeSelection seenSelection_{};
  std::string seenPreedit_;
  // Multi-click selection: clicks in a row, the unit they select (1 caret, 2 word,
  // 3 line) and the unit first selected, which a drag keeps.
  int clicks_ = 0;
  int unit_ = 1;
  ForgeSelection anchor_{};
  std::optional<std::pair<std::chrono::microseconds, engine::Offset>> lastClick_;
  // Per scroll bar, vertical first: hovered, thumb pressed, and drawn as active.
  bool barHovered_[2] = {false, false};
  bool barPressed_[2] = {false, false};
  bool barActive_[2] = {false, false};
  engine::GlobalKey origin_{"ForgeEditor.origin"};
  engine::Subscription focusListening_;
  engine::Subscription controllerListening_;
  engine::Subscription windowFocusListening_;
  engine::CaretBlink blink_{true, [this] { return mounted() && hasFocus_; }, [this] { applyCaret(); }};
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<ForgeEditorState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> ForgeEditor::createState() const { return std::make_unique<ForgeEditorState>(); }

RenderForgeEditor* ForgeEditor::renderBelow(engine::BuildContext& context) {
  std::function<RenderForgeEditor*(engine::RenderObject&)> find = [&](engine::RenderObject& r) -> RenderForgeEditor* {
    if (auto* e = dynamic_cast<RenderForgeEditor*>(&r)) return e;
    RenderForgeEditor* found = nullptr;
    r.visitChildren([&](engine::RenderObject& c) {
      if (!found) found = find(c);
    });
    return found;
  };
  engine::RenderObject* root = context.findRenderObject();
  return root ? find(*root) : nullptr;
}

}  // namespace tarvik
