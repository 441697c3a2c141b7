#pragma once

#include "devcloud/devcloud_store.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace tarvik::platform {
struct HttpServerResponse;
}  // namespace tarvik::platform

namespace tarvik::devcloud {

/// The public feedback board ("customerFeedback"): issues every signed-in account sees,
/// votes, comments, and the progress status that only administrators set.
///
/// Lists come in pages of 30 issues ("추천순": most votes first, then the older issue;
/// "newest": the latest filed first), comments in pages of 30 in the order written. The
/// "list" and "detail" replies carry their values as JSON texts and "true"/"false" texts,
/// as the board reads them. A screenshot is PNG or JPEG base64 of at most 1 MiB.
class DevCloudFeedback {
 public:
  static constexpr int kPageSize = 30;
  static constexpr std::size_t kMaxScreenshotBytes = 1'048'576;

  DevCloudFeedback(SqliteDatabase& database, WallClock now);

  /// None for a method this class does not serve.
  std::optional<platform::HttpServerResponse> handle(const std::string& method, const Account& account,
                                                     const nlohmann::ordered_json& body);

 private:
  nlohmann::ordered_json issueRecord(const Account& account, std::int64_t id, bool detail);
  platform::HttpServerResponse list(const Account& account, const nlohmann::ordered_json& body);
  platform::HttpServerResponse create(const Account& account, const nlohmann::ordered_json& body, std::int64_t now);
  platform::HttpServerResponse detail(const Account& account, std::int64_t issueId, const nlohmann::ordered_json& body);

  SqliteDatabase& database_;
  WallClock now_;
};

}  // namespace tarvik::devcloud
