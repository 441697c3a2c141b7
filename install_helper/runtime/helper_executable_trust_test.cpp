#include "install_helper/runtime/helper_executable_trust.hpp"

#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/runtime/release_descriptor_fixture.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace ferrow::helper {
namespace executable_trust_test {

namespace fs = std::filesystem;
using runtime::internal::JsonObject;
using runtime::internal::JsonValue;
using runtime::internal::testing::TestSigningKey;

std::string base64Of(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.find('\0'));
  return out;
}

struct SignatureParts {
  std::string publisher = "Tarvik Labs";
  const TestSigningKey* root = nullptr;
  const TestSigningKey* signer = nullptr;
  std::string digest;
};

std::string signatureText(const SignatureParts& p) {
  JsonObject certificate;
  certificate["publisher"] = JsonValue::fromString(p.publisher);
  certificate["signerPublicKey"] = JsonValue::fromString(base64Of(p.signer->publicKeyBytes()));
  const JsonValue certificateValue = JsonValue::fromObject(certificate);
  JsonObject doc;
  doc["certificate"] = certificateValue;
  doc["certificateSignature"] = JsonValue::fromString(p.root->signatureBase64(serializeCanonicalJson(certificateValue)));
  doc["fileSha256"] = JsonValue::fromString(p.digest);
  doc["schemaVersion"] = JsonValue::fromInteger(1);
  doc["signature"] = JsonValue::fromString(p.signer->signatureBase64(p.digest));
  return serializeCanonicalJson(JsonValue::fromObject(doc));
}

std::string messageOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const WindowsHelperTrustError& error) {
    return error.what();
  }
  return "";
}

class ExecutableTrust : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::current_path() / "ferrow-exe-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = fs::canonical(pattern);
    fs::permissions(dir_, fs::perms(0755));
    exe_ = (dir_ / "ferrow_install_helper").string();
    writeExecutable("#!/bin/sh\necho helper\n");
    sign({});
    roots_ = {root_.publicKeyBytes()};
  }
  void TearDown() override { fs::remove_all(dir_); }

  void writeExecutable(const std::string& bytes) {
    std::ofstream(exe_, std::ios::binary | std::ios::trunc) << bytes;
    fs::permissions(exe_, fs::perms(0755));
  }
  std::string digest() const {
    std::ifstream in(exe_, std::ios::binary);
    return sha256HexOf(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  void sign(SignatureParts parts) {
    if (parts.root == nullptr) parts.root = &root_;
    if (parts.signer == nullptr) parts.signer = &signer_;
    if (parts.digest.empty()) parts.digest = digest();
    std::ofstream(exe_ + ".sig", std::ios::binary | std::ios::trunc) << signatureText(parts);
  }
  HelperTrustPolicy privileged() const {
    return HelperTrustPolicy{.helperSha256 = digest(),
                             .helperSigner = {.kind = "publisher", .value = "Tarvik Labs"},
                             .installRoots = {dir_.string()}};
  }

  TestSigningKey root_{1};
  TestSigningKey signer_{2};
  TestSigningKey stranger_{3};
  fs::path dir_;
  std::string exe_;
  std::vector<std::string> roots_;
};

TEST_F(ExecutableTrust, ASignedExecutableIsTrustedFromItsDescriptor) {
  const VerifiedExecutableIdentity id = openFixedHelperExecutable(exe_, roots_);
  EXPECT_TRUE(id.trusted);
  EXPECT_EQ(id.publisher, "Tarvik Labs");
  EXPECT_EQ(id.signerCertificateSha256.size(), 64u);
  EXPECT_EQ(id.sha256, digest());
  EXPECT_EQ(id.path, exe_);
  EXPECT_TRUE(pathMatchesFileIdentity(exe_, id));
  if (id.protectedLocation) {
    verifyHelperTrust(id, privileged(), true);
  } else {
    verifyHelperTrust(id, privileged(), false);
    EXPECT_EQ(messageOf([&] { verifyHelperTrust(id, privileged(), true); }), "helper is in a user-writable location");
  }
}

TEST_F(ExecutableTrust, BadSignaturesAreUntrusted) {
  const std::function<void()> spoilers[] = {
      [&] { sign({.root = &stranger_, .digest = {}}); },
      [&] { sign({.digest = std::string(64, 'a')}); },
      [&] { sign({.publisher = "", .digest = {}}); },
      [&] {
        sign({});
        writeExecutable("#!/bin/sh\necho helpeR\n");
      },
      [&] { fs::remove(exe_ + ".sig"); },
      [&] { std::ofstream(exe_ + ".sig") << signatureText({.root = &root_, .signer = &signer_, .digest = digest()}) << "\n"; },
  };
  for (const auto& spoil : spoilers) {
    writeExecutable("#!/bin/sh\necho helper\n");
    spoil();
    const VerifiedExecutableIdentity id = openFixedHelperExecutable(exe_, roots_);
    EXPECT_FALSE(id.trusted);
    EXPECT_EQ(messageOf([&] { verifyHelperTrust(id, privileged(), false); }), "unsigned or untrusted helper");
  }
}

TEST_F(ExecutableTrust, ARevokedSignerIsUntrustedAndOtherSignersOfItsRootStay) {
  using runtime::internal::testing::base64OfBytes;
  using runtime::internal::testing::signerRevocationListText;
  const std::string revokedKey = base64OfBytes(signer_.publicKeyBytes());
  const std::string otherKey = base64OfBytes(stranger_.publicKeyBytes());
  const std::vector<std::string> sorted =
      revokedKey < otherKey ? std::vector<std::string>{revokedKey, otherKey} : std::vector<std::string>{otherKey, revokedKey};
  const std::vector<std::string> unsorted{sorted[1], sorted[0]};
  const std::string valid = signerRevocationListText(root_, {revokedKey});
  const std::pair<std::string, std::string> lists[] = {
      {valid, ""},
      {signerRevocationListText(root_, {}), ""},
      {signerRevocationListText(root_, sorted), ""},
      {signerRevocationListText(stranger_, {revokedKey}), "signer revocation list is invalid"},
      {signerRevocationListText(root_, unsorted), "signer revocation list is invalid"},
      {signerRevocationListText(root_, {revokedKey, revokedKey}), "signer revocation list is invalid"},
      {signerRevocationListText(root_, {base64OfBytes("short")}), "signer revocation list is invalid"},
      {valid + "\n", "signer revocation list is invalid"},
      {"{}", "signer revocation list is invalid"},
      // The sequence numbers the root's lists from 0; it is part of what the root signed.
      {signerRevocationListText(root_, {revokedKey}, 7), ""},
      {signerRevocationListText(root_, {revokedKey}, -1), "signer revocation list is invalid"},
      {[&] {
         std::string text = signerRevocationListText(root_, {revokedKey}, 7);
         text.replace(text.find("\"sequence\":7"), 12, "\"sequence\":8");
         return text;
       }(),
       "signer revocation list is invalid"},
  };
  for (const auto& [text, want] : lists) {
    EXPECT_EQ(messageOf([&] { (void)readSignerRevocationList(text, roots_); }), want) << text;
  }
  EXPECT_EQ(readSignerRevocationList(valid, roots_),
            (SignerRevocationList{.sequence = 0, .revokedKeys = {signer_.publicKeyBytes()}}));
  EXPECT_EQ(readSignerRevocationList(signerRevocationListText(root_, {}, 7), roots_).sequence, 7);

  // The helper's signer is revoked: its signature no longer counts; a signer the same root
  // certified and the list does not name still does.
  setRevokedSignerKeys(readSignerRevocationList(valid, roots_).revokedKeys);
  EXPECT_FALSE(openFixedHelperExecutable(exe_, roots_).trusted);
  sign({.root = &root_, .signer = &stranger_, .digest = {}});
  EXPECT_TRUE(openFixedHelperExecutable(exe_, roots_).trusted);
  setRevokedSignerKeys({});
  sign({});
  EXPECT_TRUE(openFixedHelperExecutable(exe_, roots_).trusted);
}

TEST_F(ExecutableTrust, ACopyWithTheSameBytesIsAnotherFile) {
  const VerifiedExecutableIdentity id = openFixedHelperExecutable(exe_, roots_);
  const int held = ::open(exe_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  EXPECT_TRUE(handleMatchesFileIdentity(held, id));
  fs::copy_file(exe_, exe_ + ".new");
  fs::rename(exe_ + ".new", exe_);
  EXPECT_FALSE(pathMatchesFileIdentity(exe_, id));
  EXPECT_FALSE(handleMatchesFileIdentity(held, id));  // its final path is now marked deleted
  ::close(held);
  EXPECT_FALSE(handleMatchesFileIdentity(-1, id));
}

TEST_F(ExecutableTrust, AStartedPathThroughALinkIsRefused) {
  fs::create_directory_symlink(dir_, dir_.string() + "-link");
  const std::string viaLink = dir_.string() + "-link/ferrow_install_helper";
  EXPECT_EQ(messageOf([&] { openFixedHelperExecutable(viaLink, roots_); }), "retained helper path mismatch");
  fs::remove(dir_.string() + "-link");
  fs::create_symlink(exe_, dir_ / "alias");
  EXPECT_EQ(messageOf([&] { openFixedHelperExecutable((dir_ / "alias").string(), roots_); }),
            "cannot open fixed helper executable");
  EXPECT_EQ(messageOf([&] { verifyRetainedHelperHandle(-1, exe_, roots_); }), "retained helper handle is invalid");
}

TEST_F(ExecutableTrust, SealedPolicyRules) {
  const VerifiedExecutableIdentity id = openFixedHelperExecutable(exe_, roots_);
  auto policy = [&](const std::function<void(HelperTrustPolicy&)>& change) {
    HelperTrustPolicy p = privileged();
    change(p);
    return p;
  };
  const HelperTrustPolicy portable{.helperSha256 = digest(), .portable = true, .helperSigner = {"sha256", digest()}, .installRoots = {}};
  verifyHelperTrust(id, portable, false);
  const std::pair<HelperTrustPolicy, std::string> cases[] = {
      {policy([](auto& p) { p.helperSha256 = std::string(64, 'f'); }), "helper digest mismatch"},
      {policy([](auto& p) { p.helperSigner.value = "tarvik labs"; }), "helper Authenticode publisher mismatch"},
      {policy([](auto& p) { p.helperSigner.value = "Tarvik\xff"; }), "invalid publisher UTF-8"},
      {policy([&](auto& p) { p.installRoots = {dir_.string() + "x", "/opt"}; }), "helper is outside sealed install roots"},
      {policy([&](auto& p) { p.installRoots = {exe_}; }), "helper is outside sealed install roots"},
      {HelperTrustPolicy{.helperSha256 = digest(), .portable = true, .helperSigner = {"publisher", "Tarvik Labs"}, .installRoots = {}},
       "portable helper cannot acquire elevation authority"},
      {HelperTrustPolicy{.helperSha256 = digest(), .portable = true, .helperSigner = {"sha256", digest()}, .installRoots = {"/opt"}},
       "portable helper cannot acquire elevation authority"},
  };
  for (const auto& [sealed, message] : cases) {
    EXPECT_EQ(messageOf([&] { verifyHelperTrust(id, sealed, false); }), message);
  }
  EXPECT_EQ(messageOf([&] { verifyHelperTrust(id, portable, true); }), "portable helper cannot acquire elevation authority");
}

TEST(PathWithinRoot, PrefixMustEndAtASeparator) {
  EXPECT_TRUE(isPathWithinRoot("/opt/App/ferrow_install_helper", "/opt/App"));
  EXPECT_FALSE(isPathWithinRoot("/opt/Apps/ferrow_install_helper", "/opt/App"));
  EXPECT_FALSE(isPathWithinRoot("/opt/App", "/opt/App"));
  EXPECT_FALSE(isPathWithinRoot("/opt/app/x", "/opt/App"));
  EXPECT_TRUE(isWindowsPathWithinRoot("C:\\Program Files\\App\\helper.exe", "c:/program files/APP"));
  EXPECT_TRUE(isWindowsPathWithinRoot("\\\\?\\C:\\Program Files\\App\\helper.exe", "C:\\Program Files\\App\\"));
  EXPECT_FALSE(isWindowsPathWithinRoot("C:\\Program Files\\Apps\\helper.exe", "C:\\Program Files\\App"));
  EXPECT_FALSE(isWindowsPathWithinRoot("C:\\helper.exe", "C:\\"));
  EXPECT_EQ(foldWindowsPath("\\\\?\\C:\\A/B\\\\"), "c:\\a\\b");
}

}  // namespace executable_trust_test
}  // namespace ferrow::helper
