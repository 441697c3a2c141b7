#include "devcloud/devcloud_ide_workspaces.hpp"

#include "devcloud/devcloud_replies.hpp"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace tarvik::devcloud {

using platform::HttpServerResponse;

namespace {

// What a default workspace was called before it took its owner's name; the name still
// serves an owner without one.
constexpr const char* kDefaultIdeWorkspaceName = "내 작업 공간";
constexpr std::size_t kMaxIdeWorkspaces = 100;
constexpr std::size_t kMaxIdeNameCodePoints = 80;
constexpr std::size_t kMaxIdeRequestKey = 200;

std::string trimIdeName(const std::string& name) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  auto begin = name.begin();
  auto end = name.end();
  while (begin != end && space(*begin)) ++begin;
  while (end != begin && space(*(end - 1))) --end;
  return std::string(begin, end);
}

// The first `count` code points of `text`.
std::string leadingCodePoints(const std::string& text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80 && seen++ == count) return text.substr(0, i);
  }
  return text;
}

bool isValidIdeName(const std::string& name) {
  std::size_t codePoints = 0;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
    if ((byte & 0xc0) != 0x80) ++codePoints;
  }
  return codePoints >= 1 && codePoints <= kMaxIdeNameCodePoints;
}

// Every member sees a workspace under one name: a default one is named after its owner,
// not "mine", which it is only to the owner.
std::string defaultIdeWorkspaceName(const Account& account) {
  std::string owner = trimIdeName(account.displayName);
  if (owner.empty()) owner = trimIdeName(account.email.substr(0, account.email.find('@')));
  std::string name = leadingCodePoints(owner, kMaxIdeNameCodePoints - 7) + "의 작업 공간";
  return owner.empty() || !isValidIdeName(name) ? std::string(kDefaultIdeWorkspaceName) : name;
}

}  // namespace

std::string newIdeWorkspaceId() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  unsigned char raw[24];
  randombytes_buf(raw, sizeof raw);
  char hex[2 * sizeof raw + 1];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  return hex;
}

bool isIdeWorkspaceIdText(const std::string& text) {
  return text.size() == 48 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

DevCloudIdeWorkspaces::DevCloudIdeWorkspaces(SqliteDatabase& database, WallClock now)
    : database_(database), now_(std::move(now)) {
  database_.execute(R"sql(
    CREATE TABLE IF NOT EXISTS ide_workspaces (
      id TEXT PRIMARY KEY,
      name TEXT NOT NULL,
      default_of TEXT UNIQUE,
      created_at INTEGER NOT NULL
    );
    CREATE TABLE IF NOT EXISTS ide_memberships (
      workspace_id TEXT NOT NULL REFERENCES ide_workspaces(id) ON DELETE CASCADE,
      account_id TEXT NOT NULL,
      role TEXT NOT NULL,
      enabled INTEGER NOT NULL DEFAULT 1,
      version INTEGER NOT NULL DEFAULT 0,
      joined_at INTEGER NOT NULL,
      PRIMARY KEY (workspace_id, account_id)
    );
    CREATE TABLE IF NOT EXISTS ide_selections (
      account_id TEXT PRIMARY KEY,
      workspace_id TEXT,
      revision INTEGER NOT NULL DEFAULT 0
    );
    CREATE TABLE IF NOT EXISTS ide_create_requests (
      account_id TEXT NOT NULL,
      request_key TEXT NOT NULL,
      workspace_id TEXT NOT NULL,
      PRIMARY KEY (account_id, request_key)
    );
  )sql");
}

std::int64_t DevCloudIdeWorkspaces::seconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(now_().time_since_epoch()).count();
}

std::string DevCloudIdeWorkspaces::seedWorkspace(const std::string& name, const std::string& ownerId) {
  const auto id = newIdeWorkspaceId();
  database_.prepare("INSERT INTO ide_workspaces (id, name, created_at) VALUES (?1, ?2, ?3)")
      .bind(1, id)
      .bind(2, name)
      .bind(3, seconds())
      .run();
  seedMembership(id, ownerId, "admin");
  return id;
}

bool DevCloudIdeWorkspaces::isMember(const std::string& workspaceId, const std::string& accountId) {
  auto query = database_.prepare(
      "SELECT 1 FROM ide_memberships WHERE workspace_id = ?1 AND account_id = ?2 AND enabled = 1");
  query.bind(1, workspaceId).bind(2, accountId);
  return query.step();
}

void DevCloudIdeWorkspaces::seedMembership(const std::string& workspaceId, const std::string& accountId,
                                           const std::string& role, bool enabled) {
  database_
      .prepare("INSERT INTO ide_memberships (workspace_id, account_id, role, enabled, joined_at) "
               "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (workspace_id, account_id) DO UPDATE SET "
               "role = excluded.role, enabled = excluded.enabled, version = version + 1")
      .bind(1, workspaceId)
      .bind(2, accountId)
      .bind(3, role)
      .bind(4, std::int64_t{enabled ? 1 : 0})
      .bind(5, seconds())
      .run();
}

void DevCloudIdeWorkspaces::removeMembership(const std::string& workspaceId, const std::string& accountId) {
  database_.prepare("DELETE FROM ide_memberships WHERE workspace_id = ?1 AND account_id = ?2")
      .bind(1, workspaceId)
      .bind(2, accountId)
      .run();
}

std::string DevCloudIdeWorkspaces::ensureDefault(const Account& account) {
  auto existing = database_.prepare("SELECT id FROM ide_workspaces WHERE default_of = ?1");
  existing.bind(1, account.id);
  const std::string name = defaultIdeWorkspaceName(account);
  // An account that is no administrator keeps its apps in its own workspace as the
  // customer it is everywhere else.
  const bool customer = account.plan != "admin";
  if (existing.step()) {
    const auto id = existing.text(0);
    // One made before default workspaces took their owner's name gets it now.
    database_.prepare("UPDATE ide_workspaces SET name = ?1 WHERE id = ?2 AND name = ?3")
        .bind(1, name)
        .bind(2, id)
        .bind(3, std::string(kDefaultIdeWorkspaceName))
        .run();
    // Default workspaces once made every owner their administrator.
    if (customer) {
      database_
          .prepare("UPDATE ide_memberships SET role = 'customer', version = version + 1 "
                   "WHERE workspace_id = ?1 AND account_id = ?2 AND role = 'admin'")
          .bind(1, id)
          .bind(2, account.id)
          .run();
    }
    return id;
  }
  const auto id = newIdeWorkspaceId();
  database_.prepare("INSERT INTO ide_workspaces (id, name, default_of, created_at) VALUES (?1, ?2, ?3, ?4)")
      .bind(1, id)
      .bind(2, name)
      .bind(3, account.id)
      .bind(4, seconds())
      .run();
  seedMembership(id, account.id, customer ? "customer" : "admin");
  return id;
}

std::string DevCloudIdeWorkspaces::defaultWorkspace(const Account& account) { return ensureDefault(account); }

std::string DevCloudIdeWorkspaces::currentWorkspace(const Account& account) {
  const auto defaultId = ensureDefault(account);
  auto selection = database_.prepare(
      "SELECT s.workspace_id FROM ide_selections s JOIN ide_memberships m "
      "ON m.workspace_id = s.workspace_id AND m.account_id = s.account_id AND m.enabled = 1 WHERE s.account_id = ?1");
  selection.bind(1, account.id);
  return selection.step() ? selection.text(0) : defaultId;
}

std::string DevCloudIdeWorkspaces::ensureAdminWorkspace(const Account& account) {
  const auto defaultId = ensureDefault(account);
  std::string adminId;
  auto admin = database_.prepare(
      "SELECT m.workspace_id FROM ide_memberships m JOIN ide_workspaces w ON w.id = m.workspace_id "
      "WHERE m.account_id = ?1 AND m.role = 'admin' AND m.enabled = 1 ORDER BY w.created_at, w.rowid LIMIT 1");
  admin.bind(1, account.id);
  if (admin.step()) {
    adminId = admin.text(0);
  } else {
    seedMembership(defaultId, account.id, "admin");
    adminId = defaultId;
  }
  database_
      .prepare("INSERT INTO ide_selections (account_id, workspace_id, revision) VALUES (?1, ?2, 0) "
               "ON CONFLICT (account_id) DO UPDATE SET workspace_id = excluded.workspace_id "
               "WHERE ide_selections.workspace_id IS NULL")
      .bind(1, account.id)
      .bind(2, adminId)
      .run();
  return adminId;
}

nlohmann::ordered_json DevCloudIdeWorkspaces::catalogueFor(const Account& account) {
  const auto defaultId = ensureDefault(account);
  Json workspaces = Json::array();
  std::vector<std::string> ids;
  // The apps live in the customer workspace's table, which a store without it lacks.
  auto tables = database_.prepare("SELECT 1 FROM pragma_table_info('projects') WHERE name = 'workspace_id'");
  const bool hasProjects = tables.step();
  // An app made before apps belonged to workspaces is in its owner's default one.
  const std::string apps = hasProjects ? "(SELECT COUNT(*) FROM projects p WHERE COALESCE(p.workspace_id, "
                                         "(SELECT d.id FROM ide_workspaces d WHERE d.default_of = p.account_id)) = w.id)"
                                       : "0";
  auto query = database_.prepare(
      "SELECT w.id, w.name, m.role, w.created_at, w.default_of IS NOT NULL AND w.default_of = m.account_id, "
      "(SELECT COUNT(*) FROM ide_memberships c WHERE c.workspace_id = w.id AND c.enabled = 1), " +
      apps +
      " FROM ide_memberships m JOIN ide_workspaces w ON w.id = m.workspace_id "
      "WHERE m.account_id = ?1 AND m.enabled = 1 ORDER BY w.created_at, w.rowid LIMIT ?2");
  query.bind(1, account.id).bind(2, static_cast<std::int64_t>(kMaxIdeWorkspaces));
  while (query.step()) {
    ids.push_back(query.text(0));
    workspaces.push_back(Json{{"id", query.text(0)},
                              {"name", query.text(1)},
                              {"role", query.text(2)},
                              {"memberCount", query.integer(5)},
                              {"appCount", query.integer(6)},
                              {"createdAt", isoTime(query.integer(3))},
                              {"isDefault", query.integer(4) != 0}});
  }

  std::optional<std::string> selected;
  std::int64_t revision = 0;
  auto selection = database_.prepare("SELECT workspace_id, revision FROM ide_selections WHERE account_id = ?1");
  selection.bind(1, account.id);
  if (selection.step()) {
    if (!selection.isNull(0)) selected = selection.text(0);
    revision = selection.integer(1);
  }
  // A selection the account lost falls back to its default workspace.
  if (!selected || std::find(ids.begin(), ids.end(), *selected) == ids.end()) {
    selected = std::find(ids.begin(), ids.end(), defaultId) != ids.end() ? std::optional(defaultId) : std::nullopt;
  }
  return Json{{"schema", 1},
              {"userId", account.id},
              {"revision", revision},
              {"selectedWorkspaceId", selected ? Json(*selected) : Json(nullptr)},
              {"workspaces", std::move(workspaces)}};
}

std::optional<HttpServerResponse> DevCloudIdeWorkspaces::handle(const std::string& method, const Account& account,
                                                                 const Json& body) {
  if (method == "listMine") return jsonResponse(200, catalogueFor(account));

  if (method == "switchWorkspace") {
    const auto key = text(body, "workspaceKey");
    const auto expected = body.find("expectedRevision");
    if (!key || !isIdeWorkspaceIdText(*key) || expected == body.end() || !expected->is_number_integer()) {
      return workspaceError(400, "invalid_request");
    }
    auto catalogue = catalogueFor(account);
    if (catalogue["revision"].get<std::int64_t>() != expected->get<std::int64_t>()) {
      return workspaceError(409, "revision_conflict");
    }
    const auto& list = catalogue["workspaces"];
    const bool member =
        std::any_of(list.begin(), list.end(), [&](const Json& w) { return w["id"].get<std::string>() == *key; });
    if (!member) return workspaceError(403, "workspace_forbidden");
    database_
        .prepare("INSERT INTO ide_selections (account_id, workspace_id, revision) VALUES (?1, ?2, 1) "
                 "ON CONFLICT (account_id) DO UPDATE SET workspace_id = excluded.workspace_id, revision = revision + 1")
        .bind(1, account.id)
        .bind(2, *key)
        .run();
    return jsonResponse(200, catalogueFor(account));
  }

  if (method == "create") {
    const auto name = trimIdeName(text(body, "name").value_or(""));
    const auto requestKey = text(body, "requestKey").value_or("");
    if (!isValidIdeName(name)) return workspaceError(400, "invalid_name");
    if (requestKey.empty() || requestKey.size() > kMaxIdeRequestKey) return workspaceError(400, "invalid_request");
    std::optional<std::string> created;
    auto earlier = database_.prepare(
        "SELECT workspace_id FROM ide_create_requests WHERE account_id = ?1 AND request_key = ?2");
    earlier.bind(1, account.id).bind(2, requestKey);
    if (earlier.step()) created = earlier.text(0);
    if (!created) {
      if (catalogueFor(account)["workspaces"].size() >= kMaxIdeWorkspaces) {
        return workspaceError(409, "workspace_limit");
      }
      created = seedWorkspace(name, account.id);
      database_
          .prepare("INSERT INTO ide_create_requests (account_id, request_key, workspace_id) VALUES (?1, ?2, ?3)")
          .bind(1, account.id)
          .bind(2, requestKey)
          .bind(3, *created)
          .run();
    }
    auto catalogue = catalogueFor(account);
    catalogue["createdWorkspaceId"] = *created;
    return jsonResponse(200, catalogue);
  }
  return std::nullopt;
}

}  // namespace tarvik::devcloud
