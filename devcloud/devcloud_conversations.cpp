#include "devcloud/devcloud_conversations.hpp"

#include "devcloud/devcloud_replies.hpp"
#include "devcloud/devcloud_workspace.hpp"

#include <algorithm>
#include <chrono>

namespace tarvik::devcloud {

using platform::HttpServerResponse;

namespace {

constexpr std::size_t kMaxConversationId = 200;
constexpr std::size_t kMaxConversationTitle = 120;
constexpr const char* kNewConversationTitle = "새 대화";

bool ownsConversationProject(SqliteDatabase& database, const Account& account, const std::string& projectId) {
  return customerCanUseProject(database, projectId, account.id);
}

Json messagesOf(SqliteDatabase& database, const std::string& projectId, const std::string& conversationId,
                std::int64_t& latest, bool& active) {
  Json messages = Json::array();
  auto query = database.prepare(
      "SELECT j.id, j.instruction, j.kind, j.state, j.error_code, j.created_at, r.revision_id FROM build_jobs j "
      "LEFT JOIN build_job_revisions r ON r.job_id = j.id WHERE j.project_id = ?1 AND j.conversation_id = ?2 "
      "ORDER BY j.created_at, j.rowid");
  query.bind(1, projectId).bind(2, conversationId);
  while (query.step()) {
    const auto state = query.text(3);
    const auto at = query.integer(5);
    latest = std::max(latest, at);
    active = active || state == "queued" || state == "running";
    messages.push_back(Json{{"id", query.text(0)},
                            {"instruction", query.text(1)},
                            {"kind", query.text(2)},
                            {"state", state},
                            {"errorCode", query.isNull(4) ? Json(nullptr) : Json(query.text(4))},
                            {"createdAt", isoTime(at)},
                            {"updatedAt", isoTime(at)},
                            {"revisionId", query.isNull(6) ? Json(nullptr) : Json(query.text(6))}});
  }
  return messages;
}

}  // namespace

DevCloudConversations::DevCloudConversations(SqliteDatabase& database, WallClock now)
    : database_(database), now_(std::move(now)) {
  database_.execute(R"sql(
    CREATE TABLE IF NOT EXISTS conversations (
      project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
      id TEXT NOT NULL,
      title TEXT NOT NULL,
      pinned INTEGER NOT NULL DEFAULT 0,
      created_at INTEGER NOT NULL,
      updated_at INTEGER NOT NULL,
      PRIMARY KEY (project_id, id));
  )sql");
}

std::optional<HttpServerResponse> DevCloudConversations::handle(const std::string& method, const Account& account,
                                                                const Json& body) {
  static const char* const kMethods[] = {"list", "read", "create", "delete", "pin", "rename"};
  if (std::find(std::begin(kMethods), std::end(kMethods), method) == std::end(kMethods)) return std::nullopt;
  const auto projectId = text(body, "projectId");
  if (!projectId) return workspaceError(400, "invalid_request");
  if (!ownsConversationProject(database_, account, *projectId)) return workspaceError(404, "project_not_found");
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now_().time_since_epoch()).count();

  // The conversation object with its messages, or none when it does not exist.
  const auto read = [&](const std::string& id) -> std::optional<Json> {
    auto query = database_.prepare(
        "SELECT title, pinned, created_at, updated_at FROM conversations WHERE project_id = ?1 AND id = ?2");
    query.bind(1, *projectId).bind(2, id);
    if (!query.step()) return std::nullopt;
    std::int64_t latest = query.integer(3);
    bool active = false;
    Json messages = messagesOf(database_, *projectId, id, latest, active);
    return Json{{"id", id},
                {"title", query.text(0)},
                {"createdAt", isoTime(query.integer(2))},
                {"updatedAt", isoTime(latest)},
                {"pinned", query.integer(1) != 0},
                {"active", active},
                {"messages", std::move(messages)}};
  };

  if (method == "list") {
    Json list = Json::array();
    auto query = database_.prepare("SELECT id FROM conversations WHERE project_id = ?1 ORDER BY created_at, rowid");
    query.bind(1, *projectId);
    std::vector<std::string> ids;
    while (query.step()) ids.push_back(query.text(0));
    for (const auto& id : ids) {
      if (auto conversation = read(id)) list.push_back(std::move(*conversation));
    }
    return jsonResponse(200, Json{{"conversations", std::move(list)}});
  }

  const auto id = text(body, "id");
  if (!id || id->empty() || id->size() > kMaxConversationId) return workspaceError(400, "invalid_request");
  if (method == "create") {
    if (auto existing = read(*id)) return jsonResponse(200, *existing);
    database_
        .prepare("INSERT INTO conversations (project_id, id, title, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4)")
        .bind(1, *projectId)
        .bind(2, *id)
        .bind(3, kNewConversationTitle)
        .bind(4, static_cast<std::int64_t>(seconds))
        .run();
    return jsonResponse(200, *read(*id));
  }
  if (!read(*id)) return workspaceError(404, "conversation_not_found");
  if (method == "read") return jsonResponse(200, *read(*id));
  if (method == "delete") {
    database_.prepare("DELETE FROM conversations WHERE project_id = ?1 AND id = ?2").bind(1, *projectId).bind(2, *id).run();
    return jsonResponse(200, Json::object());
  }
  if (method == "pin") {
    const auto pinned = body.find("pinned");
    if (pinned == body.end() || !pinned->is_boolean()) return workspaceError(400, "invalid_request");
    database_.prepare("UPDATE conversations SET pinned = ?1, updated_at = ?2 WHERE project_id = ?3 AND id = ?4")
        .bind(1, static_cast<std::int64_t>(pinned->get<bool>() ? 1 : 0))
        .bind(2, static_cast<std::int64_t>(seconds))
        .bind(3, *projectId)
        .bind(4, *id)
        .run();
    return jsonResponse(200, Json::object());
  }
  // rename
  const auto title = text(body, "title");
  if (!title || title->empty() || title->size() > kMaxConversationTitle * 4) return workspaceError(400, "invalid_request");
  database_.prepare("UPDATE conversations SET title = ?1, updated_at = ?2 WHERE project_id = ?3 AND id = ?4")
      .bind(1, *title)
      .bind(2, static_cast<std::int64_t>(seconds))
      .bind(3, *projectId)
      .bind(4, *id)
      .run();
  return jsonResponse(200, Json::object());
}

}  // namespace tarvik::devcloud
