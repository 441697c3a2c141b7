#include "install_helper/recovery/recovery_authority.hpp"

#include "install_helper/recovery/persistent_recovery_error.hpp"
#include "install_helper/recovery/portable_records.hpp"
#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/runtime/release_descriptor.hpp"
#include "install_helper/transactions/authenticode_payload_verifier.hpp"
#include "install_helper/transactions/inno_journal.hpp"
#include "install_helper/transactions/installed_application_record.hpp"
#include "install_helper/transactions/process_start_identity.hpp"
#include "install_helper/transactions/windows_path_text.hpp"

#include <unistd.h>

#include <filesystem>

namespace ferrow::recovery {
namespace {

using Error = WindowsPersistentRecoveryError;

constexpr std::size_t kMaxImagePathUnits = 32'767;

std::string authorityPathKey(std::string_view path) {
  std::string key = std::filesystem::path(path).lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

std::string joinTargetPath(std::string_view target, std::string_view relative) {
  std::string path(target);
  if (!path.ends_with('/')) path += '/';
  return path + std::string(relative);
}

// The identity of the caller's executable and whether its path still names that file.
struct CallerExecutable {
  helper::VerifiedExecutableIdentity identity;
  std::string path;
  bool unchanged = false;
};

CallerExecutable openCallerExecutable(const RecoveryTrust& trust, const RecoveryCallerProcess* caller) {
  CallerExecutable executable;
  executable.path = recoveryCallerExecutablePath(caller);
  executable.identity = helper::openFixedHelperExecutable(executable.path, trust.rootKeys);
  executable.unchanged = helper::pathMatchesFileIdentity(executable.path, executable.identity);
  return executable;
}

}  // namespace

RecoveryTrust recoveryTrustOf(const HelperPolicy& policy) {
  RecoveryTrust trust;
  for (const auto& key : policy.releaseRootPublicKeys) {
    if (key.algorithm != "ed25519") continue;
    try {
      std::string raw = runtime::internal::decodeStrictBase64(key.publicKeyBase64);
      if (raw.size() == 32) trust.rootKeys.push_back(std::move(raw));
    } catch (const std::exception&) {
      helper::ignoreHelperFailure("a root key that does not decode certifies nothing");
    }
  }
  trust.installedRecordsDirectory = transactions::installedRecordsDirectory();
  return trust;
}

helper::HelperTrustPolicy helperTrustPolicyOf(const HelperPolicy& policy) {
  return {.helperSha256 = policy.helperEndpointIdentitySha256,
          .portable = policy.portable,
          .helperSigner = policy.allowedHelperSigner,
          .installRoots = policy.allowedInstallRoots};
}

std::string recoveryCallerExecutablePath(const RecoveryCallerProcess* caller) {
  if (caller == nullptr || caller->pid <= 0) throw Error("recovery caller process is unavailable");
  const std::string link = "/proc/" + std::to_string(caller->pid) + "/exe";
  std::string buffer(kMaxImagePathUnits + 1, '\0');
  const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) > kMaxImagePathUnits) {
    throw Error("recovery caller executable is unavailable");
  }
  buffer.resize(static_cast<std::size_t>(length));
  // A replaced or removed executable is no longer the file the process runs.
  if (buffer.front() != '/' || buffer.ends_with(" (deleted)")) throw Error("recovery caller executable is unavailable");
  // The pid must still be the process that the request came from.
  if (caller->pidfd >= 0 && !transactions::processDescriptorRunning(caller->pidfd)) {
    throw Error("recovery caller executable is unavailable");
  }
  return buffer;
}

bool isAllowedApplication(const helper::VerifiedExecutableIdentity& identity, const HelperPolicy& policy) {
  if (!identity.trusted) return false;
  const auto& signer = policy.allowedApplicationSigner;
  if (policy.portable) return signer.kind == "sha256" && identity.sha256 == signer.value;
  if (signer.value.empty()) throw Error("persistent UTF-8 value is invalid");
  try {
    transactions::utf8ToWide(signer.value);
  } catch (const std::exception&) {
    throw Error("persistent UTF-8 value is invalid");
  }
  return identity.publisher == signer.value;
}

void verifyAutonomousRecoveryProcess(const HelperPolicy& policy, const RecoveryTrust& trust,
                                     const ProcessUserState& process, std::string_view ownExecutablePath,
                                     const std::function<void(const HelperPolicy&)>& requirePortableHost) {
  if (process.userSidString.empty()) throw Error("autonomous recovery process identity is unavailable");
  if (policy.portable) {
    if (!requirePortableHost) throw Error("portable recovery host policy differs from the transaction policy");
    requirePortableHost(policy);
    if (process.localSystem || process.elevated) throw Error("portable autonomous recovery host authority is rejected");
    return;
  }
  if (!process.localSystem) throw Error("protected autonomous recovery requires LocalSystem");
  const helper::VerifiedExecutableIdentity identity = helper::openFixedHelperExecutable(ownExecutablePath, trust.rootKeys);
  helper::verifyHelperTrust(identity, helperTrustPolicyOf(policy), true);
  if (!helper::pathMatchesFileIdentity(ownExecutablePath, identity)) {
    throw Error("autonomous recovery helper identity changed");
  }
}

void authorizeRecoveryCaller(const HelperPolicy& policy, const RecoveryTrust& trust,
                             const RecoveryCallerProcess* caller) {
  if (caller == nullptr) throw Error("recovery caller process is invalid");
  const std::string path = recoveryCallerExecutablePath(caller);
  const helper::VerifiedExecutableIdentity identity = helper::openFixedHelperExecutable(path, trust.rootKeys);
  if (!isAllowedApplication(identity, policy) || !helper::pathMatchesFileIdentity(path, identity)) {
    throw Error("recovery caller Authenticode identity is rejected");
  }
}

void verifyCallerIsTransactionApplication(const HelperPolicy& policy, const RecoveryTrust& trust,
                                          const RecoveryCallerProcess* caller,
                                          const PersistentTransactionRecord& record) {
  const CallerExecutable executable = openCallerExecutable(trust, caller);
  if (policy.portable) {
    const int answer = classifyPortableRecoveryCaller(policy, record.transactionId,
                                                      writePersistentTransactionRecord(record), executable.identity,
                                                      executable.path, executable.unchanged);
    if (answer == 2) throw Error("portable recovery caller is not a frozen transaction generation");
    return;
  }
  if (record.transactionKind == "windowsInno") {
    const auto journal = transactions::parseWindowsInnoJournal(record.journalCanonical);
    transactions::WindowsInnoExpectation expectation = journal.expectation();
    expectation.installDirectory = record.targetPathHint;
    const std::string expected = expectation.installedExecutablePath();
    const std::string& digest = executable.identity.sha256;
    const bool accepted = isAllowedApplication(executable.identity, policy) &&
                          (digest == journal.currentExecutableSha256 ||
                           digest == journal.install.installedExecutableSha256) &&
                          authorityPathKey(executable.identity.path) == authorityPathKey(expected) &&
                          executable.unchanged;
    if (!accepted) throw Error("protected Inno recovery caller is not a frozen application generation");
    return;
  }
  const auto journal = transactions::parseWindowsTransactionJournal(record.journalCanonical);
  const std::string expected = joinTargetPath(
      record.targetPathHint, transactions::payloadExecutablePath(journal.expectedPayloadIdentity.executableRelativePath));
  const bool accepted = isAllowedApplication(executable.identity, policy) &&
                        authorityPathKey(executable.identity.path) == authorityPathKey(expected) &&
                        executable.unchanged;
  if (!accepted) throw Error("recovery caller is not the transaction application");
}

bool payloadMatchesExpectedIdentity(int parent, std::string_view name,
                                    const transactions::ExpectedPayloadIdentity& expected,
                                    std::span<const std::string> rootKeys) noexcept {
  try {
    transactions::AuthenticodeWindowsPayloadVerifier verifier(expected,
                                                              std::vector<std::string>(rootKeys.begin(), rootKeys.end()));
    return verifier.verify(parent, name) == expected;
  } catch (...) {
    return false;
  }
}

bool restoredApplicationHasInstallIdentity(int targetParent, const transactions::WindowsTransactionJournalRecord& journal,
                                           const PersistentTransactionRecord& record, const HelperPolicy& policy,
                                           const RecoveryTrust& trust, const RecoveryCallerProcess* caller) noexcept {
  try {
    const std::string executablePath = joinTargetPath(
        record.targetPathHint, transactions::payloadExecutablePath(journal.expectedPayloadIdentity.executableRelativePath));
    const helper::VerifiedExecutableIdentity identity = helper::openFixedHelperExecutable(executablePath, trust.rootKeys);
    if (!isAllowedApplication(identity, policy) || !helper::pathMatchesFileIdentity(executablePath, identity)) {
      return false;
    }
    const std::optional<std::string> installed =
        caller == nullptr
            ? transactions::readProtectedInstalledApplicationRecord(record.targetPathHint, record.packageId,
                                                                    trust.installedRecordsDirectory)
            : transactions::readInstalledApplicationRecord(record.targetPathHint, record.packageId, caller->uid,
                                                           trust.installedRecordsDirectory);
    if (installed) return true;

    const std::string bytes = transactions::readRelativeFile(
        targetParent, journal.targetName + "/" + std::string(kInstallIdentityMarkerName), kMaxInstallIdentityMarkerBytes);
    const runtime::internal::JsonValue document = runtime::internal::parseJson(bytes);
    if (document.kind != runtime::internal::JsonKind::object || document.object.size() != 2) return false;
    const auto* schema = document.find("schemaVersion");
    const auto* package = document.find("packageId");
    return schema != nullptr && schema->kind == runtime::internal::JsonKind::integer && schema->integer == 1 &&
           package != nullptr && package->kind == runtime::internal::JsonKind::string &&
           package->string == record.packageId && runtime::internal::serializeCanonicalJson(document) == bytes;
  } catch (...) {
    return false;
  }
}

}  // namespace ferrow::recovery
