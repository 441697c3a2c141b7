#include "devcloud/devcloud_knowledge.hpp"

#include "devcloud/devcloud_ide_workspaces.hpp"
#include "devcloud/devcloud_replies.hpp"

#include <algorithm>
#include <regex>
#include <set>

namespace tarvik::devcloud {

using platform::HttpServerResponse;

namespace {

constexpr std::size_t kMaxKnowledgeDocuments = 512;
constexpr std::size_t kMaxKnowledgeTitleBytes = 1000;
constexpr std::size_t kMaxKnowledgeContentBytes = 200 * 1000;
constexpr std::size_t kMaxKnowledgeNameBytes = 400;

bool isKnowledgeProjectKey(const std::string& text) {
  return text.size() >= 16 && text.size() <= 96 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
         });
}

bool isBlankKnowledgeText(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; });
}

/// A project-relative markdown path: no absolute, parent, empty or drive segments.
bool isKnowledgeDocumentId(const std::string& id) {
  if (id.empty() || id.front() == '/' || id.find('\\') != std::string::npos || id.find(':') != std::string::npos) {
    return false;
  }
  if (std::any_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) return false;
  std::size_t start = 0;
  while (true) {
    const auto end = id.find('/', start);
    const auto segment = id.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (segment.empty() || segment == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (id.size() < 3) return false;
  std::string tail = id.substr(id.size() - 3);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return tail == ".md";
}

/// Credentials known by their prefix are masked in what is published; gives the count.
int maskCredentials(std::string& text) {
  static const std::regex kCredential(
      R"((sk-[A-Za-z0-9_-]{16,}|gh[pousr]_[A-Za-z0-9]{20,}|github_pat_[A-Za-z0-9_]{20,}|AKIA[0-9A-Z]{16}|xox[abprs]-[A-Za-z0-9-]{10,}))");
  int count = 0;
  std::string out;
  auto begin = text.cbegin();
  for (std::sregex_iterator it(text.cbegin(), text.cend(), kCredential), end; it != end; ++it) {
    out.append(begin, (*it)[0].first);
    out += "[masked]";
    begin = (*it)[0].second;
    ++count;
  }
  if (count == 0) return 0;
  out.append(begin, text.cend());
  text = std::move(out);
  return count;
}

std::optional<std::int64_t> knowledgeIntegerMember(const Json& body, const char* key) {
  const auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

HttpServerResponse knowledgeRefusal(int status, const std::string& code) {
  return workspaceError(status, code);
}

}  // namespace

struct DevCloudKnowledge::Row {
  std::string accountId{};
  std::string workspaceId{};
  std::string projectId{};
  std::int64_t version = 0;
  std::optional<std::string> publicId{};
  std::optional<Json> published{};
  std::optional<Json> draft{};
  std::optional<std::string> draftKey{};
  std::optional<std::string> draftRequestKey{};
  std::int64_t draftExpiresAt = 0;
  std::int64_t updatedAt = 0;
};

DevCloudKnowledge::DevCloudKnowledge(SqliteDatabase& database, WallClock now, std::function<std::string()> webOrigin)
    : database_(database), now_(std::move(now)), webOrigin_(std::move(webOrigin)) {
  database_.execute(R"sql(
    CREATE TABLE IF NOT EXISTS ide_knowledge (
      account_id TEXT NOT NULL,
      workspace_id TEXT NOT NULL,
      project_id TEXT NOT NULL,
      version INTEGER NOT NULL,
      public_id TEXT UNIQUE,
      published TEXT,
      draft TEXT,
      draft_key TEXT,
      draft_request_key TEXT,
      draft_expires_at INTEGER NOT NULL DEFAULT 0,
      updated_at INTEGER NOT NULL,
      PRIMARY KEY (account_id, workspace_id, project_id)
    );
  )sql");
}

std::int64_t DevCloudKnowledge::seconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(now_().time_since_epoch()).count();
}

DevCloudKnowledge::Row DevCloudKnowledge::load(const Account& account, const std::string& workspaceId,
                                               const std::string& projectId) {
  Row row{.accountId = account.id, .workspaceId = workspaceId, .projectId = projectId, .updatedAt = seconds()};
  auto query = database_.prepare(
      "SELECT version, public_id, published, draft, draft_key, draft_request_key, draft_expires_at, updated_at "
      "FROM ide_knowledge WHERE account_id = ?1 AND workspace_id = ?2 AND project_id = ?3");
  query.bind(1, account.id).bind(2, workspaceId).bind(3, projectId);
  if (!query.step()) return row;
  const auto optionalText = [&](int column) -> std::optional<std::string> {
    return query.isNull(column) ? std::nullopt : std::optional(query.text(column));
  };
  row.version = query.integer(0);
  row.publicId = optionalText(1);
  if (auto text = optionalText(2)) row.published = Json::parse(*text);
  if (auto text = optionalText(3)) row.draft = Json::parse(*text);
  row.draftKey = optionalText(4);
  row.draftRequestKey = optionalText(5);
  row.draftExpiresAt = query.integer(6);
  row.updatedAt = query.integer(7);
  // An expired draft is gone; its key no longer publishes.
  if (row.draft && row.draftExpiresAt <= seconds()) {
    row.draft.reset();
    row.draftKey.reset();
    row.draftRequestKey.reset();
    row.draftExpiresAt = 0;
  }
  return row;
}

void DevCloudKnowledge::save(const Row& row) {
  const auto optionalJson = [](const std::optional<Json>& value) {
    return value ? std::optional<std::string>(value->dump()) : std::nullopt;
  };
  database_
      .prepare("INSERT INTO ide_knowledge (account_id, workspace_id, project_id, version, public_id, published, draft, "
               "draft_key, draft_request_key, draft_expires_at, updated_at) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) "
               "ON CONFLICT (account_id, workspace_id, project_id) DO UPDATE SET version = excluded.version, "
               "public_id = excluded.public_id, published = excluded.published, draft = excluded.draft, "
               "draft_key = excluded.draft_key, draft_request_key = excluded.draft_request_key, "
               "draft_expires_at = excluded.draft_expires_at, updated_at = excluded.updated_at")
      .bind(1, row.accountId)
      .bind(2, row.workspaceId)
      .bind(3, row.projectId)
      .bind(4, row.version)
      .bind(5, row.publicId)
      .bind(6, optionalJson(row.published))
      .bind(7, optionalJson(row.draft))
      .bind(8, row.draftKey)
      .bind(9, row.draftRequestKey)
      .bind(10, row.draftExpiresAt)
      .bind(11, row.updatedAt)
      .run();
}

Json DevCloudKnowledge::stateJson(const Row& row) const {
  const bool isPublic = row.publicId && row.published;
  return Json{{"userId", row.accountId},
              {"workspaceId", row.workspaceId},
              {"projectId", row.projectId},
              {"version", row.version},
              {"publicUrl", isPublic ? Json(webOrigin_() + "desktop/knowledge/" + *row.publicId) : Json(nullptr)},
              {"published", isPublic ? *row.published : Json(nullptr)},
              {"draft", row.draft ? *row.draft : Json(nullptr)},
              {"draftKey", row.draft ? Json(*row.draftKey) : Json(nullptr)},
              {"draftExpiresAt", row.draft ? Json(isoTime(row.draftExpiresAt)) : Json(nullptr)},
              {"updatedAt", isoTime(row.updatedAt)}};
}

std::optional<Json> DevCloudKnowledge::publishedSnapshot(const std::string& publicId) {
  if (!isIdeWorkspaceIdText(publicId)) return std::nullopt;
  auto query = database_.prepare("SELECT published FROM ide_knowledge WHERE public_id = ?1 AND published IS NOT NULL");
  query.bind(1, publicId);
  if (!query.step()) return std::nullopt;
  return Json::parse(query.text(0));
}

std::optional<HttpServerResponse> DevCloudKnowledge::handle(const std::string& method, const Account& account,
                                                            const Json& body) {
  if (method != "state" && method != "prepare" && method != "publish" && method != "revoke") return std::nullopt;
  const auto workspaceId = text(body, "workspaceKey");
  const auto projectId = text(body, "projectKey");
  if (!workspaceId || !isIdeWorkspaceIdText(*workspaceId) || !projectId || !isKnowledgeProjectKey(*projectId)) {
    return knowledgeRefusal(400, "invalid_request");
  }
  auto admin = database_.prepare(
      "SELECT 1 FROM ide_memberships m WHERE m.workspace_id = ?1 AND m.account_id = ?2 AND m.role = 'admin' "
      "AND m.enabled = 1 AND NOT EXISTS (SELECT 1 FROM ide_member_blocks b "
      "WHERE b.workspace_id = m.workspace_id AND b.account_id = m.account_id)");
  admin.bind(1, *workspaceId).bind(2, account.id);
  if (!admin.step()) return knowledgeRefusal(403, "workspace_forbidden");

  auto row = load(account, *workspaceId, *projectId);
  if (method == "state") return jsonResponse(200, stateJson(row));

  const auto expected = knowledgeIntegerMember(body, "expectedVersion");
  if (!expected) return knowledgeRefusal(400, "invalid_request");

  if (method == "prepare") {
    const auto requestKey = text(body, "requestKey");
    if (!requestKey || !isIdeWorkspaceIdText(*requestKey)) return knowledgeRefusal(400, "invalid_request");
    // The same preparation again after its reply was lost: what it made.
    if (row.draft && row.draftRequestKey == requestKey && row.version == *expected + 1) {
      return jsonResponse(200, stateJson(row));
    }
    if (*expected != row.version) return knowledgeRefusal(409, "knowledge_conflict");
    const auto name = text(body, "projectName");
    const auto documents = body.find("documents");
    if (!name || name->size() > kMaxKnowledgeNameBytes || documents == body.end() || !documents->is_array() ||
        documents->empty() || documents->size() > kMaxKnowledgeDocuments) {
      return knowledgeRefusal(400, "knowledge_invalid_document");
    }
    if (isBlankKnowledgeText(*name)) return knowledgeRefusal(400, "knowledge_empty_document");
    Json draftDocuments = Json::array();
    std::set<std::string> ids;
    int redactions = 0;
    for (const auto& document : *documents) {
      if (!document.is_object()) return knowledgeRefusal(400, "knowledge_invalid_document");
      const auto id = text(document, "id");
      auto title = text(document, "title");
      auto content = text(document, "content");
      if (!id || !isKnowledgeDocumentId(*id) || !ids.insert(*id).second || !title || !content ||
          title->size() > kMaxKnowledgeTitleBytes || content->size() > kMaxKnowledgeContentBytes ||
          title->find('\0') != std::string::npos || content->find('\0') != std::string::npos) {
        return knowledgeRefusal(400, "knowledge_invalid_document");
      }
      if (isBlankKnowledgeText(*title) || isBlankKnowledgeText(*content)) {
        return knowledgeRefusal(400, "knowledge_empty_document");
      }
      redactions += maskCredentials(*title) + maskCredentials(*content);
      draftDocuments.push_back(Json{{"id", *id}, {"title", *title}, {"content", *content}});
    }
    row.draft = Json{{"projectName", *name}, {"documents", std::move(draftDocuments)}, {"redactions", redactions}};
    row.draftKey = newIdeWorkspaceId();
    row.draftRequestKey = *requestKey;
    row.draftExpiresAt = seconds() + std::chrono::duration_cast<std::chrono::seconds>(kDraftLifetime).count();
  } else if (method == "publish") {
    const auto draftKey = text(body, "draftKey");
    if (!draftKey || !isIdeWorkspaceIdText(*draftKey)) return knowledgeRefusal(400, "invalid_request");
    if (*expected != row.version) return knowledgeRefusal(409, "knowledge_conflict");
    if (!row.draft || row.draftKey != draftKey) return knowledgeRefusal(409, "knowledge_draft_expired");
    Json published = *row.draft;
    for (auto& document : published["documents"]) document.erase("id");
    row.published = std::move(published);
    if (!row.publicId) row.publicId = newIdeWorkspaceId();
    row.draft.reset();
    row.draftKey.reset();
    row.draftRequestKey.reset();
    row.draftExpiresAt = 0;
  } else {
    if (*expected != row.version) return knowledgeRefusal(409, "knowledge_conflict");
    // A later publication gets a new address: one handed out before stays dead.
    row.published.reset();
    row.publicId.reset();
  }
  row.version += 1;
  row.updatedAt = seconds();
  save(row);
  return jsonResponse(200, stateJson(row));
}

}  // namespace tarvik::devcloud
