#include "install_helper/transactions/inno_handoff.hpp"

#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/helper_executable_trust.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/runtime/release_descriptor_fixture.hpp"
#include "install_helper/transactions/directory_transaction_fixture.hpp"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace ferrow::transactions {
namespace inno_handoff_test {

using namespace ferrow::transactions::testing;
using runtime::internal::JsonObject;
using runtime::internal::JsonValue;
using runtime::internal::testing::TestSigningKey;

std::string handoffFailure(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

std::string signatureOf(const TestSigningKey& root, const TestSigningKey& signer, const std::string& bytes) {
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

TEST(InnoArguments, BuildsTheFixedSilentCommandLine) {
  const WindowsInnoInstallBlock block{.silentArgs = {"/SP-", "/VERYSILENT", "/NORESTART"}, .inheritInstallDirectory = true,
                                      .relaunchAfterInstall = false, .installedExecutableRelativePath = "Tool.exe",
                                      .installedExecutableSha256 = std::string(64, 'a'), .logFileName = "setup.log",
                                      .sha256Thumbprints = {std::string(64, 'b')}};
  const auto arguments = makeInnoArgumentVector(block, "C:\\Programs\\Tool", "C:\\Programs", InnoPathRules::windows);
  EXPECT_EQ(innoCommandLine("C:\\Programs\\.ferrow-inno.exe", arguments),
            "\"C:\\Programs\\.ferrow-inno.exe\" \"/SP-\" \"/VERYSILENT\" \"/NORESTART\" \"/DIR=C:\\Programs\\Tool\" "
            "\"/LOG=C:\\Programs\\setup.log\"");
  EXPECT_EQ(makeInnoArgumentVector(block, "/opt/tarvik/app", "/opt/tarvik").back(), "/LOG=/opt/tarvik/setup.log");
  const std::pair<std::string, std::string> quotes[] = {
      {"C:\\Data\\", "\"C:\\Data\\\\\""}, {"a\"b", "\"a\\\"b\""}, {"a\\\"b", "\"a\\\\\\\"b\""}, {"plain", "\"plain\""}, {"", "\"\""},
  };
  for (const auto& [in, want] : quotes) EXPECT_EQ(quoteWindowsArgument(in), want) << in;
  const std::string refused = "Inno execution paths are not canonical absolute paths";
  EXPECT_EQ(handoffFailure([&] { makeInnoArgumentVector(block, "opt/app", "/opt"); }), refused);
  EXPECT_EQ(handoffFailure([&] { makeInnoArgumentVector(block, "/opt/../app", "/opt"); }), refused);
  WindowsInnoInstallBlock badLog = block;
  badLog.logFileName = "a/b";
  EXPECT_EQ(handoffFailure([&] { makeInnoArgumentVector(badLog, "/opt/app", "/opt"); }), refused);
}

TEST(InnoOutcome, ClassifiesByWhatIsInstalled) {
  EXPECT_EQ(classifyInnoOutcome(false, true, true), 3);
  EXPECT_EQ(classifyInnoOutcome(false, false, false), 3);
  EXPECT_EQ(classifyInnoOutcome(false, true, false), 1);
  EXPECT_EQ(classifyInnoOutcome(false, false, true), 2);
  for (bool a : {false, true}) {
    for (bool b : {false, true}) EXPECT_EQ(classifyInnoOutcome(true, a, b), 0);
  }
}

class InnoHandoff : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "installed-application records are root's";
    base_ = protectedTestFolder("ferrow-handoff");
    fs::create_directories(base_ / "installed");
    fs::create_directories(apps() / "app");
    fs::create_directories(base_ / "payload");
    roots_ = {root_.publicKeyBytes()};
    signer_digest_ = signerDigest();
    putSigned(base_ / "payload" / "Tarvik.exe", "#!/bin/sh\necho new\n");
    putSigned(apps() / "app" / "Tarvik.exe", "#!/bin/sh\necho old\n");
    record("1.0.0", "41");
  }
  void TearDown() override {
    if (!base_.empty()) fs::remove_all(base_);
  }

  fs::path apps() const { return base_ / "apps"; }
  fs::path installer() const { return apps() / ".ferrow-inno-installer.exe"; }

  void putSigned(const fs::path& path, const std::string& bytes) {
    writeTextFile(path, bytes);
    fs::permissions(path, fs::perms(0755));
    writeTextFile(path.string() + ".sig", signatureOf(root_, signer_, bytes));
  }
  std::string signerDigest() {
    putSigned(base_ / "probe", "probe");
    const auto identity = helper::openFixedHelperExecutable((base_ / "probe").string(), roots_);
    return identity.signerCertificateSha256;
  }
  void record(const std::string& version, const std::string& build) {
    writeTextFile(base_ / "installed" / "tarvik.json",
                  "{\"DisplayVersion\":\"" + version + "\",\"FerrowBuildNumber\":\"" + build +
                      "\",\"FerrowPackageId\":\"tarvik.desktop\",\"InstallLocation\":\"" + (apps() / "app").string() + "\"}");
  }
  /// A signed installer script: it records its arguments, leaves a grandchild behind in a
  /// session of its own, installs the new version when told to, and exits with `exitCode`.
  void writeInstaller(bool installs, int exitCode) {
    const std::string out = (base_ / "run").string();
    std::string script = "#!/bin/sh\necho \"$@\" > " + out + ".args\n"
                         "setsid sleep 300 & echo $! > " + out + ".grandchild\n";
    if (installs) {
      script += "for a; do case $a in /DIR=*) dir=${a#/DIR=};; esac; done\n";
      script += "cp " + (base_ / "payload" / "Tarvik.exe").string() + " \"$dir\"/Tarvik.exe.new\n";
      script += "cp " + (base_ / "payload" / "Tarvik.exe.sig").string() + " \"$dir\"/Tarvik.exe.sig\n";
      script += "mv \"$dir\"/Tarvik.exe.new \"$dir\"/Tarvik.exe\n";
      script += "printf '%s' '{\"DisplayVersion\":\"1.1.0\",\"FerrowBuildNumber\":\"42\",\"FerrowPackageId\":"
                "\"tarvik.desktop\",\"InstallLocation\":\"" + (apps() / "app").string() + "\"}' > " +
                (base_ / "installed" / "tarvik.json").string() + "\n";
    }
    script += "exit " + std::to_string(exitCode) + "\n";
    putSigned(installer(), script);
  }
  WindowsInnoExpectation desired() const {
    return WindowsInnoExpectation{
        .installerPath = installer().string(), .installerSha256 = helper::sha256HexOf(readTextFile(installer())),
        .packageId = "tarvik.desktop", .version = "1.1.0", .buildNumber = 42,
        .installDirectory = (apps() / "app").string(), .logDirectory = apps().string(),
        .install = {.silentArgs = {"/VERYSILENT", "/NORESTART"}, .inheritInstallDirectory = true,
                    .relaunchAfterInstall = false, .installedExecutableRelativePath = "Tarvik.exe",
                    .installedExecutableSha256 = helper::sha256HexOf(readTextFile(base_ / "payload" / "Tarvik.exe")),
                    .logFileName = "install.log", .sha256Thumbprints = {signer_digest_}}};
  }
  WindowsInnoExpectation oldState() const {
    WindowsInnoExpectation old = desired();
    old.version = "1.0.0";
    old.buildNumber = 41;
    old.install.installedExecutableSha256 = helper::sha256HexOf("#!/bin/sh\necho old\n");
    return old;
  }
  bool matches(AuthenticodeProtectedWindowsInnoVerifier& verifier, const WindowsInnoExpectation& e) {
    try {
      verifier.verifyInstalledApplication(e);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  int outcomeAfterFailure(AuthenticodeProtectedWindowsInnoVerifier& verifier) {
    return classifyInnoOutcome(false, matches(verifier, desired()), matches(verifier, oldState()));
  }
  bool grandchildGone() {
    const pid_t pid = static_cast<pid_t>(std::stol(readTextFile(base_ / "run.grandchild")));
    return ::kill(pid, 0) != 0 && errno == ESRCH;
  }

  fs::path base_;
  TestSigningKey root_{1};
  TestSigningKey signer_{2};
  std::vector<std::string> roots_;
  std::string signer_digest_;
};

TEST_F(InnoHandoff, ASilentInstallRecordsTheNewVersionAndLeavesNoProcessBehind) {
  writeInstaller(true, 0);
  AuthenticodeProtectedWindowsInnoVerifier verifier(roots_, base_ / "installed");
  CreateProcessProtectedWindowsInnoRunner runner;
  const std::string identity = runInnoHandoff(desired(), verifier, runner);
  EXPECT_EQ(identity.rfind("inno-process:", 0), 0U);
  EXPECT_EQ(readTextFile(base_ / "run.args"),
            "/VERYSILENT /NORESTART /DIR=" + (apps() / "app").string() + " /LOG=" + (apps() / "install.log").string() + "\n");
  EXPECT_TRUE(grandchildGone());
  EXPECT_EQ(outcomeAfterFailure(verifier), 1);
}

TEST_F(InnoHandoff, AFailedRunIsJudgedByWhatIsInstalled) {
  AuthenticodeProtectedWindowsInnoVerifier verifier(roots_, base_ / "installed");
  CreateProcessProtectedWindowsInnoRunner runner;
  // Installed the new version, then failed: the new target stands.
  writeInstaller(true, 3);
  EXPECT_EQ(handoffFailure([&] { runInnoHandoff(desired(), verifier, runner); }), "protected Inno installer failed");
  EXPECT_TRUE(grandchildGone());
  EXPECT_EQ(outcomeAfterFailure(verifier), 1);
}

TEST_F(InnoHandoff, OldOrNeitherIdentityDecideRollBackOrManualAction) {
  AuthenticodeProtectedWindowsInnoVerifier verifier(roots_, base_ / "installed");
  CreateProcessProtectedWindowsInnoRunner runner;
  writeInstaller(false, 1);
  EXPECT_EQ(handoffFailure([&] { runInnoHandoff(desired(), verifier, runner); }), "protected Inno installer failed");
  EXPECT_EQ(outcomeAfterFailure(verifier), 2);
  fs::remove(base_ / "installed" / "tarvik.json");  // neither
  EXPECT_EQ(outcomeAfterFailure(verifier), 3);
  record("1.1.0", "42");  // the new record beside the old executable: still neither
  EXPECT_EQ(outcomeAfterFailure(verifier), 3);
}

TEST_F(InnoHandoff, RefusesAnInstallerOrExecutableOutsideTheAllowList) {
  writeInstaller(true, 0);
  AuthenticodeProtectedWindowsInnoVerifier verifier(roots_, base_ / "installed");
  CreateProcessProtectedWindowsInnoRunner runner;
  WindowsInnoExpectation other = desired();
  other.install.sha256Thumbprints = {std::string(64, 'f')};
  EXPECT_EQ(handoffFailure([&] { runInnoHandoff(other, verifier, runner); }), "protected Inno Authenticode identity mismatch");
  EXPECT_FALSE(fs::exists(base_ / "run.args"));  // never started
  WindowsInnoExpectation changed = desired();
  changed.installerSha256 = std::string(64, 'e');
  EXPECT_EQ(handoffFailure([&] { verifier.verifyInstaller(changed); }), "protected Inno Authenticode identity mismatch");
  runInnoHandoff(desired(), verifier, runner);
  EXPECT_EQ(handoffFailure([&] { verifier.verifyInstalledApplication(other); }),
            "protected Inno Authenticode identity mismatch");
  WindowsInnoExpectation build = desired();
  build.buildNumber = 43;
  EXPECT_EQ(handoffFailure([&] { verifier.verifyInstalledApplication(build); }),
            "protected Inno package identity, version, or build mismatch");
}

}  // namespace inno_handoff_test
}  // namespace ferrow::transactions
