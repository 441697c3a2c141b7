#include "devcloud/devcloud_account.hpp"

#include "devcloud/devcloud_replies.hpp"

namespace tarvik::devcloud {

using platform::HttpServerResponse;

namespace {

constexpr std::size_t kMaxProfileName = 100;

std::optional<std::string> profileName(const Json& body, const char* key) {
  auto value = text(body, key);
  if (!value) return std::nullopt;
  auto trimmed = trimmedBlanks(*value);
  if (trimmed.empty() || scalarCount(trimmed) > kMaxProfileName) return std::nullopt;
  return trimmed;
}

}  // namespace

std::string trimmedBlanks(const std::string& text) {
  constexpr std::string_view kBlanks = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

std::size_t scalarCount(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xc0) != 0x80;
  return count;
}

DevCloudAccount::DevCloudAccount(SqliteDatabase& database) : database_(database) {}

std::optional<HttpServerResponse> DevCloudAccount::handle(const std::string& method, const Account& account,
                                                          const Json& body) {
  if (method == "saveProfile") {
    auto displayName = profileName(body, "displayName");
    auto businessName = profileName(body, "businessName");
    if (!displayName || !businessName) return workspaceError(400, "invalid_request");
    database_.prepare("UPDATE accounts SET display_name = ?1, business_name = ?2 WHERE id = ?3")
        .bind(1, *displayName)
        .bind(2, *businessName)
        .bind(3, account.id)
        .run();
    return jsonResponse(200, Json::object());
  }
  if (method == "saveNotifications") {
    auto enabled = body.find("enabled");
    if (enabled == body.end() || !enabled->is_boolean()) return workspaceError(400, "invalid_request");
    database_.prepare("UPDATE accounts SET notifications_enabled = ?1 WHERE id = ?2")
        .bind(1, std::int64_t{enabled->get<bool>() ? 1 : 0})
        .bind(2, account.id)
        .run();
    return jsonResponse(200, Json::object());
  }
  if (method == "exportData") {
    Json reply = profileOf(account);
    Json projects = Json::array();
    auto rows = database_.prepare("SELECT id, name, created_at FROM projects WHERE account_id = ?1 ORDER BY rowid");
    rows.bind(1, account.id);
    while (rows.step()) {
      projects.push_back(Json{{"id", rows.text(0)}, {"name", rows.text(1)}, {"createdAt", isoTime(rows.integer(2))}});
    }
    reply["projects"] = std::move(projects);
    return jsonResponse(200, reply);
  }
  return std::nullopt;
}

}  // namespace tarvik::devcloud
