#pragma once

#include "devcloud/sqlite_database.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarvik::devcloud {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

struct Account {
  std::string id;
  std::string email;
  std::string displayName;
  std::string businessName;
  /// "admin", "free" or "pro".
  std::string plan;
  std::int64_t aiEditsUsed = 0;
  bool onboarded = false;
  bool notificationsEnabled = true;
  /// Seconds since the epoch when the account was opened.
  std::int64_t createdAt = 0;
};

/// A freshly issued session: the opaque tokens are only ever returned here; the database
/// keeps their SHA-256.
struct IssuedTokens {
  std::string accountId;
  std::string accessToken;
  std::string refreshToken;
  std::int64_t accessExpiresAt = 0;
  std::int64_t refreshExpiresAt = 0;
};

/// Why a refresh was refused, as the server's exception class name.
struct RefreshRefused {
  std::string className;
};

enum class AccessCheck { valid, expired, unknown };

struct LoginFlow {
  std::string id;
  std::string kind;  // "browser" or "email"
  std::string provider;
  std::string state;
  std::optional<std::string> email;
  std::string returnTo;
  std::string codeChallenge;
  std::optional<std::string> redirectUri;
  std::optional<std::string> accountId;
  bool approved = false;
  bool used = false;
  std::int64_t expiresAt = 0;
};

/// Accounts, sessions, sign-in flows and analytics of devcloud in SQLite.
class DevCloudStore {
 public:
  DevCloudStore(const std::string& path, WallClock now, std::chrono::seconds accessLifetime,
                std::chrono::seconds refreshLifetime);

  std::int64_t now() const;
  /// The database, for the other endpoint stores that keep their tables beside these.
  SqliteDatabase& database() { return database_; }

  /// Creates the account as an administrator, or makes an existing one an administrator.
  Account ensureAdmin(const std::string& email);
  Account findOrCreateAccount(const std::string& email);
  std::optional<Account> account(const std::string& id);
  void deleteAccount(const std::string& id);

  IssuedTokens issueSession(const std::string& accountId);
  std::variant<IssuedTokens, RefreshRefused> refresh(const std::string& refreshToken);
  /// The account of a bearer token.
  std::pair<AccessCheck, std::optional<std::string>> checkAccess(const std::string& accessToken);
  void revokeSession(const std::string& accessToken);
  /// Ends every session of an account (tests use it to make a refresh be refused).
  void revokeAllSessions(const std::string& accountId);

  void createFlow(const LoginFlow& flow);
  std::optional<LoginFlow> flowById(const std::string& id);
  std::optional<LoginFlow> flowByState(const std::string& state, const std::string& kind);
  std::optional<LoginFlow> flowByCode(const std::string& code, const std::string& kind);
  /// Sets the one-time code of a flow (browser flows get it when the user picks an
  /// account; e-mail flows at their start).
  void setFlowCode(const std::string& flowId, const std::string& code, const std::optional<std::string>& accountId);
  void approveFlow(const std::string& flowId);
  /// Marks the flow used; false when it already was.
  bool consumeFlow(const std::string& flowId);

  std::string openAnalytics(const std::string& visitorId, const std::string& platform, const std::string& appVersion,
                            const std::optional<std::string>& accountId);
  bool touchAnalytics(const std::string& token);
  bool trackAnalytics(const std::string& token, const std::string& eventId, const std::string& eventName,
                      const std::optional<std::string>& accountId);
  void closeAnalytics(const std::string& token);
  /// Event names in the order received, for tests.
  std::vector<std::string> analyticsEventNames();
  std::vector<std::string> analyticsPlatforms();

 private:
  std::optional<Account> accountWhere(const char* column, const std::string& value);
  SqliteDatabase database_;
  WallClock now_;
  std::chrono::seconds accessLifetime_;
  std::chrono::seconds refreshLifetime_;
};

/// Hex SHA-256 of a token: what the database keeps instead of the token.
std::string tokenDigest(const std::string& token);
/// 32 random bytes, base64url without padding.
std::string randomToken();
/// A random version-4 UUID in lower case: the form of account ids.
std::string randomUuid();

}  // namespace tarvik::devcloud
