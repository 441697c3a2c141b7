#include "devcloud/sqlite_database.hpp"

#include <gtest/gtest.h>

namespace tarvik::devcloud {
namespace {

constexpr std::string_view kInsert = "INSERT INTO t (a, b) VALUES (?1, ?2)";
constexpr std::string_view kSelect = "SELECT a, b FROM t ORDER BY b";

TEST(SqliteDatabase, AStatementPreparedAgainStartsAtItsFirstRowWithNothingBound) {
  SqliteDatabase database(":memory:");
  database.execute("CREATE TABLE t (a TEXT, b INTEGER)");
  database.prepare(kInsert).bind(1, "secret").bind(2, 1).run();
  // The kept statement has forgotten the text bound last time.
  database.prepare(kInsert).bind(2, 2).run();
  {
    auto query = database.prepare(kSelect);
    ASSERT_TRUE(query.step());
    EXPECT_EQ(query.text(0), "secret");
    // Left before its last row.
  }
  auto first = database.prepare(kSelect);
  // The same SQL while the first is still out is a statement of its own.
  auto second = database.prepare(kSelect);
  ASSERT_TRUE(first.step());
  EXPECT_EQ(first.integer(1), 1);
  ASSERT_TRUE(second.step());
  ASSERT_TRUE(second.step());
  EXPECT_TRUE(second.isNull(0));
  EXPECT_EQ(second.integer(1), 2);
  EXPECT_FALSE(second.step());
  ASSERT_TRUE(first.step());
  EXPECT_EQ(first.integer(1), 2);
}

TEST(SqliteDatabase, KeptStatementsHoldNoLockAndFollowSchemaChanges) {
  SqliteDatabase database(":memory:");
  database.execute("CREATE TABLE t (a TEXT, b INTEGER)");
  database.prepare(kInsert).bind(1, "x").bind(2, 1).run();
  {
    auto query = database.prepare(kSelect);
    ASSERT_TRUE(query.step());
  }
  database.execute("ALTER TABLE t ADD COLUMN c INTEGER");
  auto query = database.prepare(kSelect);
  ASSERT_TRUE(query.step());
  EXPECT_EQ(query.text(0), "x");
  EXPECT_FALSE(query.step());
  database.execute("DROP TABLE t");
  EXPECT_THROW(database.prepare(kSelect), SqliteError);
}

}  // namespace
}  // namespace tarvik::devcloud
