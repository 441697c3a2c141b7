#include "devcloud/devcloud_store.hpp"

#include "platform/crypto/sha256.hpp"

#include <sodium.h>

#include <stdexcept>

namespace tarvik::devcloud {

std::string tokenDigest(const std::string& token) { return platform::toHex(platform::sha256(token)); }

std::string randomToken() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  char encoded[64];
  sodium_bin2base64(encoded, sizeof encoded, raw, sizeof raw, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  sodium_memzero(raw, sizeof raw);
  return encoded;
}

std::string randomUuid() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  unsigned char raw[16];
  randombytes_buf(raw, sizeof raw);
  raw[6] = static_cast<unsigned char>((raw[6] & 0x0f) | 0x40);
  raw[8] = static_cast<unsigned char>((raw[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < sizeof raw; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[raw[i] >> 4];
    out += kHex[raw[i] & 0x0f];
  }
  return out;
}

DevCloudStore::DevCloudStore(const std::string& path, WallClock now, std::chrono::seconds accessLifetime,
                             std::chrono::seconds refreshLifetime)
    : database_(path), now_(std::move(now)), accessLifetime_(accessLifetime), refreshLifetime_(refreshLifetime) {
  database_.execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
  database_.execute(R"sql(
    CREATE TABLE IF NOT EXISTS accounts (
      id TEXT PRIMARY KEY,
      email TEXT NOT NULL UNIQUE COLLATE NOCASE,
      display_name TEXT NOT NULL,
      business_name TEXT NOT NULL,
      plan TEXT NOT NULL CHECK (plan IN ('admin', 'free', 'pro')),
      ai_edits_used INTEGER NOT NULL DEFAULT 0,
      onboarded INTEGER NOT NULL DEFAULT 0,
      notifications_enabled INTEGER NOT NULL DEFAULT 1,
      created_at INTEGER NOT NULL);
    CREATE TABLE IF NOT EXISTS sessions (
      id INTEGER PRIMARY KEY,
      account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
      access_digest TEXT NOT NULL UNIQUE,
      access_expires_at INTEGER NOT NULL,
      refresh_digest TEXT NOT NULL UNIQUE,
      refresh_expires_at INTEGER NOT NULL,
      created_at INTEGER NOT NULL);
    CREATE TABLE IF NOT EXISTS login_flows (
      id TEXT PRIMARY KEY,
      kind TEXT NOT NULL,
      provider TEXT NOT NULL,
      state TEXT NOT NULL,
      email TEXT,
      return_to TEXT NOT NULL,
      code_challenge TEXT NOT NULL,
      redirect_uri TEXT,
      code_digest TEXT UNIQUE,
      account_id TEXT,
      approved INTEGER NOT NULL DEFAULT 0,
      used INTEGER NOT NULL DEFAULT 0,
      expires_at INTEGER NOT NULL);
    CREATE INDEX IF NOT EXISTS login_flows_state ON login_flows(state);
    CREATE TABLE IF NOT EXISTS analytics_sessions (
      token_digest TEXT PRIMARY KEY,
      visitor_id TEXT NOT NULL,
      platform TEXT NOT NULL,
      app_version TEXT NOT NULL,
      account_id TEXT,
      opened_at INTEGER NOT NULL,
      last_seen_at INTEGER NOT NULL,
      closed_at INTEGER);
    CREATE TABLE IF NOT EXISTS analytics_events (
      event_id TEXT PRIMARY KEY,
      session_digest TEXT NOT NULL,
      name TEXT NOT NULL,
      account_id TEXT,
      at INTEGER NOT NULL);
  )sql");
}

std::int64_t DevCloudStore::now() const {
  return std::chrono::duration_cast<std::chrono::seconds>(now_().time_since_epoch()).count();
}

namespace {
constexpr const char* kAccountColumns =
    "id, email, display_name, business_name, plan, ai_edits_used, onboarded, notifications_enabled, created_at";

Account readAccount(SqliteStatement& row) {
  return Account{row.text(0),           row.text(1),           row.text(2),        row.text(3),
                 row.text(4),           row.integer(5),        row.integer(6) != 0, row.integer(7) != 0,
                 row.integer(8)};
}

std::string displayNameFor(const std::string& email) {
  const auto at = email.find('@');
  return at == std::string::npos ? email : email.substr(0, at);
}
}  // namespace

std::optional<Account> DevCloudStore::accountWhere(const char* column, const std::string& value) {
  // `column` is one of two fixed names chosen in this file, never outside input.
  auto query = database_.prepare(std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE " + column + " = ?1");
  query.bind(1, value);
  if (!query.step()) return std::nullopt;
  return readAccount(query);
}

std::optional<Account> DevCloudStore::account(const std::string& id) { return accountWhere("id", id); }

Account DevCloudStore::findOrCreateAccount(const std::string& email) {
  if (auto existing = accountWhere("email", email)) return *existing;
  const auto id = randomUuid();
  database_
      .prepare("INSERT INTO accounts (id, email, display_name, business_name, plan, created_at) "
               "VALUES (?1, ?2, ?3, '', 'free', ?4)")
      .bind(1, id)
      .bind(2, email)
      .bind(3, displayNameFor(email))
      .bind(4, now())
      .run();
  return *account(id);
}

Account DevCloudStore::ensureAdmin(const std::string& email) {
  auto created = findOrCreateAccount(email);
  database_.prepare("UPDATE accounts SET plan = 'admin', onboarded = 1 WHERE id = ?1").bind(1, created.id).run();
  return *account(created.id);
}

void DevCloudStore::deleteAccount(const std::string& id) {
  database_.prepare("DELETE FROM sessions WHERE account_id = ?1").bind(1, id).run();
  database_.prepare("DELETE FROM accounts WHERE id = ?1").bind(1, id).run();
}

IssuedTokens DevCloudStore::issueSession(const std::string& accountId) {
  IssuedTokens tokens{accountId, randomToken(), randomToken(), now() + accessLifetime_.count(),
                      now() + refreshLifetime_.count()};
  database_
      .prepare("INSERT INTO sessions (account_id, access_digest, access_expires_at, refresh_digest, "
               "refresh_expires_at, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
      .bind(1, accountId)
      .bind(2, tokenDigest(tokens.accessToken))
      .bind(3, tokens.accessExpiresAt)
      .bind(4, tokenDigest(tokens.refreshToken))
      .bind(5, tokens.refreshExpiresAt)
      .bind(6, now())
      .run();
  return tokens;
}

std::variant<IssuedTokens, RefreshRefused> DevCloudStore::refresh(const std::string& refreshToken) {
  auto query = database_.prepare("SELECT id, account_id, refresh_expires_at FROM sessions WHERE refresh_digest = ?1");
  query.bind(1, tokenDigest(refreshToken));
  if (!query.step()) return RefreshRefused{"serverpod_auth_core.RefreshTokenNotFoundException"};
  const auto sessionId = query.integer(0);
  const auto accountId = query.text(1);
  const auto expiresAt = query.integer(2);
  if (expiresAt <= now()) {
    database_.prepare("DELETE FROM sessions WHERE id = ?1").bind(1, sessionId).run();
    return RefreshRefused{"serverpod_auth_core.RefreshTokenExpiredException"};
  }
  if (!account(accountId)) return RefreshRefused{"serverpod_auth_core.AuthUserNotFoundException"};
  // Rotation: both tokens are replaced; the old refresh token is gone.
  IssuedTokens tokens{accountId, randomToken(), randomToken(), now() + accessLifetime_.count(),
                      now() + refreshLifetime_.count()};
  database_
      .prepare("UPDATE sessions SET access_digest = ?1, access_expires_at = ?2, refresh_digest = ?3, "
               "refresh_expires_at = ?4 WHERE id = ?5")
      .bind(1, tokenDigest(tokens.accessToken))
      .bind(2, tokens.accessExpiresAt)
      .bind(3, tokenDigest(tokens.refreshToken))
      .bind(4, tokens.refreshExpiresAt)
      .bind(5, sessionId)
      .run();
  return tokens;
}

std::pair<AccessCheck, std::optional<std::string>> DevCloudStore::checkAccess(const std::string& accessToken) {
  auto query = database_.prepare("SELECT account_id, access_expires_at FROM sessions WHERE access_digest = ?1");
  query.bind(1, tokenDigest(accessToken));
  if (!query.step()) return {AccessCheck::unknown, std::nullopt};
  if (query.integer(1) <= now()) return {AccessCheck::expired, std::nullopt};
  return {AccessCheck::valid, query.text(0)};
}

void DevCloudStore::revokeSession(const std::string& accessToken) {
  database_.prepare("DELETE FROM sessions WHERE access_digest = ?1").bind(1, tokenDigest(accessToken)).run();
}

void DevCloudStore::revokeAllSessions(const std::string& accountId) {
  database_.prepare("DELETE FROM sessions WHERE account_id = ?1").bind(1, accountId).run();
}

void DevCloudStore::createFlow(const LoginFlow& flow) {
  database_
      .prepare("INSERT INTO login_flows (id, kind, provider, state, email, return_to, code_challenge, redirect_uri, "
               "expires_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
      .bind(1, flow.id)
      .bind(2, flow.kind)
      .bind(3, flow.provider)
      .bind(4, flow.state)
      .bind(5, flow.email)
      .bind(6, flow.returnTo)
      .bind(7, flow.codeChallenge)
      .bind(8, flow.redirectUri)
      .bind(9, flow.expiresAt)
      .run();
}

namespace {
constexpr const char* kFlowColumns =
    "id, kind, provider, state, email, return_to, code_challenge, redirect_uri, account_id, approved, used, "
    "expires_at";

std::optional<LoginFlow> readFlow(SqliteStatement& query) {
  if (!query.step()) return std::nullopt;
  LoginFlow flow;
  flow.id = query.text(0);
  flow.kind = query.text(1);
  flow.provider = query.text(2);
  flow.state = query.text(3);
  flow.email = query.optionalText(4);
  flow.returnTo = query.text(5);
  flow.codeChallenge = query.text(6);
  flow.redirectUri = query.optionalText(7);
  flow.accountId = query.optionalText(8);
  flow.approved = query.integer(9) != 0;
  flow.used = query.integer(10) != 0;
  flow.expiresAt = query.integer(11);
  return flow;
}
}  // namespace

std::optional<LoginFlow> DevCloudStore::flowById(const std::string& id) {
  auto query = database_.prepare(std::string("SELECT ") + kFlowColumns + " FROM login_flows WHERE id = ?1");
  query.bind(1, id);
  return readFlow(query);
}

std::optional<LoginFlow> DevCloudStore::flowByState(const std::string& state, const std::string& kind) {
  auto query = database_.prepare(std::string("SELECT ") + kFlowColumns +
                                 " FROM login_flows WHERE state = ?1 AND kind = ?2 ORDER BY rowid DESC LIMIT 1");
  query.bind(1, state).bind(2, kind);
  return readFlow(query);
}

std::optional<LoginFlow> DevCloudStore::flowByCode(const std::string& code, const std::string& kind) {
  auto query = database_.prepare(std::string("SELECT ") + kFlowColumns +
                                 " FROM login_flows WHERE code_digest = ?1 AND kind = ?2");
  query.bind(1, tokenDigest(code)).bind(2, kind);
  return readFlow(query);
}

void DevCloudStore::setFlowCode(const std::string& flowId, const std::string& code,
                                const std::optional<std::string>& accountId) {
  database_.prepare("UPDATE login_flows SET code_digest = ?1, account_id = ?2 WHERE id = ?3")
      .bind(1, tokenDigest(code))
      .bind(2, accountId)
      .bind(3, flowId)
      .run();
}

void DevCloudStore::approveFlow(const std::string& flowId) {
  database_.prepare("UPDATE login_flows SET approved = 1 WHERE id = ?1").bind(1, flowId).run();
}

bool DevCloudStore::consumeFlow(const std::string& flowId) {
  database_.prepare("UPDATE login_flows SET used = 1 WHERE id = ?1 AND used = 0").bind(1, flowId).run();
  return database_.changes() == 1;
}

std::string DevCloudStore::openAnalytics(const std::string& visitorId, const std::string& platform,
                                         const std::string& appVersion, const std::optional<std::string>& accountId) {
  auto token = randomToken();
  database_
      .prepare("INSERT INTO analytics_sessions (token_digest, visitor_id, platform, app_version, account_id, "
               "opened_at, last_seen_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)")
      .bind(1, tokenDigest(token))
      .bind(2, visitorId)
      .bind(3, platform)
      .bind(4, appVersion)
      .bind(5, accountId)
      .bind(6, now())
      .run();
  return token;
}

bool DevCloudStore::touchAnalytics(const std::string& token) {
  database_.prepare("UPDATE analytics_sessions SET last_seen_at = ?1 WHERE token_digest = ?2 AND closed_at IS NULL")
      .bind(1, now())
      .bind(2, tokenDigest(token))
      .run();
  return database_.changes() == 1;
}

bool DevCloudStore::trackAnalytics(const std::string& token, const std::string& eventId, const std::string& eventName,
                                   const std::optional<std::string>& accountId) {
  if (!touchAnalytics(token)) return false;
  database_
      .prepare("INSERT OR IGNORE INTO analytics_events (event_id, session_digest, name, account_id, at) "
               "VALUES (?1, ?2, ?3, ?4, ?5)")
      .bind(1, eventId)
      .bind(2, tokenDigest(token))
      .bind(3, eventName)
      .bind(4, accountId)
      .bind(5, now())
      .run();
  return true;
}

void DevCloudStore::closeAnalytics(const std::string& token) {
  database_.prepare("UPDATE analytics_sessions SET closed_at = ?1 WHERE token_digest = ?2 AND closed_at IS NULL")
      .bind(1, now())
      .bind(2, tokenDigest(token))
      .run();
}

std::vector<std::string> DevCloudStore::analyticsEventNames() {
  std::vector<std::string> names;
  auto query = database_.prepare("SELECT name FROM analytics_events ORDER BY rowid");
  while (query.step()) names.push_back(query.text(0));
  return names;
}

std::vector<std::string> DevCloudStore::analyticsPlatforms() {
  std::vector<std::string> platforms;
  auto query = database_.prepare("SELECT DISTINCT platform FROM analytics_sessions");
  while (query.step()) platforms.push_back(query.text(0));
  return platforms;
}

}  // namespace tarvik::devcloud
