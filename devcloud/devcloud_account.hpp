#pragma once

#include "devcloud/devcloud_store.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace tarvik::platform {
struct HttpServerResponse;
}  // namespace tarvik::platform

namespace tarvik::devcloud {

/// The account's own settings ("customerAccount/saveProfile", "saveNotifications" and
/// "exportData"). Both names of a profile must be non-blank; they are stored trimmed.
class DevCloudAccount {
 public:
  explicit DevCloudAccount(SqliteDatabase& database);

  /// None for a method this class does not serve.
  std::optional<platform::HttpServerResponse> handle(const std::string& method, const Account& account,
                                                     const nlohmann::ordered_json& body);

 private:
  SqliteDatabase& database_;
};

/// `text` without leading and trailing blanks (space, tab, line breaks).
std::string trimmedBlanks(const std::string& text);
/// Unicode scalar values in UTF-8 `text`.
std::size_t scalarCount(const std::string& text);

}  // namespace tarvik::devcloud
