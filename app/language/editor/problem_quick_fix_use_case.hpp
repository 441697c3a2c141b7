#pragma once

#include "app/contracts/diagnostic.hpp"
#include "app/language/lsp_quick_fix.hpp"
#include "app/views/tarvik_problem_entry.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/subscription.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

class DocumentBufferRegistry;
class EditorDocumentSource;
class ProblemQuickFixSnapshot;
class TarvikMonacoEditSnapshot;

/// What the problems list may do to the folder's documents and its language server for a
/// quick fix. The operations come from the workbench.
class ProblemQuickFixUseCase {
 public:
  /// Opens the entry's file at its position; true when it is open and the request (and
  /// `isCurrent`, when given) still holds.
  using OpenProblem =
      std::function<awaitable<bool>(TarvikProblemEntryRef entry, std::function<bool()> isCurrent)>;
  /// Pushes typing still pending in web editor pages into the shared documents.
  using FlushEditorInput = std::function<awaitable<void>(std::string pathKey)>;
  /// Edit snapshots of the web editor pages showing the file (none counts as no pages).
  using CaptureEditorDocuments =
      std::function<awaitable<std::optional<std::vector<std::shared_ptr<TarvikMonacoEditSnapshot>>>>(std::string pathKey)>;
  using RequestQuickFixes = std::function<awaitable<LspQuickFixResult>(std::string uri, Diagnostic diagnostic)>;

  ProblemQuickFixUseCase(DocumentBufferRegistry& registry, EditorDocumentSource& source, OpenProblem openProblem,
                         FlushEditorInput flushEditorInput, CaptureEditorDocuments captureEditorDocuments,
                         RequestQuickFixes requestQuickFixes);

  /// Hears every change of the registry: documents opened or released, a buffer changed.
  [[nodiscard]] platform::Subscription addListener(std::function<void()> listener);

  /// Opens the entry's document, brings it up to date and captures its premises; none
  /// when it cannot be opened or `isCurrent` stops holding along the way.
  awaitable<std::shared_ptr<ProblemQuickFixSnapshot>> prepare(TarvikProblemEntryRef entry,
                                                             std::function<bool()> isCurrent);
  /// Flushes web editor input of the file and settles the document's hashes at once.
  awaitable<void> flushPendingInput(std::string pathKey);
  awaitable<LspQuickFixResult> call(std::string fileUri, Diagnostic diagnostic);

 private:
  DocumentBufferRegistry& registry_;
  EditorDocumentSource& source_;
  OpenProblem openProblem_;
  FlushEditorInput flushEditorInput_;
  CaptureEditorDocuments captureEditorDocuments_;
  RequestQuickFixes requestQuickFixes_;
};

}  // namespace tarvik
