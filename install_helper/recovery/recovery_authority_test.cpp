#include "install_helper/recovery/recovery_authority.hpp"

#include "install_helper/recovery/persistent_recovery_error.hpp"
#include "install_helper/recovery/recovery_checks.hpp"
#include "install_helper/recovery/recovery_site_fixture.hpp"

#include <gtest/gtest.h>

namespace ferrow::recovery {
namespace recovery_authority_test {

using namespace testing;

std::string authorityFailure(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

helper::VerifiedExecutableIdentity identityWith(bool trusted, const std::string& publisher, const std::string& digest) {
  helper::VerifiedExecutableIdentity identity;
  identity.trusted = trusted;
  identity.publisher = publisher;
  identity.sha256 = digest;
  return identity;
}

TEST(RecoveryAuthority, AllowedApplicationIsPinnedByDigestOrByExactPublisher) {
  const std::string digest(64, 'd');
  HelperPolicy portable;
  portable.portable = true;
  HelperPolicy protectedPolicy;
  protectedPolicy.allowedApplicationSigner = {"publisher", "Tarvik Labs"};
  struct Case {
    const char* name;
    runtime::internal::AllowedSigner signer;
    bool portable;
    helper::VerifiedExecutableIdentity identity;
    bool allowed;
  };
  const Case cases[] = {
      {"portable digest", {"sha256", digest}, true, identityWith(true, "x", digest), true},
      {"portable other digest", {"sha256", digest}, true, identityWith(true, "x", std::string(64, 'e')), false},
      {"portable kind other than sha256", {"SHA256", digest}, true, identityWith(true, "x", digest), false},
      {"portable untrusted", {"sha256", digest}, true, identityWith(false, "x", digest), false},
      {"protected publisher", {"publisher", "Tarvik Labs"}, false, identityWith(true, "Tarvik Labs", digest), true},
      {"protected letter case", {"publisher", "Tarvik Labs"}, false, identityWith(true, "tarvik labs", digest), false},
      {"protected kind ignored", {"sha256", "Tarvik Labs"}, false, identityWith(true, "Tarvik Labs", digest), true},
      {"protected untrusted", {"publisher", "Tarvik Labs"}, false, identityWith(false, "Tarvik Labs", digest), false},
  };
  for (const Case& c : cases) {
    HelperPolicy policy;
    policy.portable = c.portable;
    policy.allowedApplicationSigner = c.signer;
    EXPECT_EQ(isAllowedApplication(c.identity, policy), c.allowed) << c.name;
  }
  protectedPolicy.allowedApplicationSigner.value.clear();
  EXPECT_THROW(isAllowedApplication(identityWith(true, "", digest), protectedPolicy), WindowsPersistentRecoveryError);
  protectedPolicy.allowedApplicationSigner.value = "\xff";
  EXPECT_THROW(isAllowedApplication(identityWith(true, "\xff", digest), protectedPolicy), WindowsPersistentRecoveryError);
}

TEST(RecoveryAuthority, AutonomousRecoveryNeedsTheAuthorityOfItsKindOfHost) {
  RecoverySite site(false);
  HelperPolicy policy = site.policy();
  const RecoveryTrust trust = site.trust();
  const ProcessUserState user{.user = 1000, .userSidString = "uid:1000", .elevated = false, .localSystem = false};
  const ProcessUserState setId{.user = 1000, .userSidString = "uid:1000", .elevated = true, .localSystem = false};
  const ProcessUserState root{.user = 0, .userSidString = "uid:0", .elevated = false, .localSystem = true};
  const std::string helperPath = site.executable().string();

  EXPECT_EQ(authorityFailure([&] { verifyAutonomousRecoveryProcess(policy, trust, user, helperPath, {}); }),
            "protected autonomous recovery requires LocalSystem");
  EXPECT_EQ(authorityFailure([&] { verifyAutonomousRecoveryProcess(policy, trust, setId, helperPath, {}); }),
            "protected autonomous recovery requires LocalSystem");
  // As root the helper's own file must be the sealed, signed helper.
  EXPECT_EQ(authorityFailure([&] { verifyAutonomousRecoveryProcess(policy, trust, root, helperPath, {}); }),
            "helper digest mismatch");

  HelperPolicy portable = policy;
  portable.portable = true;
  int hostChecks = 0;
  const auto host = [&](const HelperPolicy&) { ++hostChecks; };
  EXPECT_EQ(authorityFailure([&] { verifyAutonomousRecoveryProcess(portable, trust, setId, "", host); }),
            "portable autonomous recovery host authority is rejected");
  EXPECT_EQ(authorityFailure([&] { verifyAutonomousRecoveryProcess(portable, trust, root, "", host); }),
            "portable autonomous recovery host authority is rejected");
  EXPECT_EQ(authorityFailure([&] { verifyAutonomousRecoveryProcess(portable, trust, user, "", host); }), "");
  EXPECT_EQ(hostChecks, 3);
  const auto otherHost = [](const HelperPolicy&) {
    throw WindowsPersistentRecoveryError("portable recovery host policy differs from the transaction policy");
  };
  EXPECT_EQ(authorityFailure([&] { verifyAutonomousRecoveryProcess(portable, trust, user, "", otherHost); }),
            "portable recovery host policy differs from the transaction policy");
}

TEST(RecoveryAuthority, ProtectedAutonomousRecoveryProvesItsOwnSealedExecutable) {
  if (::geteuid() != 0) GTEST_SKIP() << "a protected location is root's";
  RecoverySite site(false);
  HelperPolicy policy = site.policy();
  policy.helperEndpointIdentitySha256 = site.oldIdentity.executableSha256;
  policy.allowedHelperSigner = {"publisher", "Tarvik Labs"};
  policy.allowedInstallRoots = {site.apps.string()};
  const ProcessUserState root{.user = 0, .userSidString = "uid:0", .elevated = false, .localSystem = true};
  EXPECT_EQ(authorityFailure([&] {
              verifyAutonomousRecoveryProcess(policy, site.trust(), root, site.executable().string(), {});
            }),
            "");
  policy.allowedInstallRoots = {(site.base / "elsewhere").string()};
  EXPECT_EQ(authorityFailure([&] {
              verifyAutonomousRecoveryProcess(policy, site.trust(), root, site.executable().string(), {});
            }),
            "helper is outside sealed install roots");
}

class CallerChecks : public ::testing::Test {
 protected:
  CallerChecks() : site_(false, AppKind::sleeper) {
    record_ = sampleRecord();
    record_.targetPathHint = site_.target().string();
    auto journal = sampleDirectoryJournal();
    journal.expectedPayloadIdentity.executableRelativePath = "bin/tarvik";
    bindJournal(record_, journal.toCanonicalJson());
  }
  std::string verifyApplication(const fs::path& executable, const PersistentTransactionRecord& record,
                                bool portable = false) {
    RunningCaller caller(executable);
    HelperPolicy policy = site_.policy();
    policy.portable = portable;
    return authorityFailure(
        [&] { verifyCallerIsTransactionApplication(policy, site_.trust(), &caller.process, record); });
  }

  RecoverySite site_;
  PersistentTransactionRecord record_;
};

TEST_F(CallerChecks, TheCallerMustBeASignedApplicationStartedFromItsOwnFile) {
  const RecoveryTrust trust = site_.trust();
  EXPECT_EQ(authorityFailure([&] { authorizeRecoveryCaller(site_.livePolicy, trust, nullptr); }),
            "recovery caller process is invalid");
  {
    RunningCaller caller(site_.executable());
    EXPECT_EQ(authorityFailure([&] { authorizeRecoveryCaller(site_.livePolicy, trust, &caller.process); }), "");
    EXPECT_EQ(recoveryCallerExecutablePath(&caller.process), site_.executable().string());
  }
  fs::remove(site_.executable().string() + ".sig");
  RunningCaller unsigned_(site_.executable());
  EXPECT_EQ(authorityFailure([&] { authorizeRecoveryCaller(site_.livePolicy, trust, &unsigned_.process); }),
            "recovery caller Authenticode identity is rejected");
  EXPECT_EQ(authorityFailure([&] { recoveryCallerExecutablePath(nullptr); }), "recovery caller process is unavailable");
  // An executable removed under the running caller is no longer a file it can be known by.
  fs::remove(site_.executable());
  EXPECT_EQ(authorityFailure([&] { recoveryCallerExecutablePath(&unsigned_.process); }),
            "recovery caller executable is unavailable");
}

TEST_F(CallerChecks, ACopyOfTheApplicationElsewhereIsNotTheTransactionsApplication) {
  EXPECT_EQ(verifyApplication(site_.executable(), record_), "");
  const fs::path copy = site_.base / "copy" / "bin" / "tarvik";
  fs::create_directories(copy.parent_path());
  fs::copy_file(site_.executable(), copy);
  fs::copy_file(site_.executable().string() + ".sig", copy.string() + ".sig");
  EXPECT_EQ(verifyApplication(copy, record_), "recovery caller is not the transaction application");
  // The portable check decides by the transaction generation, and refuses the copy too.
  EXPECT_EQ(verifyApplication(copy, record_, true), "portable recovery caller is not a frozen transaction generation");
}

TEST_F(CallerChecks, AnInstallerTransactionsCallerIsTheOldOrTheNewExecutable) {
  auto journal = sampleInnoJournal(true);
  journal.targetPath = site_.target().string();
  journal.install.installedExecutableRelativePath = "bin\\tarvik.exe";
  const fs::path exe = site_.target() / "bin" / "tarvik.exe";
  fs::copy_file(site_.executable(), exe);
  fs::copy_file(site_.executable().string() + ".sig", exe.string() + ".sig");
  PersistentTransactionRecord record = record_;
  record.transactionKind = "windowsInno";
  const std::string oldDigest = site_.oldIdentity.executableSha256;
  const std::string newDigest = site_.newIdentity.executableSha256;
  for (const auto& [current, desired, want] :
       {std::tuple{oldDigest, std::string(64, 'e'), ""}, std::tuple{std::string(64, 'e'), oldDigest, ""},
        std::tuple{newDigest, std::string(64, 'e'),
                   "protected Inno recovery caller is not a frozen application generation"}}) {
    journal.currentExecutableSha256 = current;
    journal.install.installedExecutableSha256 = desired;
    bindJournal(record, journal.write());
    EXPECT_EQ(verifyApplication(exe, record), want) << current.substr(0, 4) << desired.substr(0, 4);
  }
}

TEST(RecoveryAuthority, TheInstallIdentityMarkerMustBeExactlyTheCanonicalPackageDocument) {
  RecoverySite site(false);
  PersistentTransactionRecord record = sampleRecord();
  record.targetPathHint = site.target().string();
  auto journal = sampleDirectoryJournal();
  const transactions::UniqueHandle parent(::open(site.apps.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const auto answer = [&](const std::string& marker) {
    site.writeMarker("app", marker);
    return restoredApplicationHasInstallIdentity(parent.get(), journal, record, site.livePolicy, site.trust(), nullptr);
  };
  EXPECT_TRUE(answer(R"({"packageId":"tarvik.desktop","schemaVersion":1})"));
  EXPECT_FALSE(answer(R"({"extra":1,"packageId":"tarvik.desktop","schemaVersion":1})"));
  EXPECT_FALSE(answer(R"({"packageId":"tarvik.desktop","schemaVersion":2})"));
  EXPECT_FALSE(answer(R"({"packageId": "tarvik.desktop","schemaVersion":1})"));
  EXPECT_FALSE(answer(R"({"packageId":"other.package","schemaVersion":1})"));
  const std::string padded = R"({"packageId":")" + std::string(65'537 - 34, 'p') + R"(","schemaVersion":1})";
  ASSERT_EQ(padded.size(), 65'537u);
  record.packageId = std::string(65'537 - 34, 'p');
  EXPECT_FALSE(answer(padded));
  record.packageId = "tarvik.desktop";
  // An unsigned executable is not this application, whatever the marker says.
  fs::remove(site.executable().string() + ".sig");
  EXPECT_FALSE(answer(R"({"packageId":"tarvik.desktop","schemaVersion":1})"));
}

TEST(RecoveryAuthority, AnInstalledApplicationRecordProvesTheRestoredApplication) {
  if (::geteuid() != 0) GTEST_SKIP() << "records are root's";
  RecoverySite site(false);
  PersistentTransactionRecord record = sampleRecord();
  record.targetPathHint = site.target().string();
  fs::remove(site.target() / ".ferrow_install_identity.json");
  const transactions::UniqueHandle parent(::open(site.apps.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const auto journal = sampleDirectoryJournal();
  EXPECT_FALSE(restoredApplicationHasInstallIdentity(parent.get(), journal, record, site.livePolicy, site.trust(), nullptr));
  transactions::testing::writeTextFile(
      site.recordsDirectory() / "tarvik.json",
      R"({"DisplayVersion":"1.0.0","FerrowBuildNumber":"41","FerrowPackageId":"tarvik.desktop","InstallLocation":")" +
          site.target().string() + "\"}");
  fs::permissions(site.recordsDirectory() / "tarvik.json", fs::perms(0644));
  EXPECT_TRUE(restoredApplicationHasInstallIdentity(parent.get(), journal, record, site.livePolicy, site.trust(), nullptr));
}

}  // namespace recovery_authority_test
}  // namespace ferrow::recovery
