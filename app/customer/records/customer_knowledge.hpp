#pragma once

// The knowledge documents of a customer app, as the "customerKnowledge" replies carry them.

#include "app/contracts/json.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// One of an app's four documents: "overview", "usage", "rules" or "staff" (the id is also
/// its kind). The staff guide is internal and never published.
struct CustomerKnowledgeDocument {
  std::string id;
  std::string title;
  std::string summary;
  std::string content;
  bool outdated = false;
  bool published = false;
  bool operator==(const CustomerKnowledgeDocument&) const = default;

  bool internal() const { return id == "staff"; }
  /// Nothing but white space in the content.
  bool empty() const;

  /// Fails with `FormatError` "Invalid knowledge document".
  static CustomerKnowledgeDocument fromJson(const Json& object);
};

/// One snapshot of an app's documents as the server reported it. The reply holds only
/// texts: the version in decimal, "canWrite" as "true" or "false", "" for no revision id
/// and no public address, and the documents as a JSON text of an array.
struct CustomerKnowledge {
  std::string projectId;
  /// Sent back unchanged with every save and publish.
  long long version = 0;
  /// Exactly the four documents, in the server's order.
  std::vector<CustomerKnowledgeDocument> documents;
  bool canWrite = false;
  /// Sent back unchanged with every save (null for none).
  std::optional<std::string> sourceRevisionId;
  /// https, or http on "localhost" or "127.0.0.1"; never with user information.
  std::optional<std::string> publicUrl;
  bool operator==(const CustomerKnowledge&) const = default;

  /// Fails with `FormatError` "Invalid knowledge response" (or the document's own error).
  static CustomerKnowledge fromJson(const Json& object);
};

/// The Korean sentence shown for a refusal code of the knowledge calls (codes beginning
/// with "knowledge_", and "knowledge_project_changed" raised on the client).
std::string customerKnowledgeMessage(std::string_view code);

}  // namespace tarvik
