#include "install_helper/installer/tarvik_installer.hpp"

#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/helper_executable_trust.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/runtime/release_descriptor_fixture.hpp"
#include "install_helper/transactions/directory_transaction_fixture.hpp"
#include "install_helper/transactions/inno_handoff.hpp"
#include "platform/zip/zip_writer.hpp"

#include <stdlib.h>

#include <gtest/gtest.h>

namespace ferrow::installer {
namespace tarvik_installer_test {

using namespace ferrow::transactions;
using namespace ferrow::transactions::testing;
using runtime::internal::JsonObject;
using runtime::internal::JsonValue;
using runtime::internal::testing::TestSigningKey;

std::string installerSignature(const TestSigningKey& root, const TestSigningKey& signer, const std::string& bytes) {
  auto base64 = [](const std::string& raw) {
    std::string out(sodium_base64_ENCODED_LEN(raw.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.find('\0'));
    return out;
  };
  const std::string digest = helper::sha256HexOf(bytes);
  JsonObject certificate;
  certificate["publisher"] = JsonValue::fromString("Tarvik Labs");
  certificate["signerPublicKey"] = JsonValue::fromString(base64(signer.publicKeyBytes()));
  const JsonValue certificateValue = JsonValue::fromObject(certificate);
  JsonObject doc;
  doc["certificate"] = certificateValue;
  doc["certificateSignature"] = JsonValue::fromString(root.signatureBase64(serializeCanonicalJson(certificateValue)));
  doc["fileSha256"] = JsonValue::fromString(digest);
  doc["schemaVersion"] = JsonValue::fromInteger(1);
  doc["signature"] = JsonValue::fromString(signer.signatureBase64(digest));
  return serializeCanonicalJson(JsonValue::fromObject(doc));
}

TEST(TarvikInstallerArguments, TakesOnlyTheFixedSwitchesAndAbsolutePaths) {
  const std::vector<std::string> ok{"/SP-", "/VERYSILENT", "/NORESTART", "/DIR=/opt/tarvik/app", "/LOG=/opt/tarvik/i.log"};
  const InstallerArguments parsed = parseInstallerArguments(ok);
  EXPECT_EQ(parsed.directory, "/opt/tarvik/app");
  EXPECT_EQ(parsed.log, "/opt/tarvik/i.log");
  EXPECT_EQ(parsed.switches, (std::vector<std::string>{"/SP-", "/VERYSILENT", "/NORESTART"}));
  const std::vector<std::vector<std::string>> refused{
      {"/VERYSILENT"},                              // no directory
      {"/DIR=opt/app"},                             // relative
      {"/DIR=/opt/../app"},                         // not normal
      {"/DIR=/opt/app", "/DIR=/opt/other"},         // twice
      {"/DIR=/opt/app", "/verysilent"},             // switches are case-sensitive
      {"/DIR=/opt/app", "/VERYSILENT", "/VERYSILENT"},
      {"/DIR=/opt/app", "--evil"},
  };
  for (const auto& arguments : refused) EXPECT_EQ(runTarvikInstaller(arguments, "/nonexistent"), 2) << arguments.back();
}

class TarvikInstallerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "installs root's files";
    base_ = protectedTestFolder("ferrow-installer");
    fs::create_directories(base_ / "installed");
    writeTextFile(app() / "Tarvik.exe", "#!/bin/sh\necho old\n");
    writeTextFile(app() / "old-only.txt", "old\n");
    ::setenv("TARVIK_INSTALLER_RECORDS_DIR", (base_ / "installed").c_str(), 1);
    roots_ = {root_.publicKeyBytes()};
  }
  void TearDown() override {
    ::unsetenv("TARVIK_INSTALLER_RECORDS_DIR");
    if (!base_.empty()) fs::remove_all(base_);
  }
  fs::path app() const { return base_ / "apps" / "app"; }
  fs::path installer() const { return base_ / "apps" / (".ferrow-inno-" + kTransactionId + ".exe"); }

  /// The real installer program with a payload of the new version appended, signed.
  void writeInstaller() {
    tarvik::platform::ZipWriter writer;
    tarvik::platform::ZipWriter::FileOptions executable;
    executable.mode = 0100755;
    writer.addFile("Tarvik.exe", newExecutable_, executable);
    writer.addFile("Tarvik.exe.sig", installerSignature(root_, signer_, newExecutable_));
    writer.addFile("share/readme.txt", "new\n");
    writer.addFile(kInstallerManifestName, "{\"buildNumber\":42,\"packageId\":\"tarvik.desktop\",\"version\":\"1.1.0\"}");
    const std::string file = appendInstallerPayload(readTextFile(TARVIK_INSTALLER_PATH), writer.finish());
    writeTextFile(installer(), file);
    fs::permissions(installer(), fs::perms(0755));
    writeTextFile(installer().string() + ".sig", installerSignature(root_, signer_, file));
  }
  WindowsInnoExpectation expectation() {
    writeTextFile(base_ / "probe", "probe");
    writeTextFile(base_ / "probe.sig", installerSignature(root_, signer_, "probe"));
    const std::string signer = helper::openFixedHelperExecutable((base_ / "probe").string(), roots_).signerCertificateSha256;
    return WindowsInnoExpectation{
        .installerPath = installer().string(), .installerSha256 = helper::sha256HexOf(readTextFile(installer())),
        .packageId = "tarvik.desktop", .version = "1.1.0", .buildNumber = 42, .installDirectory = app().string(),
        .logDirectory = (base_ / "apps").string(),
        .install = {.silentArgs = {"/SP-", "/VERYSILENT", "/NORESTART"}, .inheritInstallDirectory = true,
                    .relaunchAfterInstall = true, .installedExecutableRelativePath = "Tarvik.exe",
                    .installedExecutableSha256 = helper::sha256HexOf(newExecutable_), .logFileName = "install.log",
                    .sha256Thumbprints = {signer}}};
  }

  fs::path base_;
  TestSigningKey root_{1};
  TestSigningKey signer_{2};
  std::vector<std::string> roots_;
  std::string newExecutable_ = "#!/bin/sh\necho new\n";
};

TEST_F(TarvikInstallerRun, ASilentInstallReplacesTheDirectoryAndRecordsTheNewVersion) {
  writeInstaller();
  AuthenticodeProtectedWindowsInnoVerifier verifier(roots_, base_ / "installed");
  CreateProcessProtectedWindowsInnoRunner runner;
  const WindowsInnoExpectation desired = expectation();
  std::string identity;
  try {
    identity = runInnoHandoff(desired, verifier, runner);
  } catch (const std::exception& error) {
    ADD_FAILURE() << error.what() << "\n" << readTextFile(base_ / "apps" / "install.log");
  }
  EXPECT_EQ(identity.rfind("inno-process:", 0), 0U);
  EXPECT_EQ(treeContents(app()), (std::map<std::string, std::string>{
                                     {".ferrow_install_identity.json", "{\"packageId\":\"tarvik.desktop\",\"schemaVersion\":1}"},
                                     {"Tarvik.exe", newExecutable_},
                                     {"Tarvik.exe.sig", installerSignature(root_, signer_, newExecutable_)},
                                     {"share", "dir"},
                                     {"share/readme.txt", "new\n"},
                                     {kInstallerManifestName, "{\"buildNumber\":42,\"packageId\":\"tarvik.desktop\",\"version\":\"1.1.0\"}"}}));
  EXPECT_NE(readTextFile(base_ / "apps" / "install.log").find("installed"), std::string::npos);
  EXPECT_TRUE(installedApplicationRecordMatches(app().string(), "tarvik.desktop", "1.1.0", 42, base_ / "installed"));
  EXPECT_EQ(namesIn(base_ / "apps"), (std::vector<std::string>{installer().filename().string(),
                                                               installer().filename().string() + ".sig", "app",
                                                               "install.log"}));
}

TEST_F(TarvikInstallerRun, AnInstallerWithoutItsPayloadFailsAndChangesNothing) {
  const std::string bare = readTextFile(TARVIK_INSTALLER_PATH);
  writeTextFile(installer(), bare);
  fs::permissions(installer(), fs::perms(0755));
  writeTextFile(installer().string() + ".sig", installerSignature(root_, signer_, bare));
  AuthenticodeProtectedWindowsInnoVerifier verifier(roots_, base_ / "installed");
  CreateProcessProtectedWindowsInnoRunner runner;
  WindowsInnoExpectation desired = expectation();
  desired.installerSha256 = helper::sha256HexOf(bare);
  std::string failure;
  try {
    runInnoHandoff(desired, verifier, runner);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  EXPECT_EQ(failure, "protected Inno installer failed");
  EXPECT_EQ(readTextFile(app() / "Tarvik.exe"), "#!/bin/sh\necho old\n");
  EXPECT_NE(readTextFile(base_ / "apps" / "install.log").find("failed: installer payload is missing"), std::string::npos);
}

}  // namespace tarvik_installer_test
}  // namespace ferrow::installer
