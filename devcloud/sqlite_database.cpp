#include "devcloud/sqlite_database.hpp"

#include "platform/base/ignore_failure.hpp"

#include <sqlite3.h>

#include <new>
#include <string>

namespace tarvik::devcloud {

namespace {
[[noreturn]] void fail(sqlite3* database, const std::string& what) {
  throw SqliteError(what + ": " + (database ? sqlite3_errmsg(database) : "out of memory"));
}
}  // namespace

SqliteStatement::SqliteStatement(sqlite3* database, sqlite3_stmt* prepared) : database_(database), statement_(prepared) {}

SqliteStatement::SqliteStatement(sqlite3* database, std::string_view sql) : database_(database) {
  if (sqlite3_prepare_v2(database_, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) != SQLITE_OK) {
    fail(database_, "prepare");
  }
}

SqliteStatement::~SqliteStatement() {
  if (statement_ != nullptr && home_ != nullptr) {
    home_->keep(std::move(sql_), statement_);
    return;
  }
  sqlite3_finalize(statement_);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : database_(other.database_), statement_(other.statement_), home_(other.home_), sql_(std::move(other.sql_)) {
  other.statement_ = nullptr;
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
  if (sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
    fail(database_, "bind");
  }
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) fail(database_, "bind");
  return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index) {
  if (sqlite3_bind_null(statement_, index) != SQLITE_OK) fail(database_, "bind");
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const std::optional<std::string>& text) {
  return text ? bind(index, std::string_view(*text)) : bindNull(index);
}

bool SqliteStatement::step() {
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  fail(database_, "step");
}

void SqliteStatement::run() {
  while (step()) {
  }
}

std::string SqliteStatement::text(int column) const {
  const auto* data = sqlite3_column_text(statement_, column);
  if (data == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::optional<std::string> SqliteStatement::optionalText(int column) const {
  if (isNull(column)) return std::nullopt;
  return text(column);
}

std::int64_t SqliteStatement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

SqliteDatabase::SqliteDatabase(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &database_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string message = "open " + path;
    sqlite3* failed = database_;
    database_ = nullptr;
    std::string detail = failed ? sqlite3_errmsg(failed) : "out of memory";
    sqlite3_close(failed);
    throw SqliteError(message + ": " + detail);
  }
  sqlite3_busy_timeout(database_, 2000);
}

SqliteDatabase::~SqliteDatabase() {
  for (auto& [sql, statements] : idle_) {
    for (auto* statement : statements) sqlite3_finalize(statement);
  }
  sqlite3_close(database_);
}

void SqliteDatabase::execute(std::string_view sql) {
  std::string text(sql);
  char* error = nullptr;
  if (sqlite3_exec(database_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown";
    sqlite3_free(error);
    throw SqliteError("execute: " + message);
  }
}

SqliteStatement SqliteDatabase::prepare(std::string_view sql) {
  if (const auto it = idle_.find(sql); it != idle_.end() && !it->second.empty()) {
    SqliteStatement statement(database_, it->second.back());
    it->second.pop_back();
    --idleCount_;
    statement.home_ = this;
    statement.sql_ = it->first;
    return statement;
  }
  SqliteStatement statement(database_, sql);
  statement.home_ = this;
  statement.sql_ = std::string(sql);
  return statement;
}

void SqliteDatabase::keep(std::string sql, sqlite3_stmt* statement) noexcept {
  // Unbinds the values too, so that none (a token, say) stays in a kept statement.
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  constexpr std::size_t kMostKept = 256;
  if (idleCount_ < kMostKept) {
    try {
      idle_[std::move(sql)].push_back(statement);
      ++idleCount_;
      return;
    } catch (const std::bad_alloc&) {
      // A pool that cannot grow lets the statement go, as a full one does.
      sqlite3_finalize(statement);
      return;
    }
  }
  sqlite3_finalize(statement);
}

int SqliteDatabase::changes() const { return sqlite3_changes(database_); }

SqliteTransaction::SqliteTransaction(SqliteDatabase& database) : database_(database) {
  database_.execute("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
  if (committed_) return;
  try {
    database_.execute("ROLLBACK");
  } catch (const SqliteError&) {
    platform::ignoreFailure("tarvik.devcloud.sqlite",
                            "a failed rollback: the failure that got here is the one reported");
  }
}

void SqliteTransaction::commit() {
  database_.execute("COMMIT");
  committed_ = true;
}

}  // namespace tarvik::devcloud
