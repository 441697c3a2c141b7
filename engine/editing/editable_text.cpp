#include "engine/editing/editable_text.hpp"

#include "engine/editing/caret_blink.hpp"
#include "engine/editing/text_boundaries.hpp"
#include "engine/editing/undo_history.hpp"
#include "engine/focus/focus_manager.hpp"
#include "engine/gestures/constants.hpp"
#include "engine/gestures/gesture_binding.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tarvik::engine {

namespace {

using namespace std::chrono_literals;

constexpr double kMultiClickSlop = 6;
/// Room kept around the caret when a scroll view brings it into view.
constexpr double kScrollPadding = 20;

/// The render object of the field.
class EditableBox final : public LeafRenderObjectWidget {
 public:
  explicit EditableBox(RenderEditable::Config config, bool revealCaret)
      : config_(std::move(config)), revealCaret_(revealCaret) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override {
    auto r = std::make_unique<RenderEditable>();
    updateRenderObject(context, *r);
    return r;
  }
  void updateRenderObject(BuildContext&, RenderObject& ro) const override {
    auto& r = static_cast<RenderEditable&>(ro);
    if (revealCaret_) r.revealCaret();
    r.setConfig(config_);
  }

 private:
  RenderEditable::Config config_;
  bool revealCaret_;
};

std::string stripLineBreaks(std::string s) {
  std::erase_if(s, [](char c) { return c == '\n' || c == '\r'; });
  return s;
}

class EditableTextState final : public State<EditableText>, public TextInputClient {
 public:
  // --- lifecycle ---

  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "tarvik.engine.text");
    takeFocusNode();
    listenToController();
    history_.reset(controller().value());
    // The caret shows only while the window has the keyboard, as in native fields.
    windowFocusListening_ = dispatcher().addWindowFocusListener([this](bool) {
      if (!mounted()) return;
      restartBlink();
      setState();
    });
  }

  void didUpdateWidget(const EditableText& old) override {
    if (old.props.controller != widget().props.controller) {
      listenToController();
      history_.reset(controller().value());
    }
    if (old.props.focusNode != widget().props.focusNode) {
      focusListening_ = {};
      if (hasFocus_) loseFocus();
      // The Focus below still holds the old node until it rebuilds with the new one.
      if (ownNode_) retiredNode_ = std::move(ownNode_);
      takeFocusNode();
    }
    if (hasFocus_ && !widget().props.readOnly) connect();
    if (hasFocus_ && widget().props.readOnly) {
      // What was being composed stays as typed text; a read-only field composes nothing.
      finishComposingLocally(true);
      disconnect();
    }
  }

  void dispose() override {
    tasks_.reset();
    weak_.invalidate();
    blink_.cancel();
    controllerListening_ = {};
    focusListening_ = {};
    windowFocusListening_ = {};
    disconnect();
  }

  // --- text input client ---

  void commitText(const TextCommitEvent& e) override {
    if (widget().props.readOnly) return;
    const TextEditingValue& v = controller().value();
    const TextRange range = v.isComposing() ? v.composing : v.selection.range();
    std::string text = isMultiline() ? e.text : stripLineBreaks(e.text);
    apply(v.replaced(validRange(range), text), SelectionChangedCause::keyboard, true);
  }

  void updateComposing(const TextComposingEvent& e) override {
    if (widget().props.readOnly) return;
    const TextEditingValue& v = controller().value();
    // An input method that resets reports an empty preedit even when nothing was being
    // composed; there is nothing to cancel then, and the selection stays.
    if (e.text.empty() && !v.isComposing()) return;
    const TextRange range = validRange(v.isComposing() ? v.composing : v.selection.range());
    const std::string text = stripLineBreaks(e.text);
    TextEditingValue next = v.replaced(range, text);
    if (!text.empty()) {
      const int start = std::min(range.start, range.end);
      next.composing = {start, start + int(text.size())};
      const int cursor = int(platform::byteOffsetOfCodePoint(text, std::size_t(std::max(0, e.cursor))));
      next.selection = TextSelection::collapsed(start + cursor);
    }
    apply(next, SelectionChangedCause::keyboard, true);
  }

  void connectionClosed() override {
    connected_ = false;
    finishComposingLocally(false);
  }

  /// The selection as a reader sees it: none while the text is hidden.
  std::optional<SemanticsTextSelection> semanticsSelection(const TextEditingValue& v) const {
    if (widget().props.obscureText || !v.selection.isValid()) return std::nullopt;
    return SemanticsTextSelection{v.selection.baseOffset, v.selection.extentOffset};
  }

  /// An edit from assistive technology, taken as typing is: through the formatters, with
  /// undo and the change callbacks.
  void editFromSemantics(const SemanticsTextEdit& e) {
    if (widget().props.readOnly) return;
    TextEditingValue v;
    v.text = isMultiline() ? e.text : stripLineBreaks(e.text);
    const int size = int(v.text.size());
    v.selection = {std::clamp(e.selection.base, 0, size), std::clamp(e.selection.extent, 0, size)};
    apply(v, SelectionChangedCause::keyboard, true);
  }

  void replaceAllText(const std::string& text) override {
    TextEditingValue v;
    v.text = isMultiline() ? text : stripLineBreaks(text);
    v.selection = TextSelection::collapsed(int(v.text.size()));
    apply(v, SelectionChangedCause::keyboard, true);
  }

  // --- build ---

  WidgetRef build(BuildContext& context) override {
    const auto& p = widget().props;
    const DefaultTextStyle& ambient = DefaultTextStyle::of(context);
    RenderEditable::Config c;
    const TextEditingValue& v = controller().value();
    c.text = displayText();
    c.style = ambient.props.style.merge(p.style);
    c.textAlign = p.textAlign;
    c.textDirection = p.textDirection.value_or(Directionality::of(context));
    c.textScaleFactor = MediaQuery::textScaleFactorOf(context);
    c.maxLines = p.maxLines;
    c.minLines = std::max(1, p.minLines);
    c.selection = v.selection.isValid() ? TextSelection{toDisplay(v.selection.baseOffset), toDisplay(v.selection.extentOffset),
                                                         v.selection.affinity}
                                        : TextSelection{};
    if (v.isComposing()) c.composing = {toDisplay(v.composing.start), toDisplay(v.composing.end)};
    c.hasFocus = hasFocus_ && dispatcher().windowFocused();
    c.cursorVisible = blink_.on() && p.showCursor.value_or(!p.readOnly);
    c.cursorColor = p.cursorColor;
    c.cursorWidth = p.cursorWidth;
    c.cursorRadius = p.cursorRadius;
    c.selectionColor = p.selectionColor;
    c.placeholder = p.placeholder;
    c.placeholderStyle = p.placeholderStyle;
    const bool reveal = std::exchange(revealNext_, false);
    WidgetRef box = EditableBox(std::move(c), reveal);
    WidgetRef focus = Focus({.focusNode = node_,
                             .autofocus = p.autofocus,
                             .onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return keyWhileComposing(e); },
                             .canRequestFocus = true,
                             .debugLabel = "EditableText",
                             .child = box});
    FocusNode* n = node_;
    WidgetRef semantic = Semantics({.properties = {.role = SemanticsRole::textField,
                                                   .value = p.obscureText ? std::string() : v.text,
                                                   .enabled = true,
                                                   .focused = hasFocus_,
                                                   .readOnly = p.readOnly,
                                                   .obscured = p.obscureText,
                                                   .multiline = isMultiline(),
                                                   .textSelection = semanticsSelection(v),
                                                   .textField = true},
                                    .actions = {{SemanticsAction::tap, [n] { n->requestFocus(); }}},
                                    .onEditText = p.readOnly ? SemanticsTextEditHandler{}
                                                             : [this](const SemanticsTextEdit& e) { editFromSemantics(e); },
                                    .excludeSemantics = true,
                                    .child = focus});
    WidgetRef actions = Actions({.actions = makeActions(), .child = semantic});
    WidgetRef listener = Listener({.onPointerDown = [this](const PointerEvent& e) { handleDown(e); },
                                   .onPointerMove = [this](const PointerEvent& e) { handleMove(e); },
                                   .onPointerUp = [this](const PointerEvent& e) { handleUp(e); },
                                   .onPointerCancel = [this](const PointerEvent&) { dragging_ = false; },
                                   .onPointerSignal = [this](const PointerEvent& e) { handleScroll(e); },
                                   .behavior = HitTestBehavior::opaque,
                                   .child = actions});
    WidgetRef region = MouseRegion({.cursor = p.mouseCursor, .child = listener});
    if (!p.onTapOutside) return region;
    return TapRegion({.groupId = p.tapRegionGroupId,
                      .onTapOutside = [this](const PointerEvent& e) {
                        if (hasFocus_ && widget().props.onTapOutside) widget().props.onTapOutside(e);
                      },
                      .child = region});
  }

 private:
  // --- plumbing ---

  TextEditingController& controller() const { return *widget().props.controller; }
  bool isMultiline() const { return widget().props.maxLines != 1; }
  RenderEditable* render() const {
    std::function<RenderEditable*(RenderObject&)> find = [&](RenderObject& r) -> RenderEditable* {
      if (auto* e = dynamic_cast<RenderEditable*>(&r)) return e;
      RenderEditable* found = nullptr;
      r.visitChildren([&](RenderObject& c) {
        if (!found) found = find(c);
      });
      return found;
    };
    RenderObject* root = context().findRenderObject();
    return root ? find(*root) : nullptr;
  }
  PlatformDispatcher& dispatcher() const { return context().binding().platformDispatcher(); }
  std::chrono::microseconds now() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(
        context().binding().gestures().clock().now().time_since_epoch());
  }
  TextRange validRange(TextRange r) const {
    const int size = int(controller().text().size());
    if (!r.isValid()) return TextRange::collapsed(size);
    return {std::clamp(std::min(r.start, r.end), 0, size), std::clamp(std::max(r.start, r.end), 0, size)};
  }

  void takeFocusNode() {
    node_ = widget().props.focusNode;
    if (!node_) {
      ownNode_ = std::make_unique<FocusNode>("EditableText");
      node_ = ownNode_.get();
    }
    hasFocus_ = node_->hasFocus();
    focusListening_ = node_->addListener([this] {
      const bool has = node_->hasFocus();
      if (has == hasFocus_) return;
      if (has)
        gainFocus();
      else
        loseFocus();
    });
  }

  void listenToController() {
    controllerListening_ = controller().addListener([this] {
      if (applying_) return;
      // Changes from outside (the app set the text): the caret follows, undo starts anew
      // when the text changed under it.
      const TextEditingValue& v = controller().value();
      if (!v.isComposing()) {
        const TextEditingValue* known = history_.current();
        if (!known || known->text != v.text) history_.reset(v);
      }
      restartBlink();
      revealNext_ = true;
      setState();
      scheduleCandidateRect();
    });
  }

  /// While an input method composes, the keys it uses to finish, cancel or move inside
  /// the composition belong to it: they neither edit nor submit the field and never reach
  /// the handlers above it (a list's arrows, a dialog's Enter). Hosts whose input method
  /// swallows those keys never deliver them; this covers the hosts that do.
  KeyEventResult keyWhileComposing(const KeyEvent& e) {
    if (e.type == KeyEventType::up || !controller().value().isComposing()) return KeyEventResult::ignored;
    using K = LogicalKeyboardKey;
    static const K composingKeys[] = {K::enter,      K::numpadEnter, K::escape,    K::arrowLeft, K::arrowRight,
                                      K::arrowUp,    K::arrowDown,   K::home,      K::end,       K::pageUp,
                                      K::pageDown,   K::backspace,   K::delete_,   K::tab};
    for (const K& k : composingKeys)
      if (e.logicalKey == k) return KeyEventResult::handled;
    return KeyEventResult::ignored;
  }

  // --- focus, text input connection and caret blink ---

  void gainFocus() {
    hasFocus_ = true;
    if (!controller().selection().isValid()) {
      applying_ = true;
      controller().setSelection(TextSelection::collapsed(int(controller().text().size())));
      applying_ = false;
    }
    if (!widget().props.readOnly) connect();
    restartBlink();
    revealNext_ = true;
    setState();
    scheduleCandidateRect();
  }

  void loseFocus() {
    hasFocus_ = false;
    finishComposingLocally(true);
    disconnect();
    blink_.stop(false);
    dragging_ = false;
    if (mounted()) setState();
  }

  void connect() {
    dispatcher().setTextInputClient(this, {.multiline = isMultiline(), .obscureText = widget().props.obscureText,
                                           .readOnly = widget().props.readOnly});
    connected_ = true;
  }

  void disconnect() {
    if (!connected_) return;
    connected_ = false;
    dispatcher().clearTextInputClient(this);
  }

  /// Keeps what is being composed as typed text and ends the composition (focus left,
  /// or the user moved the caret); the host's input method is told to drop it.
  void finishComposingLocally(bool tellHost) {
    if (!controller().value().isComposing()) return;
    TextEditingValue v = controller().value();
    v.composing = {};
    applying_ = true;
    controller().setValue(v);
    applying_ = false;
    history_.record(v, now());
    if (tellHost && connected_) dispatcher().finishComposing();
    if (mounted()) setState();
  }

  void restartBlink() {
    blink_.restart(context().binding().gestures().clock(), hasFocus_ && dispatcher().windowFocused());
  }

  void scheduleCandidateRect() {
    if (!hasFocus_ || candidateScheduled_) return;
    candidateScheduled_ = true;
    auto alive = weak_.weak();
    context().binding().scheduler().addPostFrameCallback([this, alive] {
      if (!alive) return;
      candidateScheduled_ = false;
      if (!mounted() || !hasFocus_ || !connected_) return;
      RenderEditable* r = render();
      if (!r || !r->hasSize()) return;
      const TextEditingValue& v = controller().value();
      Rect local;
      if (v.isComposing()) {
        auto boxes = r->boxesForRange(toDisplay(v.composing.start), toDisplay(v.composing.end));
        local = boxes.empty() ? r->caretRect(toDisplay(v.composing.start)) : boxes.front();
        for (const Rect& b : boxes)
          if (b.top == local.top) local = local.unite(b);
      } else if (v.selection.isValid()) {
        local = r->caretRect(toDisplay(v.selection.extentOffset));
      }
      const Matrix4 m = r->getTransformTo(nullptr);
      dispatcher().setCandidateRect(m.transformRect(local));
      // The caret stays in view in the scroll views around the field, with some room.
      Scrollable::showOnScreen(context(), *r, local.inflate(kScrollPadding));
    });
  }

  // --- obscured text: shown offsets against real ones ---

  std::string displayText() const {
    const auto& p = widget().props;
    if (!p.obscureText) return controller().text();
    std::string out;
    const std::size_t n = TextBoundaries::of(controller().text()).graphemeCount();
    for (std::size_t i = 0; i < n; ++i) out += p.obscuringCharacter;
    return out;
  }
  int toDisplay(int offset) const {
    if (!widget().props.obscureText || offset < 0) return offset;
    const auto& b = TextBoundaries::of(controller().text());
    int count = 0;
    for (int o = 0; o < offset;) {
      const int next = b.nextCharacter(o);
      if (next <= o) break;
      o = next;
      ++count;
    }
    return count * int(widget().props.obscuringCharacter.size());
  }
  int fromDisplay(int offset) const {
    if (!widget().props.obscureText || offset < 0) return offset;
    const int bullet = std::max<int>(1, int(widget().props.obscuringCharacter.size()));
    return TextBoundaries::of(controller().text()).offsetAfterCharacters(std::size_t(offset / bullet));
  }

  // --- applying changes ---

  /// Takes a proposed value through the formatters into the controller, keeps undo,
  /// tells the callbacks, and keeps the caret in view.
  void apply(TextEditingValue next, SelectionChangedCause cause, bool userEdit) {
    const TextEditingValue old = controller().value();
    if (next.text != old.text) {
      if (widget().props.maxLength) next = limitTextLength(old, next, *widget().props.maxLength);
      for (const auto& f : widget().props.inputFormatters)
        if (f) next = f(old, next);
    }
    const int size = int(next.text.size());
    if (next.selection.isValid())
      next.selection = {std::clamp(next.selection.baseOffset, 0, size), std::clamp(next.selection.extentOffset, 0, size),
                        next.selection.affinity};
    applying_ = true;
    controller().setValue(next);
    applying_ = false;
    const TextEditingValue& now = controller().value();
    // A commit that ends a composition may leave the text as it was shown; it is still
    // the edit that undo takes back.
    if (now.text != old.text || (old.isComposing() && !now.isComposing())) history_.record(now, this->now());
    restartBlink();
    revealNext_ = true;
    setState();
    scheduleCandidateRect();
    auto alive = weak_.weak();
    if (userEdit && now.text != old.text && widget().props.onChanged) widget().props.onChanged(now.text);
    if (!alive) return;
    if (!(now.selection == old.selection) && widget().props.onSelectionChanged)
      widget().props.onSelectionChanged(now.selection, cause);
  }

  void select(TextSelection selection, SelectionChangedCause cause) {
    TextEditingValue v = controller().value();
    v.selection = selection;
    apply(v, cause, false);
  }

  // --- keyboard editing ---

  std::vector<std::shared_ptr<Action>> makeActions() {
    std::vector<std::shared_ptr<Action>> a;
    auto editable = [this](const Intent&) { return !widget().props.readOnly; };
    a.push_back(makeAction<ExtendSelectionByCharacterIntent>([this](const ExtendSelectionByCharacterIntent& i) {
      moveBy(i, [this](int o, bool f) {
        const auto& b = TextBoundaries::of(controller().text());
        return f ? b.nextCharacter(o) : b.previousCharacter(o);
      });
    }));
    a.push_back(makeAction<ExtendSelectionToNextWordBoundaryIntent>([this](const ExtendSelectionToNextWordBoundaryIntent& i) {
      moveBy(i, [this](int o, bool f) {
        if (widget().props.obscureText) return f ? int(controller().text().size()) : 0;
        const auto& b = TextBoundaries::of(controller().text());
        return f ? b.nextWordEnd(o) : b.previousWordStart(o);
      });
    }));
    a.push_back(makeAction<ExtendSelectionToLineBreakIntent>([this](const ExtendSelectionToLineBreakIntent& i) {
      moveBy(i, [this](int o, bool f) {
        RenderEditable* r = render();
        if (!r) return f ? int(controller().text().size()) : 0;
        auto [s, e] = r->visualLineBoundary(toDisplay(o));
        return fromDisplay(f ? e : s);
      }, false);
    }));
    auto vertical = [this](const DirectionalTextEditingIntent& i, int lines) {
      RenderEditable* r = render();
      if (!r) return;
      const TextSelection sel = controller().selection();
      if (!sel.isValid()) return;
      if (!preferredX_) preferredX_ = r->caretX(toDisplay(sel.extentOffset));
      const double keepX = *preferredX_;
      const int target = fromDisplay(r->verticalMove(toDisplay(sel.extentOffset), i.forward ? lines : -lines, keepX));
      select(i.collapseSelection ? TextSelection::collapsed(target) : TextSelection{sel.baseOffset, target},
             SelectionChangedCause::keyboard);
      preferredX_ = keepX;
    };
    a.push_back(makeAction<ExtendSelectionVerticallyToAdjacentLineIntent>(
        [vertical](const ExtendSelectionVerticallyToAdjacentLineIntent& i) { vertical(i, 1); },
        [this](const ExtendSelectionVerticallyToAdjacentLineIntent&) { return isMultiline(); }));
    a.push_back(makeAction<ExtendSelectionVerticallyToAdjacentPageIntent>(
        [this, vertical](const ExtendSelectionVerticallyToAdjacentPageIntent& i) {
          RenderEditable* r = render();
          vertical(i, r ? r->visibleLineCount() : 1);
        },
        [this](const ExtendSelectionVerticallyToAdjacentPageIntent&) { return isMultiline(); }));
    a.push_back(makeAction<ExtendSelectionToDocumentBoundaryIntent>([this](const ExtendSelectionToDocumentBoundaryIntent& i) {
      moveBy(i, [this](int, bool f) { return f ? int(controller().text().size()) : 0; }, false);
    }));
    a.push_back(makeAction<DeleteCharacterIntent>(
        [this](const DeleteCharacterIntent& i) {
          deleteBy(i.forward, [this](int o, bool f) {
            const auto& b = TextBoundaries::of(controller().text());
            return f ? b.nextCharacter(o) : b.previousCharacter(o);
          });
        },
        editable));
    a.push_back(makeAction<DeleteToNextWordBoundaryIntent>(
        [this](const DeleteToNextWordBoundaryIntent& i) {
          deleteBy(i.forward, [this](int o, bool f) {
            const auto& b = TextBoundaries::of(controller().text());
            return f ? b.nextWordEnd(o) : b.previousWordStart(o);
          });
        },
        editable));
    a.push_back(makeAction<SelectAllTextIntent>([this](const SelectAllTextIntent&) {
      finishComposingLocally(true);
      select({0, int(controller().text().size())}, SelectionChangedCause::keyboard);
    }));
    a.push_back(makeAction<CopySelectionTextIntent>(
        [this](const CopySelectionTextIntent& i) { copy(i.cut); },
        [this](const CopySelectionTextIntent& i) {
          // Obscured text never goes to the clipboard.
          return !widget().props.obscureText && (!i.cut || !widget().props.readOnly);
        }));
    a.push_back(makeAction<PasteTextIntent>([this](const PasteTextIntent&) { paste(); }, editable));
    a.push_back(makeAction<UndoTextIntent>([this](const UndoTextIntent&) { undoRedo(true); }, editable));
    a.push_back(makeAction<RedoTextIntent>([this](const RedoTextIntent&) { undoRedo(false); }, editable));
    a.push_back(makeAction<SubmitTextIntent>([this](const SubmitTextIntent&) { submit(); }));
    a.push_back(std::make_shared<PassKeyToTextInput>());
    return a;
  }

  /// Space and the like: a focused field takes the key as text; nothing above uses it.
  class PassKeyToTextInput final : public Action {
   public:
    std::type_index intentType() const override { return typeid(DoNothingAndStopPropagationTextIntent); }
    bool consumesKey(const Intent&) const override { return false; }
    void invoke(const Intent&) override {}
  };

  void moveBy(const DirectionalTextEditingIntent& i, const std::function<int(int, bool)>& next, bool collapseToSide = true) {
    finishComposingLocally(true);
    preferredX_.reset();
    const TextSelection sel = controller().selection();
    if (!sel.isValid()) return;
    if (i.collapseSelection && !sel.isCollapsed() && collapseToSide) {
      // A collapsing move over a selection lands at its side in that direction.
      select(TextSelection::collapsed(i.forward ? sel.end() : sel.start()), SelectionChangedCause::keyboard);
      return;
    }
    const int target = next(sel.extentOffset, i.forward);
    select(i.collapseSelection ? TextSelection::collapsed(target) : TextSelection{sel.baseOffset, target},
           SelectionChangedCause::keyboard);
  }

  void deleteBy(bool forward, const std::function<int(int, bool)>& next) {
    finishComposingLocally(true);
    const TextEditingValue& v = controller().value();
    if (!v.selection.isValid()) return;
    TextRange range = v.selection.range();
    if (range.isCollapsed()) {
      const int other = widget().props.obscureText && next(range.start, forward) != range.start
                            ? (forward ? TextBoundaries::of(v.text).nextCharacter(range.start)
                                       : TextBoundaries::of(v.text).previousCharacter(range.start))
                            : next(range.start, forward);
      range = {std::min(range.start, other), std::max(range.start, other)};
      if (range.isCollapsed()) return;
    }
    apply(v.replaced(range, ""), SelectionChangedCause::keyboard, true);
  }

  void copy(bool cut) {
    const TextEditingValue v = controller().value();
    if (!v.selection.isValid() || v.selection.isCollapsed()) return;
    std::string text = v.text.substr(std::size_t(v.selection.start()), std::size_t(v.selection.end() - v.selection.start()));
    context().binding().writeClipboard(std::move(text));
    if (cut && !widget().props.readOnly) apply(v.replaced(v.selection.range(), ""), SelectionChangedCause::toolbar, true);
  }

  void paste() {
    finishComposingLocally(true);
    Clipboard* clipboard = &dispatcher().clipboard();
    auto alive = weak_.weak();
    tasks_->spawn([](Clipboard* c, platform::WeakPtr<EditableTextState> alive, EditableTextState* self) -> awaitable<void> {
      std::optional<std::string> text = co_await c->getText();
      if (!alive || !text || text->empty()) co_return;
      self->insertPasted(*text);
    }(clipboard, alive, this));
  }

  void insertPasted(const std::string& raw) {
    if (!mounted() || widget().props.readOnly) return;
    const std::string text = isMultiline() ? platform::decodeUtf8Tolerant(raw) : stripLineBreaks(platform::decodeUtf8Tolerant(raw));
    const TextEditingValue& v = controller().value();
    apply(v.replaced(validRange(v.selection.range()), text), SelectionChangedCause::toolbar, true);
  }

  void undoRedo(bool undo) {
    finishComposingLocally(true);
    auto target = undo ? history_.undo() : history_.redo();
    if (!target) return;
    applying_ = true;
    const TextEditingValue old = controller().value();
    controller().setValue(*target);
    applying_ = false;
    restartBlink();
    revealNext_ = true;
    setState();
    if (old.text != target->text && widget().props.onChanged) widget().props.onChanged(target->text);
  }

  void submit() {
    finishComposingLocally(true);
    if (isMultiline() && !widget().props.readOnly) {
      const TextEditingValue& v = controller().value();
      apply(v.replaced(validRange(v.selection.range()), "\n"), SelectionChangedCause::keyboard, true);
      return;
    }
    if (widget().props.onSubmitted) widget().props.onSubmitted(controller().text());
  }

  // --- pointer selection ---

  bool shiftHeld() {
    FocusManager& fm = context().binding().focusManager();
    return fm.isPressed(LogicalKeyboardKey::shiftLeft) || fm.isPressed(LogicalKeyboardKey::shiftRight);
  }

  int offsetAt(const PointerEvent& e) {
    RenderEditable* r = render();
    if (!r) return 0;
    const Offset local = r->globalToLocal(e.position);
    return fromDisplay(r->positionForPoint(local));
  }

  void handleDown(const PointerEvent& e) {
    const auto& p = widget().props;
    if (!p.enableInteractiveSelection) return;
    if (node_->canRequestFocus() && !node_->hasFocus()) node_->requestFocus();
    finishComposingLocally(true);
    preferredX_.reset();
    const int pos = offsetAt(e);
    if (e.buttons == kSecondaryButton) {
      const TextSelection sel = controller().selection();
      if (!sel.isValid() || pos < sel.start() || pos > sel.end()) select(TextSelection::collapsed(pos), SelectionChangedCause::tap);
      return;
    }
    if (e.buttons != kPrimaryButton) return;
    if (shiftHeld() && controller().selection().isValid()) {
      select({controller().selection().baseOffset, pos}, SelectionChangedCause::tap);
      anchor_ = TextRange::collapsed(controller().selection().baseOffset);
      unit_ = 1;
      dragging_ = true;
      return;
    }
    const bool repeat = lastClick_ && e.timeStamp - lastClick_->first <= std::chrono::microseconds(kDoubleTapTimeout) &&
                        (e.position - lastClick_->second).distance() <= kMultiClickSlop;
    clicks_ = repeat ? (clicks_ % 3) + 1 : 1;
    lastClick_ = {e.timeStamp, e.position};
    unit_ = clicks_;
    if (clicks_ == 1) {
      anchor_ = TextRange::collapsed(pos);
      select(TextSelection::collapsed(pos), SelectionChangedCause::tap);
    } else {
      anchor_ = unitAt(pos);
      select({anchor_.start, anchor_.end}, clicks_ == 2 ? SelectionChangedCause::doubleTap : SelectionChangedCause::tap);
    }
    dragging_ = true;
    moved_ = false;
  }

  /// The word (double click) or line (triple click) around an offset.
  TextRange unitAt(int pos) {
    if (unit_ == 2 && !widget().props.obscureText) {
      auto [s, e] = TextBoundaries::of(controller().text()).wordAt(pos);
      return {s, e};
    }
    if (unit_ >= 2) {
      RenderEditable* r = render();
      if (!r || widget().props.obscureText) return {0, int(controller().text().size())};
      auto [s, e] = r->hardLineBoundary(toDisplay(pos));
      return {fromDisplay(s), fromDisplay(e)};
    }
    return TextRange::collapsed(pos);
  }

  void handleMove(const PointerEvent& e) {
    if (!dragging_ || !(e.buttons & kPrimaryButton)) return;
    moved_ = true;
    const int pos = offsetAt(e);
    if (unit_ <= 1) {
      select({anchor_.start, pos}, SelectionChangedCause::drag);
      return;
    }
    const TextRange u = unitAt(pos);
    if (u.start < anchor_.start)
      select({anchor_.end, u.start}, SelectionChangedCause::drag);
    else
      select({anchor_.start, std::max(u.end, anchor_.end)}, SelectionChangedCause::drag);
  }

  void handleUp(const PointerEvent&) {
    const bool wasClick = dragging_ && !moved_;
    dragging_ = false;
    if (wasClick && widget().props.onTap) widget().props.onTap();
  }

  void handleScroll(const PointerEvent& e) {
    context().binding().gestures().registerScrollHandler(e, [this](const PointerEvent& ev) {
      RenderEditable* r = render();
      if (!r) return false;
      return r->scrollBy(isMultiline() ? ev.scrollDelta.dy : (ev.scrollDelta.dx != 0 ? ev.scrollDelta.dx : 0));
    });
  }

  FocusNode* node_ = nullptr;
  std::unique_ptr<FocusNode> ownNode_;
  std::unique_ptr<FocusNode> retiredNode_;
  Subscription focusListening_;
  Subscription controllerListening_;
  Subscription windowFocusListening_;
  UndoHistory history_;
  bool hasFocus_ = false;
  bool connected_ = false;
  bool applying_ = false;
  bool revealNext_ = false;
  bool candidateScheduled_ = false;
  bool dragging_ = false;
  bool moved_ = false;
  int clicks_ = 0;
  int unit_ = 1;
  TextRange anchor_{};
  std::optional<std::pair<std::chrono::microseconds, Offset>> lastClick_;
  std::optional<double> preferredX_;
  CaretBlink blink_{false, [this] { return mounted() && hasFocus_; }, [this] { setState(); }};
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<EditableTextState> weak_{this};
};

class SelectableTextState final : public State<SelectableText> {
 public:
  void initState() override { controller_.setText(widget().props.text); }
  void didUpdateWidget(const SelectableText& old) override {
    if (old.props.text != widget().props.text) controller_.setText(widget().props.text);
  }
  WidgetRef build(BuildContext&) override {
    const auto& p = widget().props;
    return EditableText({.controller = &controller_,
                         .style = p.style,
                         .textAlign = p.textAlign,
                         .readOnly = true,
                         .maxLines = p.maxLines,
                         .showCursor = false,
                         .selectionColor = p.selectionColor});
  }

 private:
  TextEditingController controller_;
};

}  // namespace

std::unique_ptr<StateBase> EditableText::createState() const { return std::make_unique<EditableTextState>(); }
std::unique_ptr<StateBase> SelectableText::createState() const { return std::make_unique<SelectableTextState>(); }

}  // namespace tarvik::engine
