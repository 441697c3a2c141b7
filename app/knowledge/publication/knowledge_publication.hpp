#pragma once

#include "app/contracts/wire/iso_time.hpp"
#include "platform/async/awaitable.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// One knowledge document as it is sent for publication or received back.
struct KnowledgePublicationDocument {
  /// The project-relative markdown path; none in a published snapshot.
  std::optional<std::string> id{};
  std::string title{};
  /// The whole markdown.
  std::string content{};
  /// Set by the publication view for documents it recommends to keep internal.
  bool internalRecommended = false;

  bool operator==(const KnowledgePublicationDocument&) const = default;

  /// {"id", "title", "content"}, values unchanged. The id must be a relative ".md" path
  /// (any case) without "\", ":", control characters, empty or ".." segments; title and
  /// content non-blank and free of NUL. Otherwise `FormatError` "Invalid publication
  /// document". Also the validity test of a document.
  nlohmann::ordered_json toRequest() const;
};

/// The documents of a draft or of what is public now.
struct KnowledgePublicationSnapshot {
  static constexpr std::size_t kMaxDocuments = 512;

  /// Kept exactly as received.
  std::string projectName{};
  std::vector<KnowledgePublicationDocument> documents{};
  /// How many passages the service masked.
  std::int64_t redactions = 0;

  bool operator==(const KnowledgePublicationSnapshot&) const = default;

  /// Draft snapshots need unique valid ids; published ones have their ids ignored.
  static KnowledgePublicationSnapshot fromJson(const nlohmann::ordered_json& value, bool draft);
  /// Same project name, redaction count and, position by position, titles and contents.
  bool sameContent(const KnowledgePublicationSnapshot& other) const;
};

/// The service's publication state of one user, team workspace and project. Accepted
/// whole or refused: `fromJson` repairs and defaults nothing.
struct KnowledgePublicationState {
  std::string userId{};
  /// 48 lower-case hexadecimal digits.
  std::string workspaceId{};
  /// 16 to 96 of [A-Za-z0-9_-].
  std::string projectId{};
  std::int64_t version = 0;
  /// Present exactly when `published` is.
  std::optional<std::string> publicUrl{};
  std::optional<KnowledgePublicationSnapshot> published{};
  /// Both present exactly when `draft` is; the expiry in UTC.
  std::optional<std::string> draftKey{};
  std::optional<DateTime> draftExpiresAt{};
  std::optional<KnowledgePublicationSnapshot> draft{};

  bool operator==(const KnowledgePublicationState&) const = default;

  /// Refusals are `FormatError`s: "Invalid publication identity", "Invalid publication
  /// URL", "Invalid public publication URL", "Incomplete publication", "Invalid
  /// publication review", the snapshot's own, and the date parser's for `updatedAt`.
  static KnowledgePublicationState fromJson(const nlohmann::ordered_json& object);
};

/// Whether `uri` has the form of a public knowledge address: "https" (or "http" on
/// "localhost" or "127.0.0.1"), a host, the path "/desktop/knowledge/<48 hex digits>" and
/// nothing else.
bool isKnowledgePublicUrl(const std::string& uri);

/// How the publication controller reaches the service for one bound project. Every
/// failure is thrown; `isCurrent` false means this project's publication is over.
class KnowledgePublicationPort {
 public:
  virtual ~KnowledgePublicationPort() = default;

  /// Cheap and synchronous: still open and bound to the same user, workspace and project.
  virtual bool isCurrent() const = 0;
  virtual awaitable<KnowledgePublicationState> load() = 0;
  virtual awaitable<KnowledgePublicationState> prepare(std::string projectName,
                                                       std::vector<KnowledgePublicationDocument> documents,
                                                       std::int64_t expectedVersion, std::string requestKey) = 0;
  virtual awaitable<KnowledgePublicationState> publish(std::int64_t expectedVersion, std::string draftKey) = 0;
  virtual awaitable<KnowledgePublicationState> revoke(std::int64_t expectedVersion) = 0;
  /// False when the browser could not be started.
  virtual awaitable<bool> open(std::string uri) = 0;
  virtual awaitable<void> copy(std::string uri) = 0;
  /// `isCurrent` is false from now on.
  virtual void close() = 0;
};

}  // namespace tarvik
