#pragma once

// Test support for the recovery coordinator: an application folder with a signed old
// version and a signed new stage, a policy whose root key certifies their signer, a store
// over a scratch protected state folder (or the portable index), and real directory
// transactions run in a child that dies at a chosen fault point.

#include "install_helper/recovery/persistent_record_fixture.hpp"
#include "install_helper/recovery/portable_storage_fixture.hpp"
#include "install_helper/recovery/windows_persistent_recovery_coordinator.hpp"
#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/runtime/release_descriptor_fixture.hpp"
#include "install_helper/transactions/authenticode_payload_verifier.hpp"
#include "install_helper/transactions/directory_transaction_fixture.hpp"
#include "install_helper/transactions/process_start_identity.hpp"
#include "install_helper/transactions/verified_relaunch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace ferrow::recovery::testing {

namespace fs = std::filesystem;
using runtime::internal::testing::TestSigningKey;

inline std::string base64Of(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.find('\0'));
  return out;
}

/// The detached signature file of an executable with that digest.
inline std::string signatureDocument(const std::string& publisher, const TestSigningKey& root,
                                     const TestSigningKey& signer, const std::string& digest) {
  using runtime::internal::JsonObject;
  using runtime::internal::JsonValue;
  JsonObject certificate;
  certificate["publisher"] = JsonValue::fromString(publisher);
  certificate["signerPublicKey"] = JsonValue::fromString(base64Of(signer.publicKeyBytes()));
  const JsonValue certificateValue = JsonValue::fromObject(certificate);
  JsonObject doc;
  doc["certificate"] = certificateValue;
  doc["certificateSignature"] =
      JsonValue::fromString(root.signatureBase64(runtime::internal::serializeCanonicalJson(certificateValue)));
  doc["fileSha256"] = JsonValue::fromString(digest);
  doc["schemaVersion"] = JsonValue::fromInteger(1);
  doc["signature"] = JsonValue::fromString(signer.signatureBase64(digest));
  return runtime::internal::serializeCanonicalJson(JsonValue::fromObject(doc));
}

class CoordinatorClock final : public ClaimClock {
 public:
  std::chrono::steady_clock::time_point now() override { return now_; }
  void sleepFor(std::chrono::milliseconds duration) override {
    now_ += duration;
    ++sleeps;
    longestSleep = std::max(longestSleep, duration);
    if (onSleep) onSleep();
  }
  /// Time that passes outside the sleeps, as slow attempts take it.
  void advance(std::chrono::milliseconds duration) { now_ += duration; }
  int sleeps = 0;
  std::chrono::milliseconds longestSleep{0};
  std::function<void()> onSleep;

 private:
  std::chrono::steady_clock::time_point now_{};
};

/// How a test application behaves: a script that counts its starts in "out/launches", or
/// a copy of sleep(1), whose /proc/<pid>/exe is the application file itself.
enum class AppKind { counting, sleeper };

/// Where the transaction's child stopped: the fault point occurrence it died at (-1: it
/// finished the commit), and whether the commit had been accepted by then.
struct TransactionRun {
  bool accepted = false;
  std::string outcome;
};

class RecoverySite {
 public:
  /// `inStateHome` puts the whole site in the scratch state folder, which a throwaway user
  /// can be given (`home()`).
  explicit RecoverySite(bool portable, AppKind kind = AppKind::counting, bool inStateHome = false)
      : portable_(portable), kind_(kind) {
    if (inStateHome) {
      base = home_.base() / "site";
      fs::create_directories(base);
    } else {
      base = transactions::testing::protectedTestFolder("ferrow-recovery");
    }
    apps = base / "apps";
    fs::create_directories(apps);
    fs::create_directories(base / "out");
    fs::permissions(base / "out", fs::perms(0777));
    fs::create_directories(protectedDirectory());
    fs::permissions(protectedDirectory(), fs::perms(0700));
    fs::create_directories(recordsDirectory());
    fs::permissions(recordsDirectory(), fs::perms(0755));
    writeHelper();
    reset();
  }
  ~RecoverySite() {
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
  RecoverySite(const RecoverySite&) = delete;
  RecoverySite& operator=(const RecoverySite&) = delete;

  void reset() {
    for (const char* name : {"app", "stage"}) fs::remove_all(apps / name);
    for (const auto& entry : fs::directory_iterator(apps)) fs::remove_all(entry.path());
    writeApp("app", "old");
    writeMarker("app");
    writeApp("stage", "new");
    oldTree = transactions::testing::treeContents(target());
    newTree = transactions::testing::treeContents(stage());
    newIdentity = identityOf("stage");
    oldIdentity = identityOf("app");
    fs::remove(launches());
    livePolicy = policy();
  }

  const ScratchStateHome& home() const { return home_; }
  fs::path target() const { return apps / "app"; }
  fs::path stage() const { return apps / "stage"; }
  fs::path executable(const std::string& tree = "app") const { return apps / tree / "bin" / "tarvik"; }
  fs::path protectedDirectory() const { return base / "protected"; }
  fs::path recordsDirectory() const { return base / "installed"; }
  fs::path launches() const { return base / "out" / "launches"; }

  /// The signed helper executable the protected policy seals, in a folder only root changes.
  fs::path helperPath() const { return base / "helper" / "ferrow_install_helper"; }
  void writeHelper() {
    fs::create_directories(helperPath().parent_path());
    fs::permissions(helperPath().parent_path(), fs::perms(0755));
    transactions::testing::writeTextFile(helperPath(), "#!/bin/sh\nexit 0\n");
    fs::permissions(helperPath(), fs::perms(0755));
    helperSha256 = helper::sha256HexOf(transactions::testing::readTextFile(helperPath()));
    transactions::testing::writeTextFile(helperPath().string() + ".sig",
                                         signatureDocument("Tarvik Labs", rootKey, signer, helperSha256));
  }

  void writeApp(const std::string& tree, const std::string& version) {
    const fs::path exe = executable(tree);
    fs::create_directories(exe.parent_path());
    if (kind_ == AppKind::sleeper) {
      fs::copy_file("/bin/sleep", exe, fs::copy_options::overwrite_existing);
      // One byte more makes the two versions different files.
      std::ofstream(exe, std::ios::app | std::ios::binary) << version;
    } else {
      transactions::testing::writeTextFile(
          exe, "#!/bin/sh\necho " + version + " >> " + launches().string() + "\n");
    }
    fs::permissions(exe, fs::perms(0755));
    transactions::testing::writeTextFile(apps / tree / "share" / "version.txt", version + "\n");
    sign(tree, "Tarvik Labs");
  }
  void sign(const std::string& tree, const std::string& publisher) {
    const fs::path exe = executable(tree);
    transactions::testing::writeTextFile(
        exe.string() + ".sig",
        signatureDocument(publisher, rootKey, signer, helper::sha256HexOf(transactions::testing::readTextFile(exe))));
  }
  void writeMarker(const std::string& tree, const std::string& text = R"({"packageId":"tarvik.desktop","schemaVersion":1})") {
    transactions::testing::writeTextFile(apps / tree / ".ferrow_install_identity.json", text);
  }

  transactions::ExpectedPayloadIdentity identityOf(const std::string& tree) const {
    transactions::ExpectedPayloadIdentity e = transactions::testing::basePayloadIdentity();
    e.executableSha256 = helper::sha256HexOf(transactions::testing::readTextFile(executable(tree)));
    const transactions::UniqueHandle parent(::open(apps.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<transactions::UniqueHandle> handles;
    e.payloadSealSha256 = transactions::sealNamedPayloadDirectory(parent.get(), tree, e.packageId,
                                                                  e.packageIdentitySha256, e.artifactSha256, &handles)
                              .sealSha256;
    return e;
  }

  HelperPolicy policy() const {
    HelperPolicy p;
    p.policyId = "demo";
    p.applicationPackageId = "tarvik.desktop";
    p.helperServiceId = "ferrow";
    p.allowedApplicationSigner = portable_ ? runtime::internal::AllowedSigner{"sha256", oldIdentity.executableSha256}
                                           : runtime::internal::AllowedSigner{"publisher", "Tarvik Labs"};
    p.allowedHelperSigner = portable_ ? runtime::internal::AllowedSigner{"sha256", std::string(64, 'a')}
                                      : runtime::internal::AllowedSigner{"publisher", "Tarvik Labs"};
    p.helperEndpointIdentitySha256 = portable_ ? std::string(64, 'a') : helperSha256;
    if (!portable_) p.allowedInstallRoots = {helperPath().parent_path().string()};
    p.portable = portable_;
    p.releaseRootPublicKeys = {{.keyId = "root", .algorithm = "ed25519",
                                .publicKeyBase64 = base64Of(rootKey.publicKeyBytes())}};
    return p;
  }
  RecoveryTrust trust() const {
    RecoveryTrust t = recoveryTrustOf(policy());
    t.installedRecordsDirectory = recordsDirectory();
    return t;
  }

  std::unique_ptr<WindowsPersistentTransactionStore> store() {
    return std::make_unique<WindowsPersistentTransactionStore>(livePolicy, std::nullopt, true, protectedDirectory(), clock);
  }

  /// Runs begin, prepare, accept and commit of a real directory transaction, with its record,
  /// in a child that dies at the `occurrence`-th fault point (-1: never); `acceptCommit`
  /// false stops after the record says "prepared".
  TransactionRun runTransaction(int occurrence, bool acceptCommit = true, bool recordAcceptance = true,
                                const std::string& id = transactions::testing::kTransactionId) {
    const fs::path accepted = base / "accepted";
    fs::remove(accepted);
    const std::uint32_t caller = callerPid != 0 ? callerPid : static_cast<std::uint32_t>(::getpid());
    const std::uint64_t callerIdentity =
        callerPid != 0 ? callerStartIdentity : transactions::captureOwnerProcessIdentity(caller);
    const std::string out = transactions::testing::inForkedChild([&] {
      const auto records = store();
      transactions::AuthenticodeWindowsPayloadVerifier verifier(newIdentity, trust().rootKeys);
      transactions::testing::FaultAtOccurrence injector(occurrence);
      const transactions::UniqueHandle parent(::open(apps.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      const transactions::UniqueHandle root(::open(stage().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      const auto self = static_cast<std::uint32_t>(::getpid());
      transactions::WindowsDirectoryTransaction tx(target().string(), stage().string(), id, self, newIdentity,
                                                   verifier, parent.get(), root.get(), &injector, {}, std::nullopt,
                                                   nullptr, nullptr);
      const std::string journal = tx.initialJournalSnapshot();
      records->beginPreparing(id, "directoryReplace", target().string(), journal, self,
                              transactions::captureOwnerProcessIdentity(self), caller, callerIdentity, kNonce);
      tx.prepare();
      records->markPrepared(id, journal);
      if (!acceptCommit) return std::string("prepared");
      tx.acceptCommit();
      if (recordAcceptance) records->markCommitAccepted(id);
      transactions::testing::writeTextFile(accepted, "yes");
      tx.commit();
      return std::string("committed");
    });
    return {.accepted = fs::exists(accepted), .outcome = out};
  }

  RecoveryCoordinatorEnvironment environment() {
    RecoveryCoordinatorEnvironment e;
    e.protectedStateDirectory = protectedDirectory();
    e.clock = &clock;
    e.trust = trust();
    e.ownExecutablePath = helperPath().string();
    // A portable host runs as the plain user; these tests run it as whoever they are, and
    // the refusal of root is the authority test's.
    e.currentProcessUser = [portable = portable_] {
      ProcessUserState state = queryCurrentProcessUser();
      if (portable) state.localSystem = state.elevated = false;
      return state;
    };
    e.requirePortableHost = [](const HelperPolicy&) {};
    e.callerLauncher = [](pid_t) { return std::make_unique<transactions::CreateProcessWindowsLauncher>(); };
    return e;
  }
  std::unique_ptr<WindowsPersistentRecoveryCoordinator> coordinator(const RecoveryCallerProcess* caller = nullptr) {
    return std::make_unique<WindowsPersistentRecoveryCoordinator>(livePolicy, caller, environment());
  }

  /// The lines the counting application wrote, after waiting briefly for late starts.
  std::string launchesSeen(int waitMs = 300) const {
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    return transactions::testing::readTextFile(launches());
  }

  fs::path base;
  fs::path apps;
  std::map<std::string, std::string> oldTree;
  std::map<std::string, std::string> newTree;
  transactions::ExpectedPayloadIdentity newIdentity;
  transactions::ExpectedPayloadIdentity oldIdentity;
  TestSigningKey rootKey{1};
  TestSigningKey signer{2};
  std::string helperSha256;
  CoordinatorClock clock;
  /// The application the transactions record as their caller; 0: this test process.
  std::uint32_t callerPid = 0;
  std::uint64_t callerStartIdentity = 0;

  /// The policy the stores and coordinators made here refer to.
  HelperPolicy livePolicy;

 private:
  ScratchStateHome home_;  // the portable index's state folder
  bool portable_;
  AppKind kind_;
};

/// A process that pauses until killed, or one that has already ended; as a transaction's
/// executing helper or its caller.
class PausedProcess {
 public:
  explicit PausedProcess(bool keepRunning = true) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::pause();
      ::_exit(0);
    }
    identity = transactions::captureOwnerProcessIdentity(static_cast<std::uint32_t>(pid_));
    pid = static_cast<std::uint32_t>(pid_);
    if (!keepRunning) stop();
  }
  ~PausedProcess() { stop(); }
  PausedProcess(const PausedProcess&) = delete;
  PausedProcess& operator=(const PausedProcess&) = delete;
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  std::uint32_t pid = 0;
  std::uint64_t identity = 0;

 private:
  pid_t pid_ = 0;
};

/// An installer transaction of the protected helper whose installed application is the
/// signed "app" folder's "bin/tarvik.exe", known by its installed-application record.
class InnoSite {
 public:
  explicit InnoSite(RecoverySite& site) : site_(site) {
    exe = site.target() / "bin" / "tarvik.exe";
    fs::copy_file(site.executable(), exe);
    fs::copy_file(site.executable().string() + ".sig", exe.string() + ".sig");
    installedDigest = site.oldIdentity.executableSha256;
    thumbprint = helper::openFixedHelperExecutable(exe.string(), site.trust().rootKeys).signerCertificateSha256;
  }
  void install(const std::string& version, std::int64_t build) {
    const fs::path file = site_.recordsDirectory() / "tarvik.json";
    transactions::testing::writeTextFile(
        file, R"({"DisplayVersion":")" + version + R"(","FerrowBuildNumber":")" + std::to_string(build) +
                  R"(","FerrowPackageId":"tarvik.desktop","InstallLocation":")" + site_.target().string() + "\"}");
    fs::permissions(file, fs::perms(0644));
  }
  /// Records the transaction as begun by `executor`, the installed executable being the old
  /// version's, or the new one's when `desiredInstalled`; the record says the version
  /// `recordDesired` (by default the one that executable belongs to).
  void record(const PausedProcess& executor, const std::string& state, bool desiredInstalled = false,
              std::optional<bool> recordDesired = std::nullopt) {
    journal = sampleInnoJournal(true);
    journal.targetPath = site_.target().string();
    journal.install.installedExecutableRelativePath = "bin\\tarvik.exe";
    journal.install.sha256Thumbprints = {thumbprint};
    journal.currentExecutableSha256 = desiredInstalled ? std::string(64, 'd') : installedDigest;
    journal.install.installedExecutableSha256 = desiredInstalled ? installedDigest : std::string(64, 'e');
    journal.ownerProcessId = executor.pid;
    journal.ownerProcessStartIdentity = static_cast<std::int64_t>(executor.identity);
    installVersion(recordDesired.value_or(desiredInstalled));
    const std::string text = journal.write();
    const auto store = site_.store();
    const auto caller = static_cast<std::uint32_t>(::getpid());
    store->beginPreparing(transactions::testing::kTransactionId, "windowsInno", site_.target().string(), text,
                          executor.pid, executor.identity, caller,
                          transactions::captureOwnerProcessIdentity(caller), kNonce);
    store->markPrepared(transactions::testing::kTransactionId, text);
    if (state == "commitAccepted") store->markCommitAccepted(transactions::testing::kTransactionId);
  }
  void installVersion(bool desired) {
    install(desired ? journal.desiredVersion : journal.currentVersion,
            desired ? journal.desiredBuildNumber : journal.currentBuildNumber);
  }

  fs::path exe;
  std::string installedDigest;
  std::string thumbprint;
  transactions::WindowsInnoJournalRecord journal;

 private:
  RecoverySite& site_;
};

/// A process started from `path` that sleeps until killed; its pidfd is kept.
class RunningCaller {
 public:
  explicit RunningCaller(const fs::path& path, uid_t uid = 65534) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl(path.c_str(), path.c_str(), "30", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int error = 0;
    pidfd_ = transactions::openProcessDescriptor(static_cast<std::uint32_t>(pid_), error);
    // The exec has happened once /proc/<pid>/exe names the file.
    for (int i = 0; i < 500; ++i) {
      std::error_code ignored;
      if (fs::read_symlink("/proc/" + std::to_string(pid_) + "/exe", ignored) == path) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    process = {.pid = pid_, .pidfd = pidfd_.get(), .uid = uid};
  }
  ~RunningCaller() { stop(); }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  RecoveryCallerProcess process;

 private:
  pid_t pid_ = 0;
  transactions::UniqueHandle pidfd_;
};

}  // namespace ferrow::recovery::testing
