#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tarvik::devcloud {

class SqliteError : public std::runtime_error {
 public:
  explicit SqliteError(const std::string& message) : std::runtime_error(message) {}
};

class SqliteDatabase;

/// One prepared statement. Values go in only through `bind`, never into the SQL text.
class SqliteStatement {
 public:
  SqliteStatement(sqlite3* database, std::string_view sql);
  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  SqliteStatement& operator=(SqliteStatement&&) = delete;

  /// Parameters are numbered from 1.
  SqliteStatement& bind(int index, std::string_view text);
  SqliteStatement& bind(int index, std::int64_t value);
  SqliteStatement& bindNull(int index);
  SqliteStatement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  SqliteStatement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  SqliteStatement& bind(int index, const std::optional<std::string>& text);

  /// Runs to the next row: true when a row is ready, false when done.
  bool step();
  /// Runs a statement that returns no rows.
  void run();

  std::string text(int column) const;
  std::optional<std::string> optionalText(int column) const;
  std::int64_t integer(int column) const;
  bool isNull(int column) const;

 private:
  friend class SqliteDatabase;
  /// Takes over a statement prepared before.
  SqliteStatement(sqlite3* database, sqlite3_stmt* prepared);

  sqlite3* database_;
  sqlite3_stmt* statement_ = nullptr;
  // The database that prepared it takes it back when it is done, to run it again.
  SqliteDatabase* home_ = nullptr;
  std::string sql_;
};

/// An open SQLite database (a file, or ":memory:").
class SqliteDatabase {
 public:
  explicit SqliteDatabase(const std::string& path);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  /// Runs fixed SQL without parameters (schema, pragmas, transactions).
  void execute(std::string_view sql);
  SqliteStatement prepare(std::string_view sql);
  /// Rows changed by the last statement.
  int changes() const;

 private:
  friend class SqliteStatement;
  /// Resets a statement that is done and keeps it for the next `prepare` of its SQL.
  void keep(std::string sql, sqlite3_stmt* statement) noexcept;

  sqlite3* database_ = nullptr;
  // Statements done with, reset, by their SQL: preparing one costs more than running a
  // small query, and a service runs the same few on every request.
  std::map<std::string, std::vector<sqlite3_stmt*>, std::less<>> idle_;
  std::size_t idleCount_ = 0;
};

/// BEGIN IMMEDIATE on construction; ROLLBACK on destruction unless `commit` ran.
class SqliteTransaction {
 public:
  explicit SqliteTransaction(SqliteDatabase& database);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;
  void commit();

 private:
  SqliteDatabase& database_;
  bool committed_ = false;
};

}  // namespace tarvik::devcloud
