#include "install_helper/transactions/archive_restage.hpp"

#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/transactions/payload_seal.hpp"
#include "platform/zip/zip_writer.hpp"

#include <fcntl.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace ferrow::transactions {
namespace archive_restage_test {

namespace fs = std::filesystem;

const std::string kTransaction = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kStageNonce = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

std::string messageOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

std::string sampleArchive() {
  tarvik::platform::ZipWriter writer;
  writer.addFolder("bin/");
  tarvik::platform::ZipWriter::FileOptions tool;
  tool.mode = 0100755;
  writer.addFile("bin/tarvik", "#!/bin/sh\necho tarvik\n", tool);
  writer.addFile("share/readme.txt", std::string(200'000, 'r'));
  return writer.finish();
}

class ThrowAt final : public WindowsTransactionFaultInjector {
 public:
  explicit ThrowAt(int point) : point_(point) {}
  void reachFaultPoint(int point) override {
    if (point == point_) throw std::runtime_error("injected");
  }

 private:
  int point_;
};

class ExitAt final : public WindowsTransactionFaultInjector {
 public:
  explicit ExitAt(int point) : point_(point) {}
  void reachFaultPoint(int point) override {
    if (point == point_) ::_exit(0);
  }

 private:
  int point_;
};

class Restage : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ferrow-restage-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    fs::create_directories(base_ / "apps");
    fs::create_directories(base_ / "stages");
    setArchive(sampleArchive());
  }
  void TearDown() override { fs::remove_all(base_); }

  fs::path stage() const { return base_ / "stages" / ("ferrow_stage_" + kStageNonce); }
  fs::path apps() const { return base_ / "apps"; }

  void setArchive(const std::string& archive) {
    archive_ = archive;
    fs::create_directories(stage());
    std::ofstream(stage() / ".ferrow_artifact.zip", std::ios::binary | std::ios::trunc) << archive;
    binding_.transactionId = kTransaction;
    binding_.packageId = "tarvik.desktop";
    binding_.descriptorBytes = "{\"release\":\"1.2.0\"}";
    binding_.descriptorSha256 = helper::sha256HexOf(binding_.descriptorBytes);
    binding_.artifactSha256 = helper::sha256HexOf(archive);
    binding_.artifactLength = static_cast<std::int64_t>(archive.size());
  }
  std::unique_ptr<ArchiveRestageResult> restage(WindowsTransactionFaultInjector* injector = nullptr) {
    return restageSignedArchive(stage().string(), apps().string(), binding_, RestageAuthority::installerProtected, {},
                                injector);
  }
  std::vector<std::string> appsContent() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(apps())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path base_;
  std::string archive_;
  ArchiveRestageBinding binding_;
};

TEST_F(Restage, ExtractsSealsAndRemovesEverythingWhenDestroyedUnreleased) {
  auto result = restage();
  EXPECT_EQ(result->rootName, "ferrow_stage_" + result->nonce);
  EXPECT_NE(result->nonce, kStageNonce);
  EXPECT_EQ(appsContent(), (std::vector<std::string>{restageControlName(kTransaction), result->rootName}));
  EXPECT_EQ(result->entries.size(), 4u);
  EXPECT_EQ(fs::status(apps() / result->rootName / "bin/tarvik").permissions(), fs::perms(0755));
  std::vector<UniqueHandle> handles;
  const UniqueHandle parent(::open(apps().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The seal the installation will be checked against later is the same one.
  EXPECT_EQ(sealNamedPayloadDirectory(parent.get(), result->rootName, binding_.packageId, binding_.descriptorSha256,
                                      binding_.artifactSha256, &handles)
                .sealSha256,
            result->sealSha256);
  handles.clear();
  result.reset();
  EXPECT_TRUE(appsContent().empty());
  EXPECT_TRUE(fs::exists(stage()));
}
TEST_F(Restage, ReleaseHandsTheRootOverAndRemovesRecordAndStage) {
  auto result = restage();
  const std::string root = result->rootName;
  releaseArchiveRestage(result);
  EXPECT_EQ(appsContent(), std::vector<std::string>{root});
  EXPECT_FALSE(fs::exists(stage()));
  result.reset();
  EXPECT_EQ(appsContent(), std::vector<std::string>{root});
  std::unique_ptr<ArchiveRestageResult> empty;
  EXPECT_EQ(messageOf([&] { releaseArchiveRestage(empty); }), "archive restage result is empty");
}

TEST_F(Restage, ABadBindingOrArchiveCreatesNothing) {
  const std::string invalid = "signed archive restage binding is invalid";
  const std::pair<std::function<void(ArchiveRestageBinding&)>, std::string> cases[] = {
      {[](auto& b) { b.artifactLength = 0; }, invalid},
      {[](auto& b) { b.descriptorBytes.clear(); }, invalid},
      {[](auto& b) {
         b.descriptorBytes = "{\"release\": \"1.2.0\"}";
         b.descriptorSha256 = helper::sha256HexOf(b.descriptorBytes);
       }, invalid},
      {[](auto& b) { b.descriptorSha256 = std::string(64, 'f'); }, invalid},
      {[](auto& b) { b.descriptorBytes = "not json"; }, "Unexpected character."},
      {[](auto& b) { b.artifactLength -= 1; }, "retained signed ZIP length changed"},
      {[](auto& b) { b.artifactSha256 = std::string(64, 'c'); }, "protected signed ZIP digest or retained identity mismatch"},
      {[](auto& b) { b.limits.maxDepth = 257; }, "archive restage limits exceed immutable hard bounds"},
  };
  for (const auto& [change, message] : cases) {
    setArchive(sampleArchive());
    change(binding_);
    const std::string got = messageOf([&] { restage(); });
    if (message == "Unexpected character.") {
      EXPECT_FALSE(got.empty());
    } else {
      EXPECT_EQ(got, message);
    }
    EXPECT_TRUE(appsContent().empty()) << message;
  }
}

TEST_F(Restage, ABadCrcRemovesTheRoot) {
  tarvik::platform::ZipWriter writer;
  tarvik::platform::ZipWriter::FileOptions stored;
  stored.deflate = false;
  writer.addFile("f", "payload-bytes", stored);
  std::string archive = writer.finish();
  archive[archive.find("payload-bytes")] = 'P';
  setArchive(archive);
  EXPECT_EQ(messageOf([&] { restage(); }), "protected ZIP extraction failed");
  EXPECT_TRUE(appsContent().empty());
}

TEST_F(Restage, AnInterruptedRestageIsRemovedByTheNextOne) {
  ThrowAt at6(6);
  std::string firstRoot;
  try {
    restage(&at6);
    ADD_FAILURE() << "no fault";
  } catch (const std::runtime_error&) {
  }
  const auto left = appsContent();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0], restageControlName(kTransaction));
  EXPECT_TRUE(fs::is_empty(apps() / left[1]));
  auto second = restage();
  EXPECT_NE(second->rootName, left[1]);
  EXPECT_EQ(appsContent(), (std::vector<std::string>{restageControlName(kTransaction), second->rootName}));
}

TEST_F(Restage, StaleObjectsAreRemovedOnlyWhenTheyAreProvablyTheRestages) {
  ThrowAt at10(10);
  EXPECT_THROW(restage(&at10), std::runtime_error);
  const std::string staleRoot = appsContent()[1];

  ArchiveRestageBinding other = binding_;
  std::swap(other, binding_);
  binding_.packageId = "tarvik.other";
  EXPECT_EQ(messageOf([&] { restage(); }), "existing restage control record binding changed");
  std::swap(other, binding_);
  EXPECT_TRUE(fs::exists(apps() / staleRoot / "bin/tarvik"));

  ASSERT_EQ(::chown((apps() / staleRoot / "share/readme.txt").c_str(), 41001, 41001), 0);
  EXPECT_EQ(messageOf([&] { restage(); }), "restage owner, group, or exact DACL changed");
  EXPECT_TRUE(fs::exists(apps() / staleRoot / "bin/tarvik"));
  ASSERT_EQ(::chown((apps() / staleRoot / "share/readme.txt").c_str(), 0, 0), 0);
  auto fresh = restage();
  EXPECT_FALSE(fs::exists(apps() / staleRoot));
}

TEST(RestageControlRecordTest, OnlyTheCanonicalSevenMemberRecordIsRead) {
  const RestageControlRecord record{kTransaction, kStageNonce, "tarvik.desktop", std::string(64, 'd'),
                                    std::string(64, 'a'), "installerProtected"};
  const std::string text = record.toCanonicalJson();
  EXPECT_EQ(parseRestageControlRecord(text), record);
  RestageControlRecord upper = record;
  upper.nonce = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";
  RestageControlRecord authority = record;
  authority.authority = "InstallerProtected";
  const std::pair<std::string, std::string> cases[] = {
      {text.substr(0, text.size() - 1) + ",\"zExtra\":1}", "restage control record is not canonical schema v1"},
      {text + " ", "restage control record is not canonical schema v1"},
      {upper.toCanonicalJson(), "restage control authority binding is invalid"},
      {authority.toCanonicalJson(), "restage control authority binding is invalid"},
  };
  for (const auto& [bytes, message] : cases) {
    EXPECT_EQ(messageOf([&] { parseRestageControlRecord(bytes); }), message) << bytes;
  }
}

TEST_F(Restage, AStoredRecordOverTheSizeLimitIsRefused) {
  std::ofstream(apps() / restageControlName(kTransaction)) << std::string(65'537, ' ');
  EXPECT_EQ(messageOf([&] { restage(); }), "restage control exceeds size limit");
}

// Runs `body` in a forked child; the child's own exit status is returned.
int inChild(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    try {
      body();
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(2);  // the fault point was never reached
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A process that dies at any numbered point of the restage (or of its release) leaves
// objects that the next restage of the transaction removes: after it is destroyed nothing
// of the transaction is left.
TEST_F(Restage, DyingAtEveryFaultPointIsCleanedUpByTheNextRestage) {
  int covered = 0;
  for (int point = 0; point <= 12; ++point) {
    setArchive(sampleArchive());
    const int status = inChild([&] {
      ExitAt injector(point);
      auto result = restage(&injector);
      releaseArchiveRestage(result);
    });
    EXPECT_EQ(status, 0) << "point " << point << " was not reached";
    if (!fs::exists(stage())) setArchive(sampleArchive());
    {
      auto next = restage();
      EXPECT_EQ(appsContent(), (std::vector<std::string>{restageControlName(kTransaction), next->rootName}))
          << "point " << point;
    }
    EXPECT_TRUE(appsContent().empty()) << "point " << point;
    ++covered;
  }
  EXPECT_EQ(covered, 13);
}

}  // namespace archive_restage_test
}  // namespace ferrow::transactions
