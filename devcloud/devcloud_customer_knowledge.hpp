#pragma once

#include "devcloud/devcloud_store.hpp"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string>

namespace tarvik::platform {
struct HttpServerResponse;
}  // namespace tarvik::platform

namespace tarvik::devcloud {

/// The four knowledge documents of a customer app ("customerKnowledge/<method>": "load",
/// "save", "publish"): an overview, a usage guide, rules and a staff guide, made empty on
/// the first load.
///
/// Each app has a version counter that every save and publish names; a stale one is
/// refused with 409 "knowledge_conflict". A save also names the app revision it was read
/// against and is refused with 409 "knowledge_revision_changed" once the app moved on; a
/// saved document counts as checked against the current revision, and a document with
/// content checked against an older one is outdated. Saving changes only the draft: the
/// public page shows what the last publish chose, never the staff guide and never an empty
/// document ("knowledge_empty_document"). Summaries hold at most 160 characters and
/// contents 40,000 ("knowledge_invalid_document"). Replies carry texts only, with the
/// documents as a JSON text. Needs the tables of `DevCloudWorkspace`, made first.
class DevCloudCustomerKnowledge {
 public:
  static constexpr std::size_t kMaxSummary = 160;
  static constexpr std::size_t kMaxContent = 40'000;

  /// `webOrigin` gives the origin the public addresses are made on ("http://…/").
  DevCloudCustomerKnowledge(SqliteDatabase& database, std::function<std::string()> webOrigin);

  /// The reply to `method` for `account`; none for a method this endpoint does not have.
  std::optional<platform::HttpServerResponse> handle(const std::string& method, const Account& account,
                                                     const nlohmann::ordered_json& body);

  /// What is public under `publicId` ({"projectName", "documents": [{"title", "content"}]}),
  /// for the web page; none when nothing is public there.
  std::optional<nlohmann::ordered_json> publishedPage(const std::string& publicId);

  /// The web path of a public page, below the web origin.
  static constexpr const char* kPublicPath = "customer/knowledge/";

 private:
  nlohmann::ordered_json reply(const std::string& projectId);
  void ensureDocuments(const std::string& projectId);
  platform::HttpServerResponse save(const std::string& projectId, const std::string& currentRevision, bool current,
                                    const nlohmann::ordered_json& body);
  platform::HttpServerResponse publish(const std::string& projectId, bool current, const nlohmann::ordered_json& body);

  SqliteDatabase& database_;
  std::function<std::string()> webOrigin_;
};

}  // namespace tarvik::devcloud
