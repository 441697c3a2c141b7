#include "app/shell/desktop_session_database.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/paths/xdg.hpp"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <regex>
#include <stdexcept>
#include <string_view>

namespace tarvik {
namespace {

class SessionSqlError : public std::runtime_error {
 public:
  SessionSqlError(sqlite3* database, std::string_view step)
      : std::runtime_error(std::string(step) + ": " + (database ? sqlite3_errmsg(database) : "out of memory")) {}
};

struct SessionStatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SessionStatement = std::unique_ptr<sqlite3_stmt, SessionStatementFinalizer>;

SessionStatement sessionPrepare(sqlite3* database, std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(database, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    throw SessionSqlError(database, "prepare");
  }
  return SessionStatement(statement);
}

void sessionBind(sqlite3* database, sqlite3_stmt* statement, int index, const std::string& text) {
  if (sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
    throw SessionSqlError(database, "bind");
  }
}

void sessionExecute(sqlite3* database, std::string_view sql) {
  auto statement = sessionPrepare(database, sql);
  int status;
  while ((status = sqlite3_step(statement.get())) == SQLITE_ROW) {
  }
  if (status != SQLITE_DONE) throw SessionSqlError(database, "step");
}

std::string sessionColumnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))) : std::string();
}

int sessionUserVersion(sqlite3* database) {
  auto statement = sessionPrepare(database, "PRAGMA user_version");
  if (sqlite3_step(statement.get()) != SQLITE_ROW) throw SessionSqlError(database, "user_version");
  return sqlite3_column_int(statement.get(), 0);
}

void requireSessionScope(const std::string& scope) {
  static const std::regex pattern("^[a-zA-Z0-9_-]+$");
  if (!std::regex_match(scope, pattern)) throw platform::ArgumentError("scope", "Invalid value", scope);
}

}  // namespace

std::filesystem::path DesktopSessionDatabase::fileOf(const std::filesystem::path& applicationSupport,
                                                     const std::string& scope) {
  requireSessionScope(scope);
  return applicationSupport / "local-workspaces" / scope / "sessions.sqlite";
}

awaitable<std::unique_ptr<DesktopSessionDatabase>> DesktopSessionDatabase::open(std::string scope) {
  return open(platform::applicationSupportDirectory(), std::move(scope));
}

awaitable<std::unique_ptr<DesktopSessionDatabase>> DesktopSessionDatabase::open(
    std::filesystem::path applicationSupport, std::string scope) {
  const auto file = fileOf(applicationSupport, scope);
  // Creating folders and waiting out another connection's lock must not stall the loop.
  auto openFile = [file] {
    std::filesystem::create_directories(file.parent_path());
    return std::make_unique<DesktopSessionDatabase>(file);
  };
  auto database = co_await platform::runOffLoop(std::move(openFile));
  co_return database;
}

DesktopSessionDatabase::DesktopSessionDatabase(const std::filesystem::path& file) {
  const int status = sqlite3_open_v2(file.c_str(), &database_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  try {
    if (status != SQLITE_OK) throw SessionSqlError(database_, "open " + file.string());
    sessionExecute(database_, "PRAGMA busy_timeout = 3000");
    sessionExecute(database_, "PRAGMA journal_mode = WAL");
    sessionExecute(database_, "PRAGMA synchronous = FULL");
    const int version = sessionUserVersion(database_);
    if (version > kSchemaVersion) throw platform::FormatError("Newer local database version");
    sessionExecute(database_,
                   "CREATE TABLE IF NOT EXISTS builder_sessions ("
                   "id TEXT PRIMARY KEY, project TEXT NOT NULL, snapshot TEXT NOT NULL)");
    sessionExecute(database_,
                   "CREATE TABLE IF NOT EXISTS active_sessions ("
                   "project TEXT PRIMARY KEY, session_id TEXT NOT NULL)");
    // A file already at this version is left untouched: setting it again would commit, and
    // flush, a write on every start.
    if (version < kSchemaVersion) sessionExecute(database_, "PRAGMA user_version = 1");
  } catch (...) {
    close();
    throw;
  }
}

DesktopSessionDatabase::~DesktopSessionDatabase() { close(); }

void DesktopSessionDatabase::close() {
  if (!database_) return;
  sqlite3_close_v2(database_);
  database_ = nullptr;
}

void DesktopSessionDatabase::requireOpen() const {
  if (!database_) throw platform::StateError("CLOSED", "the session database is closed");
}

void DesktopSessionDatabase::writeSession(const nlohmann::ordered_json& session) {
  requireOpen();
  if (!session.is_object()) throw platform::ArgumentError("session", "must be a JSON object");
  const auto id = session.find("id");
  const auto project = session.find("project");
  if (id == session.end() || !id->is_string()) throw platform::ArgumentError("session", "needs a string \"id\"");
  if (project == session.end() || !project->is_string()) {
    throw platform::ArgumentError("session", "needs a string \"project\"");
  }
  auto statement = sessionPrepare(database_,
                                  "INSERT INTO builder_sessions (id, project, snapshot) VALUES (?1, ?2, ?3) "
                                  "ON CONFLICT(id) DO UPDATE SET project = excluded.project, "
                                  "snapshot = excluded.snapshot");
  sessionBind(database_, statement.get(), 1, id->get<std::string>());
  sessionBind(database_, statement.get(), 2, project->get<std::string>());
  sessionBind(database_, statement.get(), 3, session.dump());
  if (sqlite3_step(statement.get()) != SQLITE_DONE) throw SessionSqlError(database_, "writeSession");
}

void DesktopSessionDatabase::activate(const std::string& project, const std::string& sessionId) {
  requireOpen();
  auto statement = sessionPrepare(database_,
                                  "INSERT INTO active_sessions (project, session_id) VALUES (?1, ?2) "
                                  "ON CONFLICT(project) DO UPDATE SET session_id = excluded.session_id");
  sessionBind(database_, statement.get(), 1, project);
  sessionBind(database_, statement.get(), 2, sessionId);
  if (sqlite3_step(statement.get()) != SQLITE_DONE) throw SessionSqlError(database_, "activate");
}

namespace {

constexpr std::string_view kSessionRowsQuery =
    "SELECT s.id, s.project, s.snapshot, a.session_id, s.rowid FROM builder_sessions AS s "
    "LEFT JOIN active_sessions AS a ON a.project = s.project ORDER BY s.rowid";

/// The session row of the query's current result; throws for a snapshot that is not a
/// JSON object text.
nlohmann::ordered_json sessionRowOf(sqlite3_stmt* statement) {
  if (sqlite3_column_type(statement, 2) != SQLITE_TEXT) {
    throw platform::FormatError("sessions.sqlite: snapshot of a session is not text");
  }
  auto id = sessionColumnText(statement, 0);
  auto row = nlohmann::ordered_json::parse(sessionColumnText(statement, 2));
  if (!row.is_object()) throw platform::FormatError("sessions.sqlite: snapshot of a session is not a JSON object");
  const bool active = sqlite3_column_type(statement, 3) != SQLITE_NULL && sessionColumnText(statement, 3) == id;
  row["id"] = id;
  row["project"] = sessionColumnText(statement, 1);
  row["active"] = active;
  return row;
}

bool sessionTableExists(sqlite3* database, std::string_view name) {
  auto statement = sessionPrepare(database, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
  sessionBind(database, statement.get(), 1, std::string(name));
  const int status = sqlite3_step(statement.get());
  if (status != SQLITE_ROW && status != SQLITE_DONE) throw SessionSqlError(database, "table lookup");
  return status == SQLITE_ROW;
}

}  // namespace

std::vector<nlohmann::ordered_json> DesktopSessionDatabase::readSessions() {
  requireOpen();
  auto statement = sessionPrepare(database_, kSessionRowsQuery);
  std::vector<nlohmann::ordered_json> rows;
  int status;
  while ((status = sqlite3_step(statement.get())) == SQLITE_ROW) rows.push_back(sessionRowOf(statement.get()));
  if (status != SQLITE_DONE) throw SessionSqlError(database_, "readSessions");
  return rows;
}

std::size_t DesktopSessionDatabase::quarantineRows(const std::function<void(const nlohmann::ordered_json&)>& check) {
  requireOpen();
  std::vector<sqlite3_int64> failing;
  {
    auto statement = sessionPrepare(database_, kSessionRowsQuery);
    int status;
    while ((status = sqlite3_step(statement.get())) == SQLITE_ROW) {
      try {
        check(sessionRowOf(statement.get()));
      } catch (const std::exception&) {
        failing.push_back(sqlite3_column_int64(statement.get(), 4));
      }
    }
    if (status != SQLITE_DONE) throw SessionSqlError(database_, "quarantineRows");
  }
  if (failing.empty()) return 0;
  sessionExecute(database_, "BEGIN IMMEDIATE");
  try {
    // Made only when needed, so a healthy file keeps the schema that every version reads.
    // No column affinity: a snapshot that is not text stays exactly what it was.
    sessionExecute(database_,
                   "CREATE TABLE IF NOT EXISTS quarantined_sessions ("
                   "id, project, snapshot, quarantined_at TEXT NOT NULL)");
    auto copy = sessionPrepare(database_,
                               "INSERT INTO quarantined_sessions (id, project, snapshot, quarantined_at) "
                               "SELECT id, project, snapshot, strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
                               "FROM builder_sessions WHERE rowid = ?1");
    auto remove = sessionPrepare(database_, "DELETE FROM builder_sessions WHERE rowid = ?1");
    for (const auto rowid : failing) {
      for (sqlite3_stmt* statement : {copy.get(), remove.get()}) {
        sqlite3_reset(statement);
        if (sqlite3_bind_int64(statement, 1, rowid) != SQLITE_OK) throw SessionSqlError(database_, "bind");
        if (sqlite3_step(statement) != SQLITE_DONE) throw SessionSqlError(database_, "quarantine");
      }
    }
    sessionExecute(database_, "COMMIT");
  } catch (...) {
    sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return failing.size();
}

std::size_t DesktopSessionDatabase::quarantinedCount() {
  requireOpen();
  if (!sessionTableExists(database_, "quarantined_sessions")) return 0;
  auto statement = sessionPrepare(database_, "SELECT count(*) FROM quarantined_sessions");
  if (sqlite3_step(statement.get()) != SQLITE_ROW) throw SessionSqlError(database_, "quarantinedCount");
  return static_cast<std::size_t>(sqlite3_column_int64(statement.get(), 0));
}

}  // namespace tarvik
