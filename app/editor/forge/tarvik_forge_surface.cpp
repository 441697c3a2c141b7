#include "app/editor/forge/tarvik_forge_surface.hpp"

#include "app/editor/forge/forge_document_mirror.hpp"
#include "app/editor/forge/forge_editor.hpp"
#include "app/editor/forge/forge_syntax_highlighter.hpp"
#include "app/editor/forge/tarvik_page_move.hpp"
#include "app/editor/tarvik_semantic_token_sink.hpp"
#include "engine/focus/focus_manager.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/services/key_event.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik {

namespace {

constexpr double kForgeFontSize = TarvikEditorTheme::kCodeFontSize;

}  // namespace

ForgeEditorLook forgeLookOf(const CodeEditorStyle& style, const TarvikSyntaxScheme& scheme) {
  ForgeEditorLook look;
  look.textStyle = TarvikEditorTheme::codeTextStyle(style);
  look.textStyle.color = scheme.foreground;
  look.lineHeight = style.fontHeight * kForgeFontSize;
  look.background = scheme.background;
  look.gutterText = style.hintTextColor;
  look.selection = style.selectionColor;
  look.cursor = style.cursorColor;
  look.scopes = TarvikEditorTheme::toHighlightTheme(scheme);
  for (std::size_t i = 0; i < kTarvikSyntaxRoleCount; ++i)
    look.tokenColors.push_back(scheme.colorOf(static_cast<TarvikSyntaxRole>(i)));
  return look;
}

TarvikForgeSurface::TarvikForgeSurface(Props p) : StatefulWidget(engine::ObjectKey(p.document)), props(std::move(p)) {}

namespace {

class TarvikForgeSurfaceState final : public engine::State<TarvikForgeSurface> {
 public:
  void initState() override {
    listenToShellFocus();
    history_ = std::make_unique<ForgeDocumentHistory>(document());
    control_.setUndoController(history_.get());
    mirror_ = std::make_unique<ForgeDocumentMirror>(document(), control_);
    // After the mirror: the document's text arrives as the control's first text.
    makeHighlighter();
    // After the mirror's own listener: a caret the document moved stays in view.
    documentListening_ = document().addListener([this] { revealCaret(); });
    listenToTokens();
    publishTokens();
    publishDiagnostics();
    listenToReveals();
    handleReveal();
  }

  void didUpdateWidget(const TarvikForgeSurface& old) override {
    if (old.props.shellFocusNode != widget().props.shellFocusNode) listenToShellFocus();
    if (old.props.highlightModes != widget().props.highlightModes) makeHighlighter();
    if (old.props.tokenSink != widget().props.tokenSink) listenToTokens();
    if (old.props.revealRequests != widget().props.revealRequests) {
      listenToReveals();
      handleReveal();
    }
    publishTokens();
    publishDiagnostics();
  }

  void dispose() override {
    weak_.invalidate();
    shellFocusListening_ = {};
    documentListening_ = {};
    revealListening_ = {};
    tokenListening_ = {};
    highlightListening_ = {};
    highlighter_.reset();
    mirror_.reset();
    control_.setUndoController(nullptr);
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    const TarvikGutterDiagnostics diagnostics = p.gutterDiagnostics;
    engine::WidgetRef editor = ForgeEditor({.controller = &control_,
                                            .scrollController = &scroll_,
                                            .focusNode = &input_,
                                            .look = forgeLookOf(p.editorStyle, p.syntaxScheme),
                                            .highlighter = highlighter_.get(),
                                            .gutterLabel = [diagnostics](int line) {
                                              return tarvikGutterLabel(line, diagnostics);
                                            }});
    if (!p.shellFocusNode) return editor;
    return engine::Focus({.focusNode = p.shellFocusNode,
                          .skipTraversal = true,
                          .debugLabel = "tarvik.forge.shell",
                          .child = editor});
  }

 private:
  CodeLineEditingController& document() const { return *widget().props.document; }

  void listenToShellFocus() {
    engine::FocusNode* shell = widget().props.shellFocusNode;
    shellFocusListening_ = shell ? shell->addListener([this, shell] {
      if (mounted() && shell->hasPrimaryFocus()) input_.requestFocus();
    })
                                 : engine::Subscription{};
  }

  void listenToTokens() {
    TarvikSemanticTokenSink* sink = widget().props.tokenSink;
    tokenListening_ = sink ? sink->addListener([this] { publishTokens(); }) : engine::Subscription{};
  }

  // The grammar of the first highlight mode colours the text; without one it is drawn in
  // the foreground colour. Colours that the highlighter finds between frames repaint the
  // control.
  void makeHighlighter() {
    const HighlightModes& modes = widget().props.highlightModes;
    highlightListening_ = {};
    if (modes.empty()) {
      highlighter_.reset();
    } else if (!highlighter_ || highlighter_->grammar() != modes.begin()->second) {
      // The old one lets go of the control before the new one takes it.
      highlighter_.reset();
      highlighter_ = std::make_unique<ForgeSyntaxHighlighter>(modes.begin()->second, control_, context().binding().loop(),
                                                              context().binding().scheduler());
    }
    if (highlighter_) {
      highlightListening_ = highlighter_->addListener([this] {
        if (!mounted()) return;
        if (RenderForgeEditor* r = ForgeEditor::renderBelow(context())) r->markNeedsPaint();
      });
    }
  }

  void publishTokens() {
    const auto& p = widget().props;
    if (!p.documentUri || !p.tokenSink) {
      control_.setSemanticTokens({});
      return;
    }
    control_.setSemanticTokens(forgeTokensOf(p.tokenSink->tokensOf(*p.documentUri)));
  }

  void publishDiagnostics() { control_.setDiagnostics(forgeDiagnosticsOf(widget().props.gutterDiagnostics)); }

  void listenToReveals() {
    auto* requests = widget().props.revealRequests;
    revealListening_ = requests ? requests->addListener([this] { handleReveal(); }) : engine::Subscription{};
  }

  void revealCaret() {
    if (!mounted()) return;
    if (RenderForgeEditor* r = ForgeEditor::renderBelow(context())) r->revealOffset(control_.selection().extent);
  }

  // A reveal waits for frames until the control has a scroll position; after six frames
  // without one the request stays pending for a later change to pick up.
  void handleReveal() {
    auto* requests = widget().props.revealRequests;
    if (!requests || !requests->value() || revealScheduled_) return;
    revealScheduled_ = true;
    auto alive = weak_.weak();
    auto& scheduler = context().binding().scheduler();
    scheduler.addPostFrameCallback([this, alive] {
      if (alive) runReveal();
    });
    scheduler.scheduleFrame();
  }

  void runReveal() {
    revealScheduled_ = false;
    auto* requests = widget().props.revealRequests;
    if (!mounted() || !requests || !requests->value()) return;
    if (scroll_.hasPosition()) {
      revealAttempts_ = 0;
      if (control_.lineCount() > 0) {
        const int line = std::clamp(*requests->value(), 0, control_.lineCount() - 1);
        scroll_.jumpTo(line * widget().props.editorStyle.fontHeight * kForgeFontSize);
      }
      requests->setValue(std::nullopt);
      return;
    }
    if (++revealAttempts_ >= kRevealAttempts) {
      revealAttempts_ = 0;
      return;
    }
    handleReveal();
  }

  static constexpr int kRevealAttempts = 6;

  ForgeController control_;
  std::unique_ptr<ForgeSyntaxHighlighter> highlighter_;
  std::unique_ptr<ForgeDocumentHistory> history_;
  ForgeScrollController scroll_;
  engine::FocusNode input_{"tarvik.forge.input"};
  std::unique_ptr<ForgeDocumentMirror> mirror_;
  bool revealScheduled_ = false;
  int revealAttempts_ = 0;
  engine::Subscription shellFocusListening_;
  engine::Subscription documentListening_;
  engine::Subscription revealListening_;
  engine::Subscription tokenListening_;
  engine::Subscription highlightListening_;
  platform::WeakPtrFactory<TarvikForgeSurfaceState> weak_{this};
};

class TarvikEditorViewState final : public engine::State<TarvikEditorView> {
 public:
  void initState() override {
    earlyKeys_ = context().binding().focusManager().addEarlyKeyEventHandler(
        [this](const engine::KeyEvent& e) { return handleKey(e); });
    listenToTokens();
  }

  void didUpdateWidget(const TarvikEditorView& old) override {
    if (old.props.tokenSink != widget().props.tokenSink) listenToTokens();
  }

  void dispose() override {
    earlyKeys_ = {};
    tokenListening_ = {};
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    style_ = TarvikEditorTheme::toEditorStyle(p.chrome, p.highlightModes, p.syntaxScheme);
    return engine::LayoutBuilder({.builder = [this](engine::BuildContext&, const engine::BoxConstraints& c) {
      viewportHeight_ = c.maxHeight;
      const auto& q = widget().props;
      return engine::WidgetRef(TarvikForgeSurface({.document = q.document,
                                                   .syntaxScheme = q.syntaxScheme,
                                                   .editorStyle = *style_,
                                                   .highlightModes = q.highlightModes,
                                                   .gutterDiagnostics = q.gutterDiagnostics,
                                                   .shellFocusNode = focusNode(),
                                                   .tokenSink = q.tokenSink,
                                                   .documentUri = q.documentUri,
                                                   .revealRequests = q.revealRequests}));
    }});
  }

 private:
  engine::FocusNode* focusNode() { return widget().props.focusNode ? widget().props.focusNode : &ownFocus_; }

  void listenToTokens() {
    TarvikSemanticTokenSink* sink = widget().props.tokenSink;
    tokenListening_ = sink ? sink->addListener([this] {
      if (mounted()) setState();
    })
                           : engine::Subscription{};
  }

  engine::KeyEventResult handleKey(const engine::KeyEvent& e) {
    using K = engine::LogicalKeyboardKey;
    if (!focusNode()->hasFocus() || !e.isDownOrRepeat() || !style_) return engine::KeyEventResult::ignored;
    if (e.modifiers.control || e.modifiers.meta || e.modifiers.alt) return engine::KeyEventResult::ignored;
    if (e.logicalKey != K::pageDown && e.logicalKey != K::pageUp) return engine::KeyEventResult::ignored;
    CodeLineEditingController& document = *widget().props.document;
    const int rows = tarvikPageRows(viewportHeight_, style_->fontHeight * kForgeFontSize);
    document.setSelection(tarvikPageMove(document, {.down = e.logicalKey == K::pageDown, .extendSelection = e.modifiers.shift}, rows));
    return engine::KeyEventResult::handled;
  }

  engine::FocusNode ownFocus_{"tarvik.editor.view"};
  double viewportHeight_ = 0;
  std::optional<CodeEditorStyle> style_;
  engine::Subscription earlyKeys_;
  engine::Subscription tokenListening_;
};

}  // namespace

std::unique_ptr<engine::StateBase> TarvikForgeSurface::createState() const {
  return std::make_unique<TarvikForgeSurfaceState>();
}

std::unique_ptr<engine::StateBase> TarvikEditorView::createState() const {
  return std::make_unique<TarvikEditorViewState>();
}

}  // namespace tarvik
