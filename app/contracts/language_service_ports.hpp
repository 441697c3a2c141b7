#pragma once

#include "app/contracts/diagnostic.hpp"
#include "app/contracts/language_server_status.hpp"
#include "app/contracts/semantic_token.hpp"
#include "platform/base/hash.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tarvik {

namespace platform {
template <class T>
class Broadcast;
}

/// An open text document as the language server last saw it.
struct TextDocumentSnapshot {
  std::string uri{};
  /// The document's version as sent to the server.
  int version = 0;
  std::string text{};
  std::string languageId{};
  bool operator==(const TextDocumentSnapshot&) const = default;
};

/// Where the language-server client reports diagnostics and its status. Created once for the
/// whole run and registered in the `ContractRegistry`.
class DiagnosticsSink {
 public:
  virtual ~DiagnosticsSink() = default;
  /// The file's diagnostics are now exactly `diagnostics`; an empty list removes the file.
  virtual void publish(const std::string& fileUri, std::vector<Diagnostic> diagnostics) = 0;
  virtual void serverStatus(const LanguageServerStatus& status) = 0;
  /// Drops every file's diagnostics (the server stopped or the folder closed).
  virtual void clear() = 0;
};

/// Where decoded semantic tokens go. Created once and registered like `DiagnosticsSink`.
class SemanticTokenSink {
 public:
  virtual ~SemanticTokenSink() = default;
  /// Replaces any earlier tokens of the batch's document. Taken by value: a large
  /// document's batch moves in, its tokens are never copied.
  virtual void acceptTokens(SemanticTokenBatch batch) = 0;
  virtual void clearTokens(const std::string& uri) = 0;
};

/// The editor's open documents, as the language-server client follows them.
class TextDocumentSource {
 public:
  virtual ~TextDocumentSource() = default;
  virtual std::vector<TextDocumentSnapshot> openDocuments() const = 0;
  /// One snapshot per change of an open document.
  virtual platform::Broadcast<TextDocumentSnapshot>& changes() = 0;
  /// URIs of documents that were closed.
  virtual platform::Broadcast<std::string>& closedDocuments() = 0;
  /// The version last published for the document.
  virtual std::optional<int> versionOf(const std::string& uri) const = 0;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::TextDocumentSnapshot> {
  std::size_t operator()(const tarvik::TextDocumentSnapshot& s) const {
    return tarvik::platform::hashOf(s.uri, s.version, s.text, s.languageId);
  }
};
