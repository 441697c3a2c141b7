#pragma once

#include "platform/async/awaitable.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace tarvik {

/// The local store of the builder sessions of one workspace scope: one SQLite file
/// ("local-workspaces/<scope>/sessions.sqlite" in the application-support folder) with a
/// row per session holding its whole JSON snapshot, and the active session of each
/// project. Statements are short and synchronous; every value is bound, never spliced
/// into SQL. Loop thread only (opening runs off the loop).
///
/// A file written by a newer version (user_version above 1) is refused with
/// `FormatError("Newer local database version")` before anything is created or written.
class DesktopSessionDatabase {
 public:
  static constexpr int kSchemaVersion = 1;

  /// Opens (creating folder and file) the database of `scope` in the platform's
  /// application-support folder. `scope` must match "^[a-zA-Z0-9_-]+$" (else an
  /// `ArgumentError` naming "scope").
  static awaitable<std::unique_ptr<DesktopSessionDatabase>> open(std::string scope);
  /// The same under another application-support folder.
  static awaitable<std::unique_ptr<DesktopSessionDatabase>> open(std::filesystem::path applicationSupport,
                                                                 std::string scope);
  /// Where the database of `scope` lives under `applicationSupport`.
  static std::filesystem::path fileOf(const std::filesystem::path& applicationSupport, const std::string& scope);

  /// Opens `file` (creating it when missing) and applies the connection settings; on any
  /// failure the connection is closed and the error passed on. Blocking.
  explicit DesktopSessionDatabase(const std::filesystem::path& file);
  ~DesktopSessionDatabase();
  DesktopSessionDatabase(const DesktopSessionDatabase&) = delete;
  DesktopSessionDatabase& operator=(const DesktopSessionDatabase&) = delete;

  /// Inserts the session (an object with string "id" and "project"), or replaces the
  /// project and snapshot of the row with that id; the row keeps its place.
  void writeSession(const nlohmann::ordered_json& session);
  /// Makes `sessionId` the active session of `project`.
  void activate(const std::string& project, const std::string& sessionId);
  /// Every session in insertion order: the stored object with "id" and "project" taken
  /// from the row and "active" added. A snapshot that is not a JSON object throws.
  std::vector<nlohmann::ordered_json> readSessions();
  /// Moves every session row that fails `check` (or whose snapshot is not a JSON object
  /// text) to the table `quarantined_sessions`, column for column and byte for byte, so
  /// that the remaining rows can be used; answers how many were moved. `check` sees the
  /// row as `readSessions` gives it and fails by throwing. The move is one transaction.
  std::size_t quarantineRows(const std::function<void(const nlohmann::ordered_json&)>& check);
  /// The rows set aside by `quarantineRows`, over every open of this file.
  std::size_t quarantinedCount();
  /// Closes the connection the first time; later calls do nothing.
  void close();
  bool isClosed() const { return database_ == nullptr; }

 private:
  void requireOpen() const;
  sqlite3* database_ = nullptr;
};

}  // namespace tarvik
