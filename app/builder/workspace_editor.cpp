#include "app/builder/workspace_editor.hpp"

namespace tarvik {

BuilderRequest BuilderRequest::copyWith(std::string text, std::optional<std::vector<BuilderSelection>> newSelections,
                                        std::optional<std::optional<ScreenFeedbackContext>> newContext) const {
  return BuilderRequest{std::move(text), projectPath, newSelections ? std::move(*newSelections) : selections,
                        newContext ? std::move(*newContext) : feedbackContext};
}

WorkspaceEditor::WorkspaceEditor(WorkspaceTextCompleter& completer, ProcessLauncher& launcher)
    : completer_(completer), launcher_(launcher) {}

}  // namespace tarvik
