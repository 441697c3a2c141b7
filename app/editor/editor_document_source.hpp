#pragma once

#include "app/contracts/language_service_ports.hpp"
#include "platform/async/broadcast.hpp"
#include "platform/async/subscription.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvik {

class DocumentBufferRegistry;
class EditorDocument;

/// The editor's open documents as the language client follows them: a versioned snapshot
/// of a document's full text whenever its settled text changes, and its URI when it
/// closes. Versions count per document from 1 and are never reused while it stays open;
/// a document closed and opened again starts at 1. Outlives server restarts: a new client
/// starts from `openDocuments`.
class EditorDocumentSource final : public TextDocumentSource {
 public:
  /// `uriOf` turns a path key into the document URI the server sees.
  EditorDocumentSource(DocumentBufferRegistry& registry, std::function<std::string(const std::string&)> uriOf);
  ~EditorDocumentSource() override;
  EditorDocumentSource(const EditorDocumentSource&) = delete;
  EditorDocumentSource& operator=(const EditorDocumentSource&) = delete;

  /// Every open document, in the registry's order, at the version last pushed (1 when
  /// none was). Records and pushes nothing.
  std::vector<TextDocumentSnapshot> openDocuments() const override;
  /// Subscribers hear later events only.
  platform::Broadcast<TextDocumentSnapshot>& changes() override { return changes_; }
  platform::Broadcast<std::string>& closedDocuments() override { return closed_; }
  /// The version last pushed for the document with this URI.
  std::optional<int> versionOf(const std::string& uri) const override;
  /// The version last pushed for the document with this path key.
  std::optional<int> versionOfPathKey(const std::string& pathKey) const;
  std::string uriOf(const std::string& pathKey) const { return uriOf_(pathKey); }

  /// Stops following the registry and ends both streams. A second call does nothing.
  void dispose();

 private:
  void sync();
  void documentChanged(const std::string& pathKey);
  void push(EditorDocument& document, const std::string& pathKey);
  static std::string currentHashOf(const EditorDocument& document);

  DocumentBufferRegistry& registry_;
  std::function<std::string(const std::string&)> uriOf_;
  platform::Broadcast<TextDocumentSnapshot> changes_;
  platform::Broadcast<std::string> closed_;
  platform::Subscription registryListener_;
  /// The tracked documents in the order they were first seen, with their listeners.
  std::vector<std::pair<std::string, platform::Subscription>> listeners_;
  std::map<std::string, int> versions_;
  std::map<std::string, std::optional<std::string>> pushedHashes_;
  bool disposed_ = false;
};

}  // namespace tarvik
