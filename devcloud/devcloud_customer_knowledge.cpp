#include "devcloud/devcloud_customer_knowledge.hpp"

#include "devcloud/devcloud_account.hpp"
#include "devcloud/devcloud_replies.hpp"
#include "devcloud/devcloud_workspace.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <vector>

namespace tarvik::devcloud {

using platform::HttpServerResponse;

namespace {

struct DocumentKind {
  std::string_view id;
  std::string_view title;
};

// The four documents in the order every reply lists them.
constexpr std::array<DocumentKind, 4> kDocumentKinds{{{"overview", "앱 소개"},
                                                      {"usage", "이용 안내"},
                                                      {"rules", "운영 규칙"},
                                                      {"staff", "직원용 안내"}}};

bool knownDocument(const std::string& id) {
  return std::any_of(kDocumentKinds.begin(), kDocumentKinds.end(), [&](const DocumentKind& k) { return k.id == id; });
}

bool isBlankContent(const std::string& text) { return trimmedBlanks(text).empty(); }

std::optional<std::int64_t> integerMember(const Json& body, const char* key) {
  const auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

bool isPublicId(const std::string& text) {
  return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

}  // namespace

DevCloudCustomerKnowledge::DevCloudCustomerKnowledge(SqliteDatabase& database, std::function<std::string()> webOrigin)
    : database_(database), webOrigin_(std::move(webOrigin)) {
  database_.execute(R"sql(
    CREATE TABLE IF NOT EXISTS customer_knowledge (
      project_id TEXT PRIMARY KEY REFERENCES projects(id) ON DELETE CASCADE,
      version INTEGER NOT NULL,
      public_id TEXT UNIQUE,
      published TEXT);
    CREATE TABLE IF NOT EXISTS customer_knowledge_documents (
      project_id TEXT NOT NULL REFERENCES customer_knowledge(project_id) ON DELETE CASCADE,
      document_id TEXT NOT NULL,
      position INTEGER NOT NULL,
      title TEXT NOT NULL,
      summary TEXT NOT NULL,
      content TEXT NOT NULL,
      checked_revision_id TEXT,
      published INTEGER NOT NULL DEFAULT 0,
      PRIMARY KEY (project_id, document_id));
  )sql");
}

void DevCloudCustomerKnowledge::ensureDocuments(const std::string& projectId) {
  SqliteTransaction transaction(database_);
  database_.prepare("INSERT OR IGNORE INTO customer_knowledge (project_id, version) VALUES (?1, 0)").bind(1, projectId).run();
  std::int64_t position = 0;
  for (const auto& kind : kDocumentKinds) {
    database_
        .prepare("INSERT OR IGNORE INTO customer_knowledge_documents (project_id, document_id, position, title, summary, "
                 "content) VALUES (?1, ?2, ?3, ?4, '', '')")
        .bind(1, projectId)
        .bind(2, kind.id)
        .bind(3, position++)
        .bind(4, kind.title)
        .run();
  }
  transaction.commit();
}

Json DevCloudCustomerKnowledge::reply(const std::string& projectId) {
  auto state = database_.prepare(
      "SELECT k.version, k.public_id, p.current_revision_id FROM customer_knowledge k JOIN projects p ON p.id = k.project_id "
      "WHERE k.project_id = ?1");
  state.bind(1, projectId);
  state.step();
  const auto version = state.integer(0);
  const auto publicId = state.optionalText(1);
  const auto revision = state.text(2);

  Json documents = Json::array();
  auto rows = database_.prepare(
      "SELECT document_id, title, summary, content, checked_revision_id, published FROM customer_knowledge_documents "
      "WHERE project_id = ?1 ORDER BY position");
  rows.bind(1, projectId);
  while (rows.step()) {
    const auto content = rows.text(3);
    const auto checked = rows.optionalText(4);
    documents.push_back(Json{{"id", rows.text(0)},
                             {"title", rows.text(1)},
                             {"summary", rows.text(2)},
                             {"content", content},
                             {"outdated", checked && *checked != revision && !isBlankContent(content)},
                             {"published", rows.integer(5) != 0}});
  }
  return Json{{"projectId", projectId},
              {"version", std::to_string(version)},
              {"canWrite", "true"},
              {"sourceRevisionId", revision},
              {"publicUrl", publicId ? webOrigin_() + kPublicPath + *publicId : std::string()},
              {"documents", documents.dump()}};
}

std::optional<HttpServerResponse> DevCloudCustomerKnowledge::handle(const std::string& method, const Account& account,
                                                                    const Json& body) {
  if (method != "load" && method != "save" && method != "publish") return std::nullopt;
  const auto projectId = text(body, "projectId");
  if (!projectId) return workspaceError(400, "invalid_request");
  if (!customerCanUseProject(database_, *projectId, account.id)) return workspaceError(404, "project_not_found");
  auto owner = database_.prepare("SELECT current_revision_id FROM projects WHERE id = ?1");
  owner.bind(1, *projectId);
  if (!owner.step()) return workspaceError(404, "project_not_found");
  const auto currentRevision = owner.text(0);
  ensureDocuments(*projectId);
  if (method == "load") return jsonResponse(200, reply(*projectId));

  const auto version = integerMember(body, "version");
  if (!version) return workspaceError(400, "invalid_request");
  auto stored = database_.prepare("SELECT version FROM customer_knowledge WHERE project_id = ?1");
  stored.bind(1, *projectId);
  stored.step();
  const bool current = stored.integer(0) == *version;

  if (method == "save") return save(*projectId, currentRevision, current, body);
  return publish(*projectId, current, body);
}

HttpServerResponse DevCloudCustomerKnowledge::save(const std::string& projectId, const std::string& currentRevision,
                                                   bool current, const Json& body) {
  const auto documentId = text(body, "documentId");
  const auto summary = text(body, "summary");
  const auto content = text(body, "content");
  const auto revision = body.find("sourceRevisionId");
  const bool revisionShape = revision != body.end() && (revision->is_string() || revision->is_null());
  if (!documentId || !knownDocument(*documentId) || !summary || !content || !revisionShape) {
    return workspaceError(400, "invalid_request");
  }
  if (!current) return workspaceError(409, "knowledge_conflict");
  if (!revision->is_string() || revision->get<std::string>() != currentRevision) {
    return workspaceError(409, "knowledge_revision_changed");
  }
  if (scalarCount(*summary) > kMaxSummary || scalarCount(*content) > kMaxContent) {
    return workspaceError(400, "knowledge_invalid_document");
  }
  SqliteTransaction transaction(database_);
  database_
      .prepare("UPDATE customer_knowledge_documents SET summary = ?1, content = ?2, checked_revision_id = ?3 "
               "WHERE project_id = ?4 AND document_id = ?5")
      .bind(1, *summary)
      .bind(2, *content)
      .bind(3, currentRevision)
      .bind(4, projectId)
      .bind(5, *documentId)
      .run();
  database_.prepare("UPDATE customer_knowledge SET version = version + 1 WHERE project_id = ?1").bind(1, projectId).run();
  transaction.commit();
  return jsonResponse(200, reply(projectId));
}

HttpServerResponse DevCloudCustomerKnowledge::publish(const std::string& projectId, bool current, const Json& body) {
  const auto ids = body.find("documentIds");
  if (ids == body.end() || !ids->is_array()) return workspaceError(400, "invalid_request");
  std::set<std::string> chosen;
  for (const auto& id : *ids) {
    if (!id.is_string() || !knownDocument(id.get<std::string>()) || id == "staff") {
      return workspaceError(400, "invalid_request");
    }
    if (!chosen.insert(id.get<std::string>()).second) return workspaceError(400, "invalid_request");
  }
  if (!current) return workspaceError(409, "knowledge_conflict");

  Json shown = Json::array();
  auto rows = database_.prepare(
      "SELECT document_id, title, content FROM customer_knowledge_documents WHERE project_id = ?1 ORDER BY position");
  rows.bind(1, projectId);
  while (rows.step()) {
    if (!chosen.count(rows.text(0))) continue;
    if (isBlankContent(rows.text(2))) return workspaceError(409, "knowledge_empty_document");
    shown.push_back(Json{{"title", rows.text(1)}, {"content", rows.text(2)}});
  }
  auto name = database_.prepare("SELECT name FROM projects WHERE id = ?1");
  name.bind(1, projectId);
  name.step();
  const Json page{{"projectName", name.text(0)}, {"documents", std::move(shown)}};

  SqliteTransaction transaction(database_);
  database_.prepare("UPDATE customer_knowledge_documents SET published = 0 WHERE project_id = ?1").bind(1, projectId).run();
  for (const auto& id : chosen) {
    database_.prepare("UPDATE customer_knowledge_documents SET published = 1 WHERE project_id = ?1 AND document_id = ?2")
        .bind(1, projectId)
        .bind(2, id)
        .run();
  }
  if (chosen.empty()) {
    database_.prepare("UPDATE customer_knowledge SET public_id = NULL, published = NULL, version = version + 1 "
                      "WHERE project_id = ?1")
        .bind(1, projectId)
        .run();
  } else {
    // The address stays the same while something is public.
    database_.prepare("UPDATE customer_knowledge SET public_id = COALESCE(public_id, ?1), published = ?2, "
                      "version = version + 1 WHERE project_id = ?3")
        .bind(1, randomToken())
        .bind(2, page.dump())
        .bind(3, projectId)
        .run();
  }
  transaction.commit();
  return jsonResponse(200, reply(projectId));
}

std::optional<Json> DevCloudCustomerKnowledge::publishedPage(const std::string& publicId) {
  if (!isPublicId(publicId)) return std::nullopt;
  auto query = database_.prepare("SELECT published FROM customer_knowledge WHERE public_id = ?1");
  query.bind(1, publicId);
  if (!query.step()) return std::nullopt;
  const auto published = query.optionalText(0);
  if (!published) return std::nullopt;
  return Json::parse(*published);
}

}  // namespace tarvik::devcloud
