#pragma once

#include "app/editor/forge/forge_controller.hpp"
#include "app/editor/forge/forge_highlighter.hpp"
#include "app/editor/forge/forge_scroll_controller.hpp"
#include "app/editor/forge/render_forge_editor.hpp"
#include "engine/widgets/framework.hpp"

#include <string>

namespace tarvik {

namespace engine {
class FocusNode;
}

/// The code control: a gutter with line labels, the text coloured by a grammar and by
/// semantic tokens, a blinking caret and the selection, keyboard navigation and editing,
/// the clipboard, pointer selection (a double click picks a word, a triple click a line,
/// and a drag after them grows by words or lines), wheel scrolling and scroll bars, and
/// input-method composition shown underlined at the caret with the candidate window
/// placed there. Undo and redo go to the controller's undo controller. It fills the
/// space it is given.
class ForgeEditor final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    ForgeController* controller = nullptr;
    ForgeScrollController* scrollController = nullptr;
    engine::FocusNode* focusNode = nullptr;
    ForgeEditorLook look{};
    ForgeHighlighter* highlighter = nullptr;
    RenderForgeEditor::GutterLabel gutterLabel{};
    /// What a screen reader calls the control.
    std::string semanticsLabel = "코드 편집기";
  };
  explicit ForgeEditor(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  /// The control's box below `context`, none before the first layout.
  static RenderForgeEditor* renderBelow(engine::BuildContext& context);
  Props props;
};

}  // namespace tarvik
