#pragma once

#include "app/contracts/document_use_cases.hpp"
#include "app/editor/editor_document.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tarvik {

/// Someone tried to release a document with unsaved edits without discarding them.
class DirtyDocumentDiscardedError : public std::logic_error {
 public:
  explicit DirtyDocumentDiscardedError(std::string pathKey);
  const std::string& pathKey() const { return pathKey_; }

 private:
  std::string pathKey_;
};

/// The open text documents of one folder by path key, in the order they were opened.
/// Notifies when a document is registered or released, once after releasing all, and
/// whenever a registered document notifies. Loop thread only.
class DocumentBufferRegistry : public engine::ChangeNotifier {
 public:
  explicit DocumentBufferRegistry(platform::Clock& clock) : clock_(clock) {}
  ~DocumentBufferRegistry() override;

  /// The document under `pathKey`, created from the given values unless one is already
  /// registered (which is returned unchanged).
  std::shared_ptr<EditorDocument> open(std::string diskHash, std::string displayName, std::string languageId,
                                       std::string pathKey, std::string_view text);
  /// The same with the text prepared off the loop (`prepareDocumentText`).
  std::shared_ptr<EditorDocument> open(std::string diskHash, std::string displayName, std::string languageId,
                                       std::string pathKey, PreparedDocumentText text);
  std::shared_ptr<EditorDocument> find(const std::string& pathKey) const;
  bool isOpen(const std::string& pathKey) const { return find(pathKey) != nullptr; }

  /// Releases and disposes a document. A dirty one needs `discardEdits`, else
  /// `DirtyDocumentDiscardedError` and nothing changes.
  void release(const std::string& pathKey, bool discardEdits);
  /// Releases every document without a dirty check (after the person chose what happens
  /// to unsaved ones).
  void releaseAll();

  std::vector<DocumentBuffer> buffers() const;
  std::vector<std::string> openPathKeys() const;
  /// By the stored flag, not `hasUnsavedChanges`.
  std::vector<std::string> dirtyPathKeys() const;

  void dispose() override;

 private:
  struct Entry {
    std::string pathKey;
    std::shared_ptr<EditorDocument> document;
    platform::Subscription listener;
  };
  std::shared_ptr<EditorDocument> add(const std::string& pathKey, std::shared_ptr<EditorDocument> document);

  platform::Clock& clock_;
  std::vector<Entry> entries_;
};

/// A text document is open and registered.
struct DocumentOpened {
  std::shared_ptr<EditorDocument> document;
  bool operator==(const DocumentOpened&) const = default;
};
/// An image: shown, never registered.
struct DocumentImageOpened {
  std::string absolutePath;
  bool operator==(const DocumentImageOpened&) const = default;
};
struct DocumentOpenFailed {
  std::string message;
  bool operator==(const DocumentOpenFailed&) const = default;
};
/// The request went stale; nothing was registered.
struct DocumentOpenCancelled {
  bool operator==(const DocumentOpenCancelled&) const = default;
};
using OpenDocumentOutcome = std::variant<DocumentOpened, DocumentImageOpened, DocumentOpenFailed, DocumentOpenCancelled>;

/// Opens a document into the registry: an open one is returned without reading; a read
/// that went stale (`isCurrent` false before or after it) registers nothing. The text is
/// split and hashed off the loop; a document registered meanwhile is returned as it is.
/// The first open of a run loads the code control's font before the read.
awaitable<OpenDocumentOutcome> openDocumentInto(std::string displayName, std::function<bool()> isCurrent,
                                                std::string languageId, const OpenDocumentUseCase& useCase,
                                                std::string pathKey, DocumentBufferRegistry& registry);

}  // namespace tarvik
