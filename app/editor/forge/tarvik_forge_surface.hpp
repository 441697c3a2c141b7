#pragma once

#include "app/editor/code_line_editing_controller.hpp"
#include "app/editor/forge/render_forge_editor.hpp"
#include "app/editor/forge/tarvik_gutter_diagnostic.hpp"
#include "app/editor/tarvik_editor_theme.hpp"
#include "app/editor/tarvik_syntax_scheme.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>
#include <string>

namespace tarvik {

namespace engine {
class FocusNode;
}
class TarvikSemanticTokenSink;

/// How the control draws for an editor style and a syntax scheme.
ForgeEditorLook forgeLookOf(const CodeEditorStyle& style, const TarvikSyntaxScheme& scheme);

/// The native editor surface of one document: the code control kept in step with the
/// document's editing controller both ways, undo and redo answered by the document's
/// history, the text coloured by the grammar of the first highlight mode with the
/// document's semantic tokens drawn over it, gutter diagnostics drawn, requested lines
/// revealed, and focus passed from the shell's node into the control. Keyed by the
/// document controller, so another document gets a fresh state.
class TarvikForgeSurface final : public engine::StatefulWidget {
 public:
  struct Props {
    CodeLineEditingController* document = nullptr;
    TarvikSyntaxScheme syntaxScheme{};
    CodeEditorStyle editorStyle{};
    HighlightModes highlightModes{};
    TarvikGutterDiagnostics gutterDiagnostics{};
    engine::FocusNode* shellFocusNode = nullptr;
    TarvikSemanticTokenSink* tokenSink = nullptr;
    std::optional<std::string> documentUri{};
    engine::ValueNotifier<std::optional<int>>* revealRequests = nullptr;
  };
  explicit TarvikForgeSurface(Props p);
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The view an editor tab shows for a ready document: derives the editor style from the
/// application's colours and the syntax scheme, handles Page Up and Page Down itself
/// (they move the document's caret by the lines that fit the viewport) and shows the
/// surface.
class TarvikEditorView final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    CodeLineEditingController* document = nullptr;
    EditorChromeColors chrome{};
    TarvikSyntaxScheme syntaxScheme{};
    HighlightModes highlightModes{};
    TarvikGutterDiagnostics gutterDiagnostics{};
    /// Without one the view makes its own.
    engine::FocusNode* focusNode = nullptr;
    TarvikSemanticTokenSink* tokenSink = nullptr;
    std::optional<std::string> documentUri{};
    engine::ValueNotifier<std::optional<int>>* revealRequests = nullptr;
  };
  explicit TarvikEditorView(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
