#pragma once

#include "app/builder/builder_request.hpp"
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
  /// The project's listing by git, or none when git is missing or fails there.
  awaitable<std::optional<std::string>> gitFiles(std::string root);
  /// Asks the service without sources; `failure` when the request needs the project.
  awaitable<WorkspaceEdit> answerWithoutSources(const BuilderRequest& request, const std::vector<std::string>& history,
                                                std::string failure, std::string root);

  WorkspaceTextCompleter& completer_;
  ProcessLauncher& launcher_;
};

}  // namespace tarvik
