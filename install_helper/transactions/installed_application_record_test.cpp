#include "install_helper/transactions/installed_application_record.hpp"

#include "install_helper/transactions/directory_transaction_fixture.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace ferrow::transactions {
namespace installed_record_test {

using namespace ferrow::transactions::testing;

std::string recordText(const std::string& location, const std::string& package, const std::string& version,
                       const std::string& build) {
  return "{\"DisplayVersion\":\"" + version + "\",\"FerrowBuildNumber\":\"" + build + "\",\"FerrowPackageId\":\"" +
         package + "\",\"InstallLocation\":\"" + location + "\"}";
}

class InstalledRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "records are root's";
    base_ = protectedTestFolder("ferrow-installed");
    records_ = base_ / "installed";
    fs::create_directories(records_);
    fs::permissions(records_, fs::perms(0755));
  }
  void TearDown() override {
    if (!base_.empty()) fs::remove_all(base_);
  }
  void put(const std::string& name, const std::string& text, fs::perms mode = fs::perms(0644)) {
    writeTextFile(records_ / name, text);
    fs::permissions(records_ / name, mode);
  }
  std::optional<std::string> find(const std::string& dir, const std::string& package) {
    return readProtectedInstalledApplicationRecord(dir, package, records_);
  }
  bool matches(const std::string& version, std::int64_t build) {
    return installedApplicationRecordMatches("/opt/tarvik", "tarvik.desktop", version, build, records_);
  }

  fs::path base_;
  fs::path records_;
};

TEST(InstalledRecordIdentity, IsLengthPrefixedFieldByField) {
  EXPECT_EQ(installedApplicationIdentityText("64", "App_is1", "c:\\programs\\app", "alpha-tool", "", std::nullopt),
            "ferrow-uninstall-record-v12:647:App_is115:c:\\programs\\app10:alpha-tool");
  EXPECT_EQ(installedApplicationIdentityText("linux", "a.json", "/opt/a", "p", "1.2.0", 42),
            "ferrow-uninstall-record-v15:linux6:a.json6:/opt/a1:p5:1.2.02:42");
}

TEST(InstalledRecordFile, ReadsOnlyCanonicalRecordsAndTextValues) {
  EXPECT_EQ(parseInstalledApplicationRecordFile(recordText("/opt/a", "p", "1.0", "7")),
            (InstalledApplicationValues{"/opt/a", "p", "1.0", "7"}));
  const auto numeric = parseInstalledApplicationRecordFile(
      "{\"FerrowBuildNumber\":42,\"FerrowPackageId\":\"p\",\"InstallLocation\":\"/opt/a\"}");
  ASSERT_TRUE(numeric.has_value());
  EXPECT_FALSE(numeric->buildNumber.has_value());  // a number is not the text the record holds
  EXPECT_FALSE(numeric->displayVersion.has_value());
  for (const std::string bad : {"", "{}x", "{ \"FerrowPackageId\":\"p\"}", "{\"Other\":\"x\"}", "[]", "not json"}) {
    EXPECT_FALSE(parseInstalledApplicationRecordFile(bad).has_value()) << bad;
  }
  EXPECT_TRUE(parseInstalledApplicationRecordFile("{}").has_value());
}

TEST_F(InstalledRecords, MatchesDirectoryPackageVersionAndBuildExactly) {
  put("tarvik.json", recordText("/opt/tarvik/", "Tarvik.Desktop", "1.2.0", "42"));
  const auto found = find("/opt/tarvik", "tarvik.desktop");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, installedApplicationIdentityText("linux", "tarvik.json", "/opt/tarvik", "tarvik.desktop", "",
                                                     std::nullopt));
  EXPECT_EQ(find("/opt/tarvik/", "tarvik.desktop"), found);
  EXPECT_FALSE(find("/opt/Tarvik", "tarvik.desktop").has_value());  // paths compare exactly here
  EXPECT_FALSE(find("opt/tarvik", "tarvik.desktop").has_value());
  EXPECT_TRUE(matches("1.2.0", 42));
  EXPECT_FALSE(matches("1.2.0.0", 42));
  EXPECT_FALSE(matches("1.2.0", 43));
  EXPECT_FALSE(matches("", 42));
  EXPECT_FALSE(matches("1.2.0", -1));

  put("tarvik.json", recordText("/opt/tarvik", "tarvik.desktop", "1.2.0", "0042"));
  EXPECT_FALSE(matches("1.2.0", 42));
  put("tarvik.json", "{\"DisplayVersion\":\"1.2.0\",\"FerrowBuildNumber\":42,\"FerrowPackageId\":\"tarvik.desktop\","
                     "\"InstallLocation\":\"/opt/tarvik\"}");
  EXPECT_FALSE(matches("1.2.0", 42));
  EXPECT_TRUE(find("/opt/tarvik", "tarvik.desktop").has_value());
}

TEST_F(InstalledRecords, OnlyRootsOwnRecordsCount) {
  put("a.json", recordText("/opt/tarvik", "tarvik.desktop", "1.2.0", "42"), fs::perms(0664));
  EXPECT_FALSE(find("/opt/tarvik", "tarvik.desktop").has_value());
  fs::permissions(records_ / "a.json", fs::perms(0644));
  EXPECT_TRUE(find("/opt/tarvik", "tarvik.desktop").has_value());
  ASSERT_EQ(::chown((records_ / "a.json").c_str(), 41001, 41001), 0);
  EXPECT_FALSE(find("/opt/tarvik", "tarvik.desktop").has_value());
  ASSERT_EQ(::chown((records_ / "a.json").c_str(), 0, 0), 0);
  fs::permissions(records_, fs::perms(0777));
  EXPECT_FALSE(find("/opt/tarvik", "tarvik.desktop").has_value());
  fs::permissions(records_, fs::perms(0755));
  fs::create_symlink(records_ / "a.json", records_ / "link.json");
  // The caller's view: a non-root caller cannot change root's file; root itself could.
  EXPECT_TRUE(readInstalledApplicationRecord("/opt/tarvik", "tarvik.desktop", 41001, records_).has_value());
  EXPECT_FALSE(readInstalledApplicationRecord("/opt/tarvik", "tarvik.desktop", 0, records_).has_value());
}

TEST_F(InstalledRecords, SeveralMatchesGiveTheSmallestIdentity) {
  put("b.json", recordText("/opt/tarvik", "tarvik.desktop", "1.2.0", "42"));
  put("a.json", recordText("/opt/tarvik", "TARVIK.desktop", "1.2.0", "42"));
  put("c.json", recordText("/opt/other", "tarvik.desktop", "1.2.0", "42"));
  EXPECT_EQ(find("/opt/tarvik", "tarvik.desktop"),
            installedApplicationIdentityText("linux", "a.json", "/opt/tarvik", "tarvik.desktop", "", std::nullopt));
}

}  // namespace installed_record_test
}  // namespace ferrow::transactions
