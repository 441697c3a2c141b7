#pragma once

#include "app/builder/screen_feedback.hpp"
#include "app/builder/workspace_chat.hpp"
#include "app/builder/workspace_edit_completion.hpp"
#include "platform/async/awaitable_fwd.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

class FileWorkspaceGate;
class ProcessLauncher;

/// One request of the builder chat.
struct BuilderRequest {
  std::string request{};
  /// The open project folder as the chat knows it (links not yet resolved).
  std::string projectPath{};
  std::vector<BuilderSelection> selections{};
  /// None when the user left the preview's context out.
  std::optional<ScreenFeedbackContext> feedbackContext{};

  bool operator==(const BuilderRequest&) const = default;
  /// The same project with another text; each given value replaces the old one.
  BuilderRequest copyWith(std::string text, std::optional<std::vector<BuilderSelection>> newSelections = std::nullopt,
                          std::optional<std::optional<ScreenFeedbackContext>> newContext = std::nullopt) const;
};

/// Answers whether project files may be written now.
using CanApply = std::function<bool()>;

/// Turns one builder request into a `WorkspaceEdit` and writes such an edit, or its
/// reverse, into the project. `propose` lists the project's app sources with git, sends a
/// bounded choice of them with the request to the AI service once and checks every
/// replacement of the reply against the text it sent; it writes nothing. `apply` writes
/// through the project's edit gate while holding the root's mutation lane, so no other
/// change of the project comes between its files, and puts back what it wrote when a
/// later write fails. Failures meant for the user are `WorkspaceEditFailure`s. Loop
/// thread only; keeps no state between calls.
class WorkspaceEditor {
 public:
  static constexpr std::size_t kMaxSources = 60;
  static constexpr std::size_t kSourceBudget = 100000;
  static constexpr std::size_t kBudgetFloor = 1000;
  static constexpr std::size_t kWholeFileBytes = 24000;
  static constexpr std::size_t kFeedbackFileBytes = 1048576;
  static constexpr std::size_t kHistoryEntries = 12;
  static constexpr std::size_t kMaxEdits = 12;

  /// Both must outlive the editor.
  WorkspaceEditor(WorkspaceTextCompleter& completer, ProcessLauncher& launcher);

  /// `history` is the conversation so far; `onPlanning` is called once, after the sources
  /// are chosen and before the AI service is asked.
  awaitable<WorkspaceEdit> propose(BuilderRequest request, std::vector<std::string> history,
                                   std::function<void()> onPlanning);

  /// Writes `edit`'s after texts over its before texts, or with `undo` the reverse. Every
  /// file must hold the expected text before the first write and again just before its
  /// own; when a write fails, each file written so far is put back unless someone changed
  /// it since. A failure whose rollback put back every written file says so
  /// (`WorkspaceEditFailure::restoredEveryFile`). A root that does not exist fails with a
  /// file-system error.
  awaitable<void> apply(std::string root, WorkspaceEdit edit, CanApply canApply, bool undo = false);

  /// The one edit gate of `root` (links resolved) for the whole process, made on first
  /// request; a creation that failed is handed out again. Never null.
  static awaitable<FileWorkspaceGate*> gateForRoot(std::string root);

 private:
  WorkspaceTextCompleter& completer_;
  ProcessLauncher& launcher_;
};

}  // namespace tarvik
