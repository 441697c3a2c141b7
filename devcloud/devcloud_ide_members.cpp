#include "devcloud/devcloud_ide_members.hpp"

#include "devcloud/devcloud_ide_workspaces.hpp"
#include "devcloud/devcloud_replies.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <regex>
#include <set>
#include <vector>

namespace tarvik::devcloud {

using platform::HttpServerResponse;

namespace {

constexpr std::int64_t kInvitationLifetimeSeconds = 7 * 24 * 3600;
constexpr std::size_t kMaxInviteAddresses = 20;
constexpr std::size_t kMaxInviteAddressUnits = 254;
constexpr std::size_t kMaxOpenInvitations = 200;
constexpr std::int64_t kMaxWorkspaceMembers = 1000;
constexpr std::size_t kMaxInviteRequestKey = 200;

std::string lowerInviteAscii(std::string text) {
  for (auto& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string trimInviteAddress(const std::string& text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

/// UTF-16 code units of UTF-8 text: one per sequence, two for the four-byte ones.
std::size_t inviteUtf16Length(const std::string& text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xc0) != 0x80) units += byte >= 0xf0 ? 2 : 1;
  }
  return units;
}

bool isInviteAddress(const std::string& address) {
  static const std::regex pattern(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)");
  if (address.empty() || inviteUtf16Length(address) > kMaxInviteAddressUnits) return false;
  const bool control = std::any_of(address.begin(), address.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
  return !control && std::regex_match(address, pattern);
}

bool isMemberUserId(const std::string& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

/// A JSON integer of 0 or more within 64 bits.
std::optional<std::int64_t> versionIn(const Json& body, const char* key) {
  const auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  const auto value = it->get<std::int64_t>();
  if (value < 0) return std::nullopt;
  return value;
}

/// "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string isoTimeMillis(std::chrono::system_clock::time_point time) {
  const auto millis = std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
  const auto seconds = millis / 1000 - (millis % 1000 < 0 ? 1 : 0);
  const auto rest = millis - seconds * 1000;
  auto text = isoTime(seconds);
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%03lldZ", static_cast<long long>(rest));
  text.pop_back();
  return text + fraction;
}

Json permissionsOf(const std::string& role) {
  const bool admin = role == "admin";
  return Json{{"builder", true}, {"code", admin}, {"agent", admin}, {"deploy", admin}, {"members", admin}};
}

const char* roleLabelOf(const std::string& role) { return role == "admin" ? "Admin" : "고객"; }

// The columns every invitation query selects, in the order `invitationJson` reads them.
constexpr const char* kInvitationColumns =
    "i.id, i.workspace_id, i.email, i.role, i.created_at, i.expires_at, i.version, i.delivery_state, i.sent_at, w.name";

}  // namespace

DevCloudIdeMembers::DevCloudIdeMembers(SqliteDatabase& database, WallClock now, Mailer mailer)
    : database_(database), now_(std::move(now)), mailer_(std::move(mailer)) {
  database_.execute(R"sql(
    CREATE TABLE IF NOT EXISTS ide_invitations (
      id TEXT PRIMARY KEY,
      workspace_id TEXT NOT NULL REFERENCES ide_workspaces(id) ON DELETE CASCADE,
      email TEXT NOT NULL,
      role TEXT NOT NULL,
      created_at INTEGER NOT NULL,
      expires_at INTEGER NOT NULL,
      version INTEGER NOT NULL DEFAULT 0,
      delivery_state TEXT NOT NULL DEFAULT 'pending',
      sent_at INTEGER,
      state TEXT NOT NULL DEFAULT 'open',
      invited_by TEXT NOT NULL
    );
    CREATE UNIQUE INDEX IF NOT EXISTS ide_open_invitations ON ide_invitations (workspace_id, email)
      WHERE state = 'open';
    CREATE TABLE IF NOT EXISTS ide_invite_requests (
      account_id TEXT NOT NULL,
      request_key TEXT NOT NULL,
      fingerprint TEXT NOT NULL,
      PRIMARY KEY (account_id, request_key)
    );
    CREATE TABLE IF NOT EXISTS ide_member_blocks (
      workspace_id TEXT NOT NULL,
      account_id TEXT NOT NULL,
      PRIMARY KEY (workspace_id, account_id)
    );
  )sql");
}

std::int64_t DevCloudIdeMembers::seconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(now_().time_since_epoch()).count();
}

void DevCloudIdeMembers::setBlocked(const std::string& workspaceId, const std::string& accountId, bool blocked) {
  if (blocked) {
    database_.prepare("INSERT OR IGNORE INTO ide_member_blocks (workspace_id, account_id) VALUES (?1, ?2)")
        .bind(1, workspaceId)
        .bind(2, accountId)
        .run();
  } else {
    database_.prepare("DELETE FROM ide_member_blocks WHERE workspace_id = ?1 AND account_id = ?2")
        .bind(1, workspaceId)
        .bind(2, accountId)
        .run();
  }
}

Json DevCloudIdeMembers::invitationJson(const SqliteStatement& row) const {
  return Json{{"id", row.text(0)},
              {"workspaceId", row.text(1)},
              {"email", row.text(2)},
              {"role", row.text(3)},
              {"createdAt", isoTime(row.integer(4))},
              {"expiresAt", isoTime(row.integer(5))},
              {"version", row.integer(6)},
              {"deliveryState", row.text(7)},
              {"sentAt", row.isNull(8) ? Json(nullptr) : Json(isoTime(row.integer(8)))},
              {"workspaceName", row.text(9)}};
}

Json DevCloudIdeMembers::snapshot(const Account& viewer, const std::string& workspaceId) {
  auto workspace = database_.prepare("SELECT name FROM ide_workspaces WHERE id = ?1");
  workspace.bind(1, workspaceId);
  const auto name = workspace.step() ? workspace.text(0) : std::string();

  Json members = Json::array();
  auto rows = database_.prepare(
      "SELECT m.account_id, m.role, m.enabled, b.account_id IS NOT NULL, m.version, a.display_name, a.email, "
      "a.business_name FROM ide_memberships m JOIN accounts a ON a.id = m.account_id "
      "LEFT JOIN ide_member_blocks b ON b.workspace_id = m.workspace_id AND b.account_id = m.account_id "
      "WHERE m.workspace_id = ?1 ORDER BY m.joined_at, m.rowid LIMIT ?2");
  rows.bind(1, workspaceId).bind(2, kMaxWorkspaceMembers);
  while (rows.step()) {
    const auto role = rows.text(1);
    members.push_back(Json{{"userId", rows.text(0)},
                           {"role", role},
                           {"enabled", rows.integer(2) != 0},
                           {"blocked", rows.integer(3) != 0},
                           {"version", rows.integer(4)},
                           {"name", rows.text(5)},
                           {"email", rows.text(6)},
                           {"businessName", rows.text(7)},
                           {"lastSeenAt", nullptr},
                           {"permissions", permissionsOf(role)},
                           {"projects", Json::array()}});
  }

  Json invitations = Json::array();
  auto open = database_.prepare(std::string("SELECT ") + kInvitationColumns +
                                " FROM ide_invitations i JOIN ide_workspaces w ON w.id = i.workspace_id "
                                "WHERE i.workspace_id = ?1 AND i.state = 'open' ORDER BY i.created_at, i.rowid LIMIT ?2");
  open.bind(1, workspaceId).bind(2, static_cast<std::int64_t>(kMaxOpenInvitations));
  while (open.step()) invitations.push_back(invitationJson(open));

  return Json{{"schema", 1},
              {"workspaceId", workspaceId},
              {"workspaceName", name},
              {"userId", viewer.id},
              {"observedAt", isoTimeMillis(now())},
              {"members", std::move(members)},
              {"invitations", std::move(invitations)}};
}

std::optional<HttpServerResponse> DevCloudIdeMembers::refuseUnlessAdmin(const Account& account, const Json& body,
                                                                       std::string& workspaceId) {
  const auto key = text(body, "workspaceKey");
  if (!key || !isIdeWorkspaceIdText(*key)) return workspaceError(400, "invalid_request");
  auto admin = database_.prepare(
      "SELECT 1 FROM ide_memberships m WHERE m.workspace_id = ?1 AND m.account_id = ?2 AND m.role = 'admin' "
      "AND m.enabled = 1 AND NOT EXISTS (SELECT 1 FROM ide_member_blocks b "
      "WHERE b.workspace_id = m.workspace_id AND b.account_id = m.account_id)");
  admin.bind(1, *key).bind(2, account.id);
  if (!admin.step()) return workspaceError(403, "workspace_forbidden");
  workspaceId = *key;
  return std::nullopt;
}

void DevCloudIdeMembers::deliver(const std::string& invitationId) {
  if (!mailer_) return;
  auto row = database_.prepare(
      "SELECT i.email, i.role, i.expires_at, w.name FROM ide_invitations i "
      "JOIN ide_workspaces w ON w.id = i.workspace_id WHERE i.id = ?1");
  row.bind(1, invitationId);
  if (!row.step()) return;
  const auto until = isoTime(row.integer(2)).substr(0, 10);
  const auto body = "'" + row.text(3) + "' 작업 공간에 " + roleLabelOf(row.text(1)) +
                    " 역할로 초대받았어요.\n\nTarvik을 열고 받은 초대에서 수락해 주세요. 초대는 " + until +
                    "(UTC)까지 쓸 수 있어요.\n";
  std::string state = "sent";
  try {
    mailer_(row.text(0), "Tarvik 작업 공간 초대", body);
  } catch (const std::exception&) {
    state = "failed";
  }
  database_
      .prepare("UPDATE ide_invitations SET delivery_state = ?1, sent_at = CASE WHEN ?1 = 'sent' THEN ?2 END "
               "WHERE id = ?3")
      .bind(1, state)
      .bind(2, seconds())
      .bind(3, invitationId)
      .run();
}

HttpServerResponse DevCloudIdeMembers::invite(const Account& account, const std::string& workspaceId, const Json& body) {
  const auto role = text(body, "role");
  if (!role || (*role != "admin" && *role != "customer")) return workspaceError(400, "invalid_role");
  const auto emails = body.find("emails");
  if (emails == body.end() || !emails->is_array() || emails->empty() || emails->size() > kMaxInviteAddresses) {
    return workspaceError(400, "invalid_email");
  }
  std::vector<std::string> addresses;
  for (const auto& entry : *emails) {
    if (!entry.is_string()) return workspaceError(400, "invalid_email");
    auto address = lowerInviteAscii(trimInviteAddress(entry.get<std::string>()));
    if (!isInviteAddress(address)) return workspaceError(400, "invalid_email");
    if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) addresses.push_back(address);
  }
  const auto requestKey = text(body, "requestKey").value_or("");
  if (requestKey.empty() || requestKey.size() > kMaxInviteRequestKey) return workspaceError(400, "invalid_request");

  std::string fingerprint = workspaceId + "|" + *role + "|";
  for (std::size_t i = 0; i < addresses.size(); ++i) fingerprint += (i ? "," : "") + addresses[i];
  auto earlier =
      database_.prepare("SELECT fingerprint FROM ide_invite_requests WHERE account_id = ?1 AND request_key = ?2");
  earlier.bind(1, account.id).bind(2, requestKey);
  if (earlier.step()) {
    // A repeat (its reply was lost): answer with how things stand now, inviting nobody again.
    if (earlier.text(0) != fingerprint) return workspaceError(409, "request_key_reused");
    return jsonResponse(200, snapshot(account, workspaceId));
  }

  for (const auto& address : addresses) {
    auto member = database_.prepare(
        "SELECT 1 FROM ide_memberships m JOIN accounts a ON a.id = m.account_id "
        "WHERE m.workspace_id = ?1 AND a.email = ?2");
    member.bind(1, workspaceId).bind(2, address);
    if (member.step()) return workspaceError(409, "already_member");
  }
  std::set<std::string> open;
  auto openRows = database_.prepare("SELECT email FROM ide_invitations WHERE workspace_id = ?1 AND state = 'open'");
  openRows.bind(1, workspaceId);
  while (openRows.step()) open.insert(openRows.text(0));
  const auto added = std::count_if(addresses.begin(), addresses.end(), [&](const auto& a) { return !open.contains(a); });
  if (open.size() + static_cast<std::size_t>(added) > kMaxOpenInvitations) {
    return workspaceError(409, "invitation_limit");
  }

  // An address with an open invitation gets that invitation renewed, with the new role.
  std::vector<std::string> ids;
  const auto at = seconds();
  SqliteTransaction transaction(database_);
  for (const auto& address : addresses) {
    auto existing =
        database_.prepare("SELECT id FROM ide_invitations WHERE workspace_id = ?1 AND email = ?2 AND state = 'open'");
    existing.bind(1, workspaceId).bind(2, address);
    if (existing.step()) {
      ids.push_back(existing.text(0));
      database_
          .prepare("UPDATE ide_invitations SET role = ?1, created_at = ?2, expires_at = ?3, version = version + 1, "
                   "delivery_state = 'pending', sent_at = NULL, invited_by = ?4 WHERE id = ?5")
          .bind(1, *role)
          .bind(2, at)
          .bind(3, at + kInvitationLifetimeSeconds)
          .bind(4, account.id)
          .bind(5, ids.back())
          .run();
      continue;
    }
    ids.push_back(newIdeWorkspaceId());
    database_
        .prepare("INSERT INTO ide_invitations (id, workspace_id, email, role, created_at, expires_at, invited_by) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .bind(1, ids.back())
        .bind(2, workspaceId)
        .bind(3, address)
        .bind(4, *role)
        .bind(5, at)
        .bind(6, at + kInvitationLifetimeSeconds)
        .bind(7, account.id)
        .run();
  }
  database_.prepare("INSERT INTO ide_invite_requests (account_id, request_key, fingerprint) VALUES (?1, ?2, ?3)")
      .bind(1, account.id)
      .bind(2, requestKey)
      .bind(3, fingerprint)
      .run();
  transaction.commit();

  for (const auto& id : ids) deliver(id);
  return jsonResponse(200, snapshot(account, workspaceId));
}

HttpServerResponse DevCloudIdeMembers::changeInvitation(const std::string& method, const Account& account,
                                                        const std::string& workspaceId, const Json& body) {
  const auto key = text(body, "invitationKey");
  const auto expected = versionIn(body, "expectedVersion");
  if (!key || !isIdeWorkspaceIdText(*key) || !expected) return workspaceError(400, "invalid_request");
  auto row = database_.prepare(
      "SELECT version FROM ide_invitations WHERE id = ?1 AND workspace_id = ?2 AND state = 'open'");
  row.bind(1, *key).bind(2, workspaceId);
  if (!row.step()) return workspaceError(404, "invitation_not_found");
  if (row.integer(0) != *expected) return workspaceError(409, "version_conflict");

  if (method == "resend") {
    database_
        .prepare("UPDATE ide_invitations SET version = version + 1, expires_at = ?1, delivery_state = 'pending', "
                 "sent_at = NULL WHERE id = ?2")
        .bind(1, seconds() + kInvitationLifetimeSeconds)
        .bind(2, *key)
        .run();
    deliver(*key);
    return jsonResponse(200, snapshot(account, workspaceId));
  }
  database_.prepare("UPDATE ide_invitations SET state = 'cancelled', version = version + 1 WHERE id = ?1")
      .bind(1, *key)
      .run();
  return jsonResponse(200, Json{{"userId", account.id}, {"workspaceId", workspaceId}});
}

HttpServerResponse DevCloudIdeMembers::setMember(const Account& account, const std::string& workspaceId,
                                                 const Json& body) {
  const auto userId = text(body, "userId");
  const auto expected = versionIn(body, "expectedVersion");
  const auto enabledIt = body.find("enabled");
  if (!userId || !isMemberUserId(*userId) || !expected || enabledIt == body.end() || !enabledIt->is_boolean()) {
    return workspaceError(400, "invalid_request");
  }
  const auto role = text(body, "role");
  if (!role || (*role != "admin" && *role != "customer")) return workspaceError(400, "invalid_role");
  const bool enabled = enabledIt->get<bool>();

  auto row = database_.prepare(
      "SELECT m.role, m.enabled, m.version, EXISTS (SELECT 1 FROM ide_member_blocks b "
      "WHERE b.workspace_id = m.workspace_id AND b.account_id = m.account_id) "
      "FROM ide_memberships m WHERE m.workspace_id = ?1 AND m.account_id = ?2");
  row.bind(1, workspaceId).bind(2, *userId);
  if (!row.step()) return workspaceError(404, "member_not_found");
  if (row.integer(3) != 0) return workspaceError(409, "member_blocked");
  if (row.integer(2) != *expected) return workspaceError(409, "version_conflict");
  const auto currentRole = row.text(0);
  const bool currentEnabled = row.integer(1) != 0;
  if (currentRole == *role && currentEnabled == enabled) {
    return jsonResponse(200, Json{{"userId", account.id}, {"workspaceId", workspaceId}});
  }

  if (currentRole == "admin" && currentEnabled && !(*role == "admin" && enabled)) {
    auto admins = database_.prepare(
        "SELECT COUNT(*) FROM ide_memberships m WHERE m.workspace_id = ?1 AND m.role = 'admin' AND m.enabled = 1 "
        "AND NOT EXISTS (SELECT 1 FROM ide_member_blocks b WHERE b.workspace_id = m.workspace_id "
        "AND b.account_id = m.account_id)");
    admins.bind(1, workspaceId);
    if (admins.step() && admins.integer(0) <= 1) return workspaceError(409, "last_admin");
  }
  database_
      .prepare("UPDATE ide_memberships SET role = ?1, enabled = ?2, version = version + 1 "
               "WHERE workspace_id = ?3 AND account_id = ?4")
      .bind(1, *role)
      .bind(2, std::int64_t{enabled ? 1 : 0})
      .bind(3, workspaceId)
      .bind(4, *userId)
      .run();
  return jsonResponse(200, Json{{"userId", account.id}, {"workspaceId", workspaceId}});
}

HttpServerResponse DevCloudIdeMembers::invitationsFor(const Account& account) {
  Json invitations = Json::array();
  auto rows = database_.prepare(
      std::string("SELECT ") + kInvitationColumns +
      " FROM ide_invitations i JOIN ide_workspaces w ON w.id = i.workspace_id "
      "WHERE i.email = ?1 AND i.state = 'open' AND i.expires_at > ?2 AND NOT EXISTS (SELECT 1 FROM ide_memberships m "
      "WHERE m.workspace_id = i.workspace_id AND m.account_id = ?3) ORDER BY i.created_at, i.rowid LIMIT ?4");
  rows.bind(1, lowerInviteAscii(account.email))
      .bind(2, seconds())
      .bind(3, account.id)
      .bind(4, static_cast<std::int64_t>(kMaxOpenInvitations));
  while (rows.step()) invitations.push_back(invitationJson(rows));
  return jsonResponse(200, Json{{"schema", 1},
                                {"userId", account.id},
                                {"observedAt", isoTimeMillis(now())},
                                {"invitations", std::move(invitations)}});
}

HttpServerResponse DevCloudIdeMembers::accept(const Account& account, const Json& body) {
  const auto key = text(body, "invitationKey");
  if (!key || !isIdeWorkspaceIdText(*key)) return workspaceError(400, "invalid_request");
  // Only the invited address sees that an invitation exists.
  auto row = database_.prepare(
      "SELECT workspace_id, role, state, expires_at FROM ide_invitations WHERE id = ?1 AND email = ?2");
  row.bind(1, *key).bind(2, lowerInviteAscii(account.email));
  if (!row.step()) return workspaceError(404, "invitation_not_found");
  const auto workspaceId = row.text(0);
  const auto role = row.text(1);
  const auto state = row.text(2);
  const Json reply{{"userId", account.id}, {"workspaceId", workspaceId}};

  auto membership = database_.prepare(
      "SELECT 1 FROM ide_memberships WHERE workspace_id = ?1 AND account_id = ?2 AND enabled = 1");
  membership.bind(1, workspaceId).bind(2, account.id);
  const bool member = membership.step();
  // A repeated accept whose first reply was lost.
  if (state == "accepted" && member) return jsonResponse(200, reply);
  if (state != "open") return workspaceError(404, "invitation_not_found");
  if (row.integer(3) <= seconds()) return workspaceError(409, "invitation_expired");
  if (!member) {
    auto count = database_.prepare("SELECT COUNT(*) FROM ide_memberships WHERE workspace_id = ?1");
    count.bind(1, workspaceId);
    if (count.step() && count.integer(0) >= kMaxWorkspaceMembers) return workspaceError(409, "member_limit");
  }

  SqliteTransaction transaction(database_);
  database_
      .prepare("INSERT INTO ide_memberships (workspace_id, account_id, role, enabled, joined_at) "
               "VALUES (?1, ?2, ?3, 1, ?4) ON CONFLICT (workspace_id, account_id) DO UPDATE SET "
               "role = excluded.role, enabled = 1, version = version + 1")
      .bind(1, workspaceId)
      .bind(2, account.id)
      .bind(3, role)
      .bind(4, seconds())
      .run();
  database_.prepare("UPDATE ide_invitations SET state = 'accepted', version = version + 1 WHERE id = ?1")
      .bind(1, *key)
      .run();
  transaction.commit();
  return jsonResponse(200, reply);
}

std::optional<HttpServerResponse> DevCloudIdeMembers::handle(const std::string& method, const Account& account,
                                                            const Json& body) {
  if (method == "invitationsForMe") return invitationsFor(account);
  if (method == "acceptInvitation") return accept(account, body);
  if (method != "members" && method != "invite" && method != "resend" && method != "cancelInvitation" &&
      method != "setMember") {
    return std::nullopt;
  }
  std::string workspaceId;
  if (auto refused = refuseUnlessAdmin(account, body, workspaceId)) return std::move(*refused);
  if (method == "members") return jsonResponse(200, snapshot(account, workspaceId));
  if (method == "invite") return invite(account, workspaceId, body);
  if (method == "setMember") return setMember(account, workspaceId, body);
  return changeInvitation(method, account, workspaceId, body);
}

}  // namespace tarvik::devcloud
