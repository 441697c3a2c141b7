#pragma once

#include "app/language/lsp_quick_fix.hpp"
#include "platform/async/awaitable.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

class DocumentBufferRegistry;
class EditorDocument;
class EditorDocumentSource;
class TarvikMonacoEditSnapshot;

/// The premises a quick fix is computed for: one open document, its text and its version
/// as the language server knows it, and the web editor pages showing it. A fix is written
/// only while all of them still hold.
class ProblemQuickFixSnapshot {
 public:
  ProblemQuickFixSnapshot(DocumentBufferRegistry& registry, EditorDocumentSource& source,
                          std::shared_ptr<EditorDocument> document,
                          std::vector<std::shared_ptr<TarvikMonacoEditSnapshot>> editSnapshots, std::string text,
                          std::optional<int> version);

  const std::shared_ptr<EditorDocument>& document() const { return document_; }
  const std::string& text() const { return text_; }
  std::optional<int> version() const { return version_; }

  /// The registry still holds this very document, its text and version are the captured
  /// ones, and every page is still current with the captured text.
  bool isCurrent() const;

  /// Writes `fix` into the document as one undoable change (never saved): first into
  /// every page, then, once all pages took it, into the document. True when the text
  /// changed. Fails with a state error when a premise no longer holds ("The Quick Fix
  /// snapshot is stale."), for a disabled fix, or when a page could not follow; pages that
  /// took the text are compensated in reverse order before the failure is passed on, and
  /// the document is then untouched. Edits that do not fit the text fail with the
  /// document's format error.
  awaitable<bool> apply(LspQuickFixRef fix, std::function<void()> writeStart, std::function<bool()> stillCurrent);

 private:
  DocumentBufferRegistry& registry_;
  EditorDocumentSource& source_;
  std::shared_ptr<EditorDocument> document_;
  std::vector<std::shared_ptr<TarvikMonacoEditSnapshot>> editSnapshots_;
  std::string text_;
  std::optional<int> version_;
};

}  // namespace tarvik
