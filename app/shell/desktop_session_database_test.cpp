#include "app/shell/desktop_session_database.hpp"

#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;

class SessionDatabaseTest : public testing::TempWorkspace {
 protected:
  std::unique_ptr<DesktopSessionDatabase> openScope(const std::string& scope = "scope-1") {
    return run(DesktopSessionDatabase::open(base / "support", scope));
  }
  std::filesystem::path fileOf(const std::string& scope = "scope-1") {
    return DesktopSessionDatabase::fileOf(base / "support", scope);
  }
  /// Reads one integer with a connection of its own.
  static int scalar(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK);
    const int value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
  }
  static void execute(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  static Json session(const std::string& id, const std::string& project, int turn = 0) {
    return Json{{"version", 1}, {"id", id}, {"project", project}, {"createdAt", "2026-01-01T00:00:00Z"}, {"turn", turn}};
  }
};

TEST_F(SessionDatabaseTest, OpeningANewScopeCreatesFolderFileAndVersion) {
  auto db = openScope();
  EXPECT_TRUE(std::filesystem::is_regular_file(base / "support" / "local-workspaces" / "scope-1" / "sessions.sqlite"));
  EXPECT_TRUE(db->readSessions().empty());
  db->close();
  EXPECT_EQ(scalar(fileOf(), "PRAGMA user_version"), 1);
  EXPECT_EQ(scalar(fileOf(), "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), 2);
}

TEST_F(SessionDatabaseTest, ReopeningAFileAtThisVersionCommitsNothing) {
  openScope()->close();
  // data_version moves for a connection whenever another one commits.
  sqlite3* watcher = nullptr;
  ASSERT_EQ(sqlite3_open(fileOf().c_str(), &watcher), SQLITE_OK);
  auto dataVersion = [watcher] {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(watcher, "PRAGMA data_version", -1, &statement, nullptr), SQLITE_OK);
    const int value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    return value;
  };
  const int before = dataVersion();
  openScope()->close();
  EXPECT_EQ(dataVersion(), before);
  execute(fileOf(), "PRAGMA user_version = 1");
  EXPECT_NE(dataVersion(), before);
  sqlite3_close(watcher);
}

TEST_F(SessionDatabaseTest, ANewerFileIsRefusedBeforeAnythingIsWritten) {
  std::filesystem::create_directories(fileOf().parent_path());
  execute(fileOf(), "PRAGMA user_version = 2");
  try {
    openScope();
    FAIL() << "a newer database was opened";
  } catch (const platform::FormatError& error) {
    EXPECT_EQ(error.message(), "Newer local database version");
  }
  EXPECT_EQ(scalar(fileOf(), "PRAGMA user_version"), 2);
  EXPECT_EQ(scalar(fileOf(), "SELECT count(*) FROM sqlite_master"), 0);
}

TEST_F(SessionDatabaseTest, ScopesOutsideTheSafeAlphabetAreRefused) {
  for (const char* scope : {"", "../escape", "a/b", "a b", "a.b"}) {
    try {
      openScope(scope);
      ADD_FAILURE() << "accepted " << scope;
    } catch (const platform::ArgumentError& error) {
      EXPECT_EQ(error.name(), "scope");
      EXPECT_EQ(error.value(), std::optional<std::string>(scope));
    }
  }
  EXPECT_FALSE(std::filesystem::exists(base / "support"));
}

TEST_F(SessionDatabaseTest, UpsertsKeepOneRowInItsFirstPlace) {
  auto db = openScope();
  db->writeSession(session("a", "p1"));
  db->writeSession(session("b", "p1"));
  db->writeSession(session("a", "p2", 7));
  db->activate("p1", "a");
  db->activate("p1", "b");
  const auto rows = db->readSessions();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["id"], "a");
  EXPECT_EQ(rows[0]["project"], "p2");
  EXPECT_EQ(rows[0]["turn"], 7);
  EXPECT_EQ(rows[0]["active"], false);
  EXPECT_EQ(rows[1]["id"], "b");
  EXPECT_EQ(rows[1]["active"], true);
  db->close();
  EXPECT_EQ(scalar(fileOf(), "SELECT count(*) FROM active_sessions"), 1);
}

TEST_F(SessionDatabaseTest, ColumnsWinOverTheSnapshotAndDanglingActiveRowsMarkNothing) {
  auto db = openScope();
  auto stray = session("s1", "p1");
  db->writeSession(stray);
  db->writeSession(session("s2", "p1"));
  db->activate("p1", "missing");
  db->close();
  // A snapshot whose own members disagree with its row, as another writer could leave it.
  execute(fileOf(), "UPDATE builder_sessions SET snapshot = '{\"id\":\"x\",\"project\":\"other\",\"keep\":1}' "
                    "WHERE id = 's1'");
  db = openScope();
  const auto rows = db->readSessions();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (Json{{"id", "s1"}, {"project", "p1"}, {"keep", 1}, {"active", false}}));
  EXPECT_EQ(rows[1]["active"], false);
}

TEST_F(SessionDatabaseTest, SnapshotsThatAreNotObjectsFailTheRead) {
  for (const char* snapshot : {"'[1]'", "'not json'", "x'7b7d'"}) {
    auto db = openScope();
    db->writeSession(session("s", "p"));
    db->close();
    execute(fileOf(), (std::string("UPDATE builder_sessions SET snapshot = ") + snapshot).c_str());
    db = openScope();
    EXPECT_ANY_THROW(db->readSessions()) << snapshot;
  }
}

TEST_F(SessionDatabaseTest, CloseTwiceIsQuietAndLaterUseIsAStateError) {
  auto db = openScope();
  db->close();
  db->close();
  EXPECT_TRUE(db->isClosed());
  EXPECT_THROW(db->readSessions(), platform::StateError);
  EXPECT_THROW(db->activate("p", "s"), platform::StateError);
}

TEST_F(SessionDatabaseTest, SessionsWithoutIdOrProjectAreRefused) {
  auto db = openScope();
  for (const Json& bad : {Json::array(), Json{{"id", "a"}}, Json{{"id", 1}, {"project", "p"}}}) {
    EXPECT_THROW(db->writeSession(bad), platform::ArgumentError) << bad.dump();
  }
  EXPECT_TRUE(db->readSessions().empty());
}

TEST_F(SessionDatabaseTest, ValuesAreBoundNotSpliced) {
  auto db = openScope();
  const std::string hostile = "p'); DROP TABLE builder_sessions; --";
  db->writeSession(session("a'b", hostile));
  db->activate(hostile, "a'b");
  const auto rows = db->readSessions();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["project"], hostile);
  EXPECT_EQ(rows[0]["active"], true);
}

TEST_F(SessionDatabaseTest, RowsThatFailTheCheckMoveAsideUnchangedAndTheRestStayUsable) {
  auto db = openScope();
  db->writeSession(session("good-1", "p"));
  db->writeSession(session("old-version", "p"));
  db->writeSession(session("not-object", "p"));
  db->writeSession(session("blob", "p"));
  db->writeSession(session("good-2", "q"));
  db->activate("q", "good-2");
  db->close();
  execute(fileOf(), "UPDATE builder_sessions SET snapshot = '{\"version\":2}' WHERE id = 'old-version';"
                    "UPDATE builder_sessions SET snapshot = '[1,2]' WHERE id = 'not-object';"
                    "UPDATE builder_sessions SET snapshot = x'00ff7b' WHERE id = 'blob'");
  const auto versionOne = [](const Json& row) {
    if (row.value("version", 0) != 1) throw platform::FormatError("Unsupported builder session version");
  };

  db = openScope();
  EXPECT_EQ(db->quarantineRows(versionOne), 3u);
  const auto rows = db->readSessions();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["id"], "good-1");
  EXPECT_EQ(rows[1]["id"], "good-2");
  EXPECT_EQ(rows[1]["active"], true);
  // The next open finds nothing new to move; the rows set aside are still counted.
  db->close();
  db = openScope();
  EXPECT_EQ(db->quarantineRows(versionOne), 0u);
  EXPECT_EQ(db->quarantinedCount(), 3u);
  db->close();

  EXPECT_EQ(scalar(fileOf(), "SELECT count(*) FROM quarantined_sessions WHERE id = 'blob' AND project = 'p' "
                             "AND typeof(snapshot) = 'blob' AND hex(snapshot) = '00FF7B'"),
            1);
  EXPECT_EQ(scalar(fileOf(), "SELECT count(*) FROM quarantined_sessions WHERE id = 'old-version' "
                             "AND snapshot = '{\"version\":2}'"),
            1);
  EXPECT_EQ(scalar(fileOf(), "PRAGMA user_version"), 1);
}

TEST_F(SessionDatabaseTest, AHealthyFileGetsNoQuarantineTable) {
  auto db = openScope();
  db->writeSession(session("a", "p"));
  EXPECT_EQ(db->quarantineRows([](const Json&) {}), 0u);
  EXPECT_EQ(db->quarantinedCount(), 0u);
  db->close();
  EXPECT_EQ(scalar(fileOf(), "SELECT count(*) FROM sqlite_master WHERE name = 'quarantined_sessions'"), 0);
}

}  // namespace
}  // namespace tarvik
