#include "app/editor/forge/forge_editor.hpp"

#include "engine/focus/focus_manager.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/foundation/matrix4.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/services/key_event.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/services/text_input.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/text/utf8.hpp"

#include <cmath>

namespace tarvik {

namespace {

class ForgeEditorBox final : public engine::LeafRenderObjectWidget {
 public:
  ForgeEditorBox(const ForgeEditor::Props& props, bool caretVisible)
      : LeafRenderObjectWidget({}), props_(props), caretVisible_(caretVisible) {}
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
    listenToFocus();
    listenToController();
  }

  void didUpdateWidget(const ForgeEditor& old) override {
    if (old.props.focusNode != widget().props.focusNode) {
      if (hasFocus_) loseFocus();
      listenToFocus();
    }
    if (old.props.controller != widget().props.controller) listenToController();
  }

  void dispose() override {
    weak_.invalidate();
    focusListening_ = {};
    controllerListening_ = {};
    disconnect();
  }

  void commitText(const engine::TextCommitEvent& e) override { controller().commitText(e.text); }
  void updateComposing(const engine::TextComposingEvent& e) override { controller().updateComposing(e.text, e.cursor); }
  void connectionClosed() override {
    connected_ = false;
    finishComposing(false);
  }
  void replaceAllText(const std::string& text) override { controller().setText(text); }

  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    engine::WidgetRef box = ForgeEditorBox(p, hasFocus_);
    engine::WidgetRef focus = engine::Focus({.focusNode = p.focusNode,
                                             .onKeyEvent = [this](engine::FocusNode&, const engine::KeyEvent& e) {
                                               return handleKey(e);
                                             },
                                             .debugLabel = "ForgeEditor",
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
  ForgeController& controller() const { return *widget().props.controller; }
  engine::PlatformDispatcher& dispatcher() const { return context().binding().platformDispatcher(); }

  RenderForgeEditor* render() const { return ForgeEditor::renderBelow(context()); }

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
        setState();
      } else {
        loseFocus();
      }
    })
                           : engine::Subscription{};
  }

  void listenToController() {
    controllerListening_ = controller().addListener([this] {
      if (!mounted()) return;
      scheduleCandidateRect();
    });
  }

  void loseFocus() {
    hasFocus_ = false;
    dragging_ = false;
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
    engine::Clipboard* clipboard = &dispatcher().clipboard();
    context().binding().spawn(
        [](engine::Clipboard* to, std::string t) -> awaitable<void> { co_await to->setText(std::move(t)); }(
            clipboard, c.selectedText()));
    if (cut) c.insertText("");
  }

  void paste() {
    finishComposing(true);
    engine::Clipboard* clipboard = &dispatcher().clipboard();
    auto alive = weak_.weak();
    context().binding().spawn(
        [](engine::Clipboard* from, platform::WeakPtr<ForgeEditorState> alive, ForgeEditorState* self) -> awaitable<void> {
          std::optional<std::string> text = co_await from->getText();
          if (!alive || !text || text->empty() || !self->mounted()) co_return;
          self->controller().insertText(platform::decodeUtf8Tolerant(*text));
          self->reveal();
        }(clipboard, alive, this));
  }

  void pointerDown(const engine::PointerEvent& e) {
    if (engine::FocusNode* node = widget().props.focusNode) node->requestFocus();
    RenderForgeEditor* r = render();
    if (!r) return;
    finishComposing(true);
    const int offset = r->offsetForPoint(r->globalToLocal(e.position));
    ForgeController& c = controller();
    c.setSelection({pressedWithShift(e) ? c.selection().base : offset, offset});
    dragging_ = true;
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
    controller().setSelection({controller().selection().base, offset});
    r->revealOffset(offset);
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
  engine::Subscription focusListening_;
  engine::Subscription controllerListening_;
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
