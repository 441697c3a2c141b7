#include "install_helper/transactions/inno_restage.hpp"

#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/runtime/release_descriptor_fixture.hpp"
#include "install_helper/transactions/directory_transaction_fixture.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace ferrow::transactions {
namespace inno_restage_test {

using namespace ferrow::transactions::testing;
using runtime::internal::JsonObject;
using runtime::internal::JsonValue;
using runtime::internal::testing::TestSigningKey;

std::string innoBase64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.find('\0'));
  return out;
}

std::string innoSignature(const TestSigningKey& root, const TestSigningKey& signer, const std::string& digest) {
  JsonObject certificate;
  certificate["publisher"] = JsonValue::fromString("Tarvik Labs");
  certificate["signerPublicKey"] = JsonValue::fromString(innoBase64(signer.publicKeyBytes()));
  const JsonValue certificateValue = JsonValue::fromObject(certificate);
  JsonObject doc;
  doc["certificate"] = certificateValue;
  doc["certificateSignature"] = JsonValue::fromString(root.signatureBase64(serializeCanonicalJson(certificateValue)));
  doc["fileSha256"] = JsonValue::fromString(digest);
  doc["schemaVersion"] = JsonValue::fromInteger(1);
  doc["signature"] = JsonValue::fromString(signer.signatureBase64(digest));
  return serializeCanonicalJson(JsonValue::fromObject(doc));
}

std::string failureText(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

class InnoRestage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the restaged installer is root's";
    std::string pattern = (fs::temp_directory_path() / "ferrow-inno-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base_ = fs::canonical(pattern);
    fs::create_directories(base_ / "apps" / "app");
    writeTextFile(installer(), bytes_);
    writeTextFile(installer().string() + ".sig", innoSignature(root_, signer_, digest()));
    roots_ = {root_.publicKeyBytes()};
  }
  void TearDown() override {
    if (!base_.empty()) fs::remove_all(base_);
  }

  fs::path installer() const { return base_ / "stage" / "installer.exe"; }
  fs::path apps() const { return base_ / "apps"; }
  std::string digest() const { return helper::sha256HexOf(bytes_); }
  fs::path restaged() const { return apps() / innoInstallerLeaf(kTransactionId); }
  std::int64_t length() const { return static_cast<std::int64_t>(bytes_.size()); }

  std::unique_ptr<ProtectedInnoRestage> restage() {
    return restageInnoInstaller(installer().string(), apps().string(), kTransactionId, digest(), length(), caller_.get(),
                                roots_);
  }

  fs::path base_;
  std::string bytes_ = "#!/bin/sh\necho installer\n" + std::string(100'000, '#') + "\n";
  TestSigningKey root_{1};
  TestSigningKey signer_{2};
  std::vector<std::string> roots_;
  UniqueHandle caller_{::open("/", O_RDONLY | O_CLOEXEC)};
};

TEST_F(InnoRestage, RefusesABadRequestOrAChangedSourceBeforeCopying) {
  const std::string invalid = "protected Inno restage request is invalid";
  const std::string changed = "source Inno installer changed before protected restage";
  auto attempt = [&](const std::string& id, const std::string& sha, std::int64_t len, int caller) {
    return failureText([&] { restageInnoInstaller(installer().string(), apps().string(), id, sha, len, caller, roots_); });
  };
  std::string upper = kTransactionId;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(attempt(upper, digest(), length(), caller_.get()), invalid);
  EXPECT_EQ(attempt(kTransactionId, digest().substr(1), length(), caller_.get()), invalid);
  EXPECT_EQ(attempt(kTransactionId, digest(), 0, caller_.get()), invalid);
  EXPECT_EQ(attempt(kTransactionId, digest(), length(), -1), invalid);
  EXPECT_EQ(attempt(kTransactionId, std::string(64, 'b'), length(), caller_.get()), changed);
  EXPECT_EQ(attempt(kTransactionId, digest(), length() + 1, caller_.get()), changed);
  std::vector<std::string> strangers{TestSigningKey(7).publicKeyBytes()};
  EXPECT_EQ(failureText([&] {
              restageInnoInstaller(installer().string(), apps().string(), kTransactionId, digest(), length(),
                                   caller_.get(), strangers);
            }),
            changed);
  EXPECT_EQ(namesIn(apps()), (std::vector<std::string>{"app"}));
}

TEST_F(InnoRestage, TheCopyIsRootsAndLivesUntilPreservedOrCleanedUp) {
  {
    auto r = restage();
    EXPECT_EQ(r->path(), restaged().string());
    struct stat st {};
    ASSERT_EQ(::stat(restaged().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0U);
    EXPECT_EQ(st.st_mode & 07777, 0755U);
    EXPECT_EQ(readTextFile(restaged()), bytes_);
    EXPECT_TRUE(fs::exists(restaged().string() + ".sig"));
  }
  // Released unpreserved: both files go.
  EXPECT_EQ(namesIn(apps()), (std::vector<std::string>{"app"}));
  {
    auto r = restage();
    r->preserve();
  }
  EXPECT_TRUE(fs::exists(restaged()));
  // A leftover of the same transaction is never reused.
  EXPECT_FALSE(failureText([&] { restage(); }).empty());
  EXPECT_EQ(readTextFile(restaged()), bytes_);
  recoverProtectedInnoCleanup(restaged().string(), digest(), length(), roots_);
  EXPECT_EQ(namesIn(apps()), (std::vector<std::string>{"app"}));
  recoverProtectedInnoCleanup(restaged().string(), digest(), length(), roots_);  // already gone

  auto r = restage();
  r->preserve();
  r->cleanup();
  r->cleanup();
  EXPECT_EQ(namesIn(apps()), (std::vector<std::string>{"app"}));
}

TEST_F(InnoRestage, AReplacedCopyIsRefusedAndLeftInPlace) {
  auto r = restage();
  r->preserve();
  writeTextFile(apps() / "swap", "not the installer");
  fs::rename(apps() / "swap", restaged());
  EXPECT_EQ(failureText([&] { r->cleanup(); }), "protected Inno restage identity changed before cleanup");
  EXPECT_EQ(readTextFile(restaged()), "not the installer");
  EXPECT_EQ(failureText([&] { recoverProtectedInnoCleanup(restaged().string(), digest(), length(), roots_); }),
            "recovered protected Inno restage identity changed");
  EXPECT_EQ(readTextFile(restaged()), "not the installer");
  EXPECT_EQ(failureText([&] { recoverProtectedInnoCleanup("relative/x.exe", digest(), length(), roots_); }),
            "recovered protected Inno cleanup request is invalid");
}

TEST_F(InnoRestage, TheTargetParentMustBeARealDirectory) {
  fs::create_symlink(apps(), base_ / "link");
  writeTextFile(base_ / "file", "x");
  auto into = [&](const fs::path& parent) {
    return failureText([&] {
      restageInnoInstaller(installer().string(), parent.string(), kTransactionId, digest(), length(), caller_.get(), roots_);
    });
  };
  EXPECT_EQ(into(base_ / "link"), "reparse-point identity rejected");
  EXPECT_EQ(into(base_ / "file"), "protected Inno target parent is not authoritative");
  EXPECT_EQ(into(base_ / "missing"), "protected Inno target parent is unavailable");
}

}  // namespace inno_restage_test
}  // namespace ferrow::transactions
