#include "install_helper/runtime/helper_endpoint_record.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace ferrow::helper {
namespace endpoint_record_test {

namespace fs = std::filesystem;

ProtectedHelperEndpointRecord sampleEndpoint() {
  return ProtectedHelperEndpointRecord{.policyId = "tarvik.policy",
                                       .packageId = "tarvik.desktop",
                                       .helperServiceId = "ferrow.helper",
                                       .helperPath = "/opt/tarvik/ferrow_install_helper",
                                       .policyPath = "/opt/tarvik/ferrow_helper_policy.json",
                                       .helperSha256 = std::string(64, 'a'),
                                       .policySha256 = std::string(64, 'b')};
}

std::string messageOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const WindowsProtectedHelperLocatorError& error) {
    return error.what();
  }
  return "";
}

TEST(WindowsPathKey, SpellingsOfOnePathShareAKey) {
  const std::string key = normalizeWindowsPathKey("C:\\Program Files\\Ferrow\\ferrow_install_helper.exe");
  EXPECT_EQ(key, "c:\\program files\\ferrow\\ferrow_install_helper.exe");
  for (const char* same : {"\\\\?\\C:\\Program Files\\Ferrow\\ferrow_install_helper.exe",
                           "c:/program files/FERROW/ferrow_install_helper.exe",
                           "C:\\Program Files\\.\\Ferrow\\x\\..\\ferrow_install_helper.exe",
                           "C:\\\\Program Files\\Ferrow\\ferrow_install_helper.exe\\"}) {
    EXPECT_EQ(normalizeWindowsPathKey(same), key) << same;
  }
  EXPECT_NE(normalizeWindowsPathKey("C:\\\xc3\x89t\xc3\xa9"), normalizeWindowsPathKey("C:\\\xc3\xa9t\xc3\xa9"));
  EXPECT_EQ(normalizeWindowsPathKey("C:\\"), "c:\\");
  EXPECT_EQ(windowsLexicalNormal("C:\\a\\..\\..\\b"), "C:\\b");
  EXPECT_TRUE(isWindowsAbsolutePath("C:\\a"));
  EXPECT_TRUE(isWindowsAbsolutePath("\\\\server\\share"));
  EXPECT_FALSE(isWindowsAbsolutePath("C:a"));
  EXPECT_FALSE(isWindowsAbsolutePath("a\\b"));
}

TEST(ProtectedHelperEndpointRecordTest, ReadsOnlyTheCanonicalEightMemberRecord) {
  const std::string text = sampleEndpoint().toJson();
  EXPECT_EQ(text.substr(0, 14), "{\"helperPath\":");
  EXPECT_EQ(parseProtectedHelperEndpointRecord(text), sampleEndpoint());
  auto with = [](const std::function<void(ProtectedHelperEndpointRecord&)>& change) {
    ProtectedHelperEndpointRecord r = sampleEndpoint();
    change(r);
    return r;
  };
  const std::string invalid = "protected helper endpoint record is invalid";
  const std::pair<std::string, std::string> cases[] = {
      {text + "\n", "protected helper endpoint record is not canonical JSON"},
      {"{\"schemaVersion\":1," + text.substr(1, text.size() - 20) + "}", "protected helper endpoint record is not canonical JSON"},
      {text.substr(0, text.size() - 1) + ",\"zExtra\":1}", "protected helper endpoint fields changed"},
      {text.substr(0, text.size() - 2) + "2}", invalid},
      {"[]", invalid},
      {"{", invalid},
  };
  for (const auto& [bytes, message] : cases) {
    EXPECT_EQ(messageOf([&] { parseProtectedHelperEndpointRecord(bytes); }), message) << bytes;
  }
  std::string emptyPath = text;
  emptyPath.replace(emptyPath.find("/opt/tarvik/ferrow_install_helper"), 33, "");
  EXPECT_EQ(messageOf([&] { parseProtectedHelperEndpointRecord(emptyPath); }), "protected helper locator UTF-8 is invalid");

  const ProtectedHelperEndpointRecord broken[] = {
      with([](auto& r) { r.policyPath = "/opt/other/ferrow_helper_policy.json"; }),
      with([](auto& r) { r.helperPath = "/opt/x/../tarvik/ferrow_install_helper"; }),
      with([](auto& r) { r.helperPath = "/opt/tarvik/Ferrow_Install_Helper"; }),
      with([](auto& r) { r.policyPath = "/opt/tarvik/policy.json"; }),
      with([](auto& r) { r.helperPath = "opt/tarvik/ferrow_install_helper"; }),
      with([](auto& r) { r.packageId = "Tarvik"; }),
      with([](auto& r) { r.helperSha256 = std::string(64, 'A'); }),
      with([](auto& r) { r.schemaVersion = 2; }),
  };
  for (const auto& record : broken) EXPECT_EQ(messageOf([&] { record.validate(); }), invalid) << record.helperPath;
}

class EndpointStore : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "endpoint records are root-owned: run as root";
    std::string pattern = (fs::current_path() / "ferrow-state-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    state_ = pattern;
    fs::permissions(state_, fs::perms(0755));
    try {
      WindowsProtectedHelperLocator(state_).findTransactionEndpoint(kTransaction);
    } catch (const WindowsProtectedHelperLocatorError& error) {
      GTEST_SKIP() << "the build folder is not in a root-owned chain (" << error.what() << ")";
    }
  }
  void TearDown() override {
    if (!state_.empty()) fs::remove_all(state_);
  }

  fs::path recordPath(const ProtectedHelperEndpointRecord& r) const {
    return state_ / WindowsProtectedHelperLocator::endpointFileName(r.packageId, r.helperPath);
  }

  static constexpr const char* kTransaction = "0f8fad5b-d9cb-469f-a165-70867728950e";
  fs::path state_;
};

TEST_F(EndpointStore, RegistrationIsImmutableAndFindable) {
  const WindowsProtectedHelperLocator locator(state_);
  EXPECT_EQ(locator.findRegisteredEndpoint("tarvik.desktop", sampleEndpoint().helperPath), std::nullopt);
  locator.registerDurably(sampleEndpoint());
  const auto written = fs::last_write_time(recordPath(sampleEndpoint()));
  locator.registerDurably(sampleEndpoint());
  EXPECT_EQ(fs::last_write_time(recordPath(sampleEndpoint())), written);
  EXPECT_EQ(locator.findRegisteredEndpoint("tarvik.desktop", sampleEndpoint().helperPath), sampleEndpoint());

  ProtectedHelperEndpointRecord changed = sampleEndpoint();
  changed.helperSha256 = std::string(64, 'c');
  EXPECT_EQ(messageOf([&] { locator.registerDurably(changed); }), "protected helper endpoint immutable binding changed");

  EXPECT_EQ(messageOf([&] { locator.findRegisteredEndpoint("tarvik.desktop", "/opt/tarvik/../x"); }),
            "protected helper endpoint path is not absolute");
  EXPECT_EQ(messageOf([&] { locator.findRegisteredEndpoint("Tarvik", sampleEndpoint().helperPath); }),
            "protected helper endpoint package ID is invalid");
}

TEST_F(EndpointStore, TransactionEndpointsBindOnce) {
  const WindowsProtectedHelperLocator locator(state_);
  EXPECT_EQ(locator.findTransactionEndpoint(kTransaction), std::nullopt);
  locator.bindTransactionEndpoint(kTransaction, sampleEndpoint());
  locator.bindTransactionEndpoint(kTransaction, sampleEndpoint());
  EXPECT_EQ(locator.findTransactionEndpoint(kTransaction), sampleEndpoint());
  ProtectedHelperEndpointRecord other = sampleEndpoint();
  other.policySha256 = std::string(64, 'd');
  EXPECT_EQ(messageOf([&] { locator.bindTransactionEndpoint(kTransaction, other); }),
            "protected transaction endpoint binding changed");
  for (const char* bad : {"0F8FAD5B-D9CB-469F-A165-70867728950E", "0f8fad5b-d9cb-169f-a165-70867728950e"}) {
    EXPECT_EQ(messageOf([&] { locator.findTransactionEndpoint(bad); }), "protected transaction endpoint ID is invalid");
  }
}

TEST_F(EndpointStore, RefusesRecordsOthersCouldHaveWritten) {
  const WindowsProtectedHelperLocator locator(state_);
  locator.registerDurably(sampleEndpoint());
  const fs::path record = recordPath(sampleEndpoint());
  const fs::path folder = record.parent_path();
  auto find = [&] { locator.findRegisteredEndpoint("tarvik.desktop", sampleEndpoint().helperPath); };
  struct Case {
    std::function<void()> spoil;
    std::function<void()> mend;
    std::string message;
  };
  const Case cases[] = {
      {[&] { fs::permissions(record, fs::perms(0664)); }, [&] { fs::permissions(record, fs::perms(0644)); },
       "protected helper locator grants untrusted write authority"},
      {[&] { fs::permissions(record, fs::perms(0646)); }, [&] { fs::permissions(record, fs::perms(0644)); },
       "protected helper locator grants untrusted write authority"},
      {[&] { ::chown(record.c_str(), 41001, 0); }, [&] { ::chown(record.c_str(), 0, 0); },
       "protected helper locator owner or DACL is invalid"},
      {[&] { fs::permissions(state_, fs::perms(0775)); }, [&] { fs::permissions(state_, fs::perms(0755)); },
       "protected helper locator grants untrusted write authority"},
      {[&] { ::chown(folder.c_str(), 41001, 0); }, [&] { ::chown(folder.c_str(), 0, 0); },
       "protected helper locator owner or DACL is invalid"},
  };
  for (const Case& c : cases) {
    c.spoil();
    EXPECT_EQ(messageOf(find), c.message);
    c.mend();
  }
  find();

  const std::string content = [&] {
    std::ifstream in(record, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  for (const std::string& bytes : {std::string(), std::string(131'073, ' ')}) {
    std::ofstream(record, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(messageOf(find), "protected helper locator record is invalid") << bytes.size();
  }
  fs::remove(record);
  fs::create_symlink("/etc/hostname", record);
  EXPECT_EQ(messageOf(find), "protected helper locator record is invalid");
  fs::remove(record);
  std::ofstream(record, std::ios::binary) << content;
  EXPECT_EQ(locator.findRegisteredEndpoint("tarvik.desktop", sampleEndpoint().helperPath), sampleEndpoint());
}

}  // namespace endpoint_record_test
}  // namespace ferrow::helper
