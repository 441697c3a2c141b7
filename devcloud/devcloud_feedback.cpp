#include "devcloud/devcloud_feedback.hpp"

#include "devcloud/devcloud_account.hpp"
#include "devcloud/devcloud_replies.hpp"

#include <sodium.h>

#include <array>
#include <chrono>

namespace tarvik::devcloud {

using platform::HttpServerResponse;

namespace {

constexpr std::size_t kMaxFeedbackTitle = 160;
constexpr std::size_t kMaxFeedbackText = 10000;
constexpr std::size_t kMaxFeedbackComment = 5000;
constexpr std::size_t kMaxFeedbackScreenshotEncoded = 4 * ((DevCloudFeedback::kMaxScreenshotBytes + 2) / 3);
constexpr std::array<std::string_view, 4> kFeedbackStatuses{"open", "planned", "inProgress", "done"};

bool knownFeedbackStatus(const std::string& status) {
  for (auto known : kFeedbackStatuses) {
    if (status == known) return true;
  }
  return false;
}

std::optional<std::int64_t> feedbackInteger(const Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

std::optional<bool> feedbackFlag(const Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

/// A text member trimmed, or none when missing, blank (if `required`) or too long.
std::optional<std::string> feedbackText(const Json& body, const char* key, std::size_t limit, bool required) {
  auto value = text(body, key);
  if (!value) return required ? std::nullopt : std::optional<std::string>(std::string());
  auto trimmed = trimmedBlanks(*value);
  if ((required && trimmed.empty()) || scalarCount(trimmed) > limit) return std::nullopt;
  return trimmed;
}

/// `LIKE` pattern for a title containing `search`, with the pattern characters escaped.
std::string containsPattern(const std::string& search) {
  std::string pattern = "%";
  for (char c : search) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

bool isPngOrJpeg(const std::string& bytes) {
  static constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n";
  static constexpr std::string_view kJpeg = "\xff\xd8\xff";
  return bytes.starts_with(kPng) || bytes.starts_with(kJpeg);
}

/// The decoded screenshot: none for null; an error code when it is refused.
std::variant<std::optional<std::string>, std::string> feedbackScreenshot(const Json& body) {
  auto it = body.find("screenshot");
  if (it == body.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return std::string("invalid_request");
  const auto& encoded = it->get_ref<const std::string&>();
  if (encoded.size() > kMaxFeedbackScreenshotEncoded) return std::string("screenshot_too_large");
  std::string bytes(encoded.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), encoded.data(), encoded.size(),
                        nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::string("invalid_request");
  }
  bytes.resize(length);
  if (bytes.size() > DevCloudFeedback::kMaxScreenshotBytes) return std::string("screenshot_too_large");
  if (!isPngOrJpeg(bytes)) return std::string("screenshot_unsupported");
  return std::optional<std::string>(encoded);
}

}  // namespace

DevCloudFeedback::DevCloudFeedback(SqliteDatabase& database, WallClock now)
    : database_(database), now_(std::move(now)) {
  database_.execute(R"sql(
    CREATE TABLE IF NOT EXISTS feedback_issues (
      id INTEGER PRIMARY KEY AUTOINCREMENT,
      account_id TEXT NOT NULL,
      author TEXT NOT NULL,
      kind TEXT NOT NULL CHECK (kind IN ('bug', 'improvement')),
      status TEXT NOT NULL DEFAULT 'open',
      title TEXT NOT NULL,
      description TEXT NOT NULL,
      reason TEXT NOT NULL,
      steps TEXT NOT NULL,
      screenshot TEXT,
      created_at INTEGER NOT NULL);
    CREATE TABLE IF NOT EXISTS feedback_votes (
      issue_id INTEGER NOT NULL REFERENCES feedback_issues(id) ON DELETE CASCADE,
      account_id TEXT NOT NULL,
      PRIMARY KEY (issue_id, account_id));
    CREATE TABLE IF NOT EXISTS feedback_comments (
      id INTEGER PRIMARY KEY AUTOINCREMENT,
      issue_id INTEGER NOT NULL REFERENCES feedback_issues(id) ON DELETE CASCADE,
      account_id TEXT NOT NULL,
      author TEXT NOT NULL,
      body TEXT NOT NULL,
      created_at INTEGER NOT NULL);
    CREATE INDEX IF NOT EXISTS feedback_comments_issue ON feedback_comments (issue_id, id);
  )sql");
}

Json DevCloudFeedback::issueRecord(const Account& account, std::int64_t id, bool detail) {
  auto row = database_.prepare(
      "SELECT i.id, i.title, i.kind, i.status, i.author, i.created_at, "
      "(SELECT COUNT(*) FROM feedback_votes v WHERE v.issue_id = i.id), "
      "EXISTS (SELECT 1 FROM feedback_votes v WHERE v.issue_id = i.id AND v.account_id = ?2), "
      "i.description, i.reason, i.steps, i.screenshot FROM feedback_issues i WHERE i.id = ?1");
  row.bind(1, id).bind(2, account.id);
  if (!row.step()) return nullptr;
  Json issue{{"id", row.integer(0)},         {"title", row.text(1)},
             {"kind", row.text(2)},          {"status", row.text(3)},
             {"author", row.text(4)},        {"createdAt", isoTime(row.integer(5))},
             {"votes", row.integer(6)},      {"voted", row.integer(7) != 0}};
  if (detail) {
    issue["description"] = row.text(8);
    issue["reason"] = row.text(9);
    issue["steps"] = row.text(10);
    auto screenshot = row.optionalText(11);
    issue["screenshot"] = screenshot ? Json(*screenshot) : Json(nullptr);
  }
  return issue;
}

namespace {

std::string flagText(bool value) { return value ? "true" : "false"; }

}  // namespace

std::optional<HttpServerResponse> DevCloudFeedback::handle(const std::string& method, const Account& account,
                                                           const Json& body) {
  const bool admin = account.plan == "admin";
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(now_().time_since_epoch()).count();

  if (method == "list") return list(account, body);
  if (method == "create") return create(account, body, now);

  // Every other method names one issue.
  if (method != "detail" && method != "vote" && method != "comment" && method != "setStatus") return std::nullopt;
  const auto issueId = feedbackInteger(body, "issueId");
  if (!issueId) return workspaceError(400, "invalid_request");
  auto exists = database_.prepare("SELECT 1 FROM feedback_issues WHERE id = ?1");
  exists.bind(1, *issueId);
  if (!exists.step()) return workspaceError(404, "feedback_not_found");

  if (method == "detail") return detail(account, *issueId, body);
  if (method == "vote") {
    const auto enabled = feedbackFlag(body, "enabled");
    if (!enabled) return workspaceError(400, "invalid_request");
    auto change = database_.prepare(*enabled ? "INSERT OR IGNORE INTO feedback_votes (issue_id, account_id) VALUES (?1, ?2)"
                                             : "DELETE FROM feedback_votes WHERE issue_id = ?1 AND account_id = ?2");
    change.bind(1, *issueId).bind(2, account.id).run();
    auto count = database_.prepare("SELECT COUNT(*) FROM feedback_votes WHERE issue_id = ?1");
    count.bind(1, *issueId);
    count.step();
    return jsonResponse(200, Json{{"votes", count.integer(0)}});
  }
  if (method == "comment") {
    auto text = feedbackText(body, "body", kMaxFeedbackComment, true);
    if (!text) return workspaceError(400, "invalid_request");
    auto insert = database_.prepare(
        "INSERT INTO feedback_comments (issue_id, account_id, author, body, created_at) VALUES (?1, ?2, ?3, ?4, ?5)");
    insert.bind(1, *issueId).bind(2, account.id).bind(3, account.displayName).bind(4, *text).bind(5, now).run();
    return jsonResponse(200, Json::object());
  }
  // setStatus
  if (!admin) return workspaceError(403, "forbidden");
  const auto status = text(body, "status").value_or("");
  if (!knownFeedbackStatus(status)) return workspaceError(400, "invalid_request");
  database_.prepare("UPDATE feedback_issues SET status = ?1 WHERE id = ?2").bind(1, status).bind(2, *issueId).run();
  return jsonResponse(200, Json::object());
}

HttpServerResponse DevCloudFeedback::list(const Account& account, const Json& body) {
  const bool admin = account.plan == "admin";
  const auto kind = text(body, "kind").value_or("");
  const auto status = text(body, "status").value_or("");
  const auto search = trimmedBlanks(text(body, "search").value_or(""));
  const auto offset = feedbackInteger(body, "offset").value_or(0);
  if ((!kind.empty() && kind != "bug" && kind != "improvement") || (!status.empty() && !knownFeedbackStatus(status)) ||
      offset < 0) {
    return workspaceError(400, "invalid_request");
  }
  const bool newest = feedbackFlag(body, "newest").value_or(false);
  const bool mine = feedbackFlag(body, "mine").value_or(false);
  // Every value is bound; the two orders are fixed texts.
  std::string sql =
      "SELECT i.id FROM feedback_issues i WHERE (?1 = '' OR i.kind = ?1) AND (?2 = '' OR i.status = ?2) "
      "AND (?3 = '' OR i.title LIKE ?4 ESCAPE '\\') AND (?5 = 0 OR i.account_id = ?6) ";
  sql += newest ? "ORDER BY i.created_at DESC, i.id DESC "
                : "ORDER BY (SELECT COUNT(*) FROM feedback_votes v WHERE v.issue_id = i.id) DESC, i.id ASC ";
  sql += "LIMIT ?7 OFFSET ?8";
  auto rows = database_.prepare(sql);
  rows.bind(1, kind).bind(2, status).bind(3, search).bind(4, containsPattern(search));
  rows.bind(5, std::int64_t{mine ? 1 : 0}).bind(6, account.id);
  rows.bind(7, std::int64_t{kPageSize + 1}).bind(8, offset);
  std::vector<std::int64_t> ids;
  while (rows.step()) ids.push_back(rows.integer(0));
  const bool more = ids.size() > static_cast<std::size_t>(kPageSize);
  if (more) ids.pop_back();
  Json items = Json::array();
  for (auto id : ids) items.push_back(issueRecord(account, id, false));
  return jsonResponse(200, Json{{"items", items.dump()}, {"hasMore", flagText(more)}, {"isAdmin", flagText(admin)}});
}

HttpServerResponse DevCloudFeedback::create(const Account& account, const Json& body, std::int64_t now) {
  const auto kind = text(body, "kind").value_or("");
  auto title = feedbackText(body, "title", kMaxFeedbackTitle, true);
  auto description = feedbackText(body, "description", kMaxFeedbackText, true);
  auto reason = feedbackText(body, "reason", kMaxFeedbackText, false);
  auto steps = feedbackText(body, "steps", kMaxFeedbackText, false);
  if ((kind != "bug" && kind != "improvement") || !title || !description || !reason || !steps) {
    return workspaceError(400, "invalid_request");
  }
  auto screenshot = feedbackScreenshot(body);
  if (auto* refused = std::get_if<std::string>(&screenshot)) return workspaceError(400, *refused);
  auto insert = database_.prepare(
      "INSERT INTO feedback_issues (account_id, author, kind, title, description, reason, steps, screenshot, "
      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  insert.bind(1, account.id).bind(2, account.displayName).bind(3, kind).bind(4, *title).bind(5, *description);
  insert.bind(6, *reason).bind(7, kind == "bug" ? *steps : std::string()).bind(8, std::get<0>(screenshot));
  insert.bind(9, now).run();
  auto id = database_.prepare("SELECT last_insert_rowid()");
  id.step();
  return jsonResponse(200, Json{{"id", std::to_string(id.integer(0))}});
}

HttpServerResponse DevCloudFeedback::detail(const Account& account, std::int64_t issueId, const Json& body) {
  const bool admin = account.plan == "admin";
  const auto offset = feedbackInteger(body, "commentOffset").value_or(0);
  if (offset < 0) return workspaceError(400, "invalid_request");
  auto rows = database_.prepare(
      "SELECT author, created_at, body FROM feedback_comments WHERE issue_id = ?1 ORDER BY id LIMIT ?2 OFFSET ?3");
  rows.bind(1, issueId).bind(2, std::int64_t{kPageSize + 1}).bind(3, offset);
  Json comments = Json::array();
  while (rows.step()) {
    comments.push_back(Json{{"author", rows.text(0)}, {"createdAt", isoTime(rows.integer(1))}, {"body", rows.text(2)}});
  }
  const bool more = comments.size() > static_cast<std::size_t>(kPageSize);
  if (more) comments.erase(comments.size() - 1);
  return jsonResponse(200, Json{{"issue", issueRecord(account, issueId, true).dump()},
                                {"comments", comments.dump()},
                                {"hasMore", flagText(more)},
                                {"isAdmin", flagText(admin)}});
}

}  // namespace tarvik::devcloud
