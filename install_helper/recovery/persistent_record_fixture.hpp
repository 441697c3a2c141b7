#pragma once

// Sample documents for the store and recovery tests: a directory journal and an installer
// journal of one transaction, and records and claims bound to them.

#include "install_helper/recovery/persistent_transaction_record.hpp"
#include "install_helper/transactions/inno_journal.hpp"
#include "install_helper/transactions/windows_transaction_journal.hpp"
#include "platform/crypto/sha256.hpp"

#include <string>

namespace ferrow::recovery::testing {

inline const std::string kRecordTransactionId = "0f8fad5b-d9cb-469f-a165-70867728950e";
inline const std::string kNonce = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA0";

inline transactions::WindowsTransactionJournalRecord sampleDirectoryJournal() {
  const auto names = transactions::makeWindowsTransactionNames("app", kRecordTransactionId);
  transactions::WindowsTransactionJournalRecord r;
  r.transactionId = kRecordTransactionId;
  r.ownerProcessId = 4242;
  r.ownerProcessStartIdentity = 77;
  r.targetName = "app";
  r.originalStageParentPath = "/var/lib/tarvik/stage";
  r.originalStageName = "stage-1";
  r.preparedName = names.preparedName;
  r.backupName = names.backupName;
  r.lockName = names.lockName;
  r.parentIdentity = {.volumeSerial = 2049, .fileId = {1, 2, 3}, .attributes = 040755, .numberOfLinks = 3, .directory = true};
  r.stageParentIdentity = r.parentIdentity;
  r.targetIdentity = {.volumeSerial = 2049, .fileId = {9}, .attributes = 040755, .numberOfLinks = 2, .directory = true};
  r.stageIdentity = {.volumeSerial = 2049, .fileId = {0xab}, .attributes = 040700, .numberOfLinks = 2, .directory = true};
  const std::string digest(64, 'a');
  r.expectedPayloadIdentity = {.packageId = "tarvik.desktop",
                               .authenticodePublisher = "Tarvik Labs",
                               .packageIdentitySha256 = digest,
                               .stageProvenanceSha256 = digest,
                               .artifactSha256 = digest,
                               .executableRelativePath = "bin/tarvik",
                               .executableSha256 = digest,
                               .payloadSealSha256 = digest};
  return r;
}

inline transactions::WindowsInnoJournalRecord sampleInnoJournal(bool relaunch) {
  transactions::WindowsInnoJournalRecord r;
  r.transactionId = kRecordTransactionId;
  r.packageId = "tarvik.desktop";
  r.targetPath = "/opt/tarvik/app";
  r.installerLeaf = ".ferrow-inno-" + kRecordTransactionId + ".exe";
  r.installerSha256 = std::string(64, 'a');
  r.installerLength = 4096;
  r.descriptorSha256 = std::string(64, 'b');
  r.provenanceSha256 = std::string(64, 'c');
  r.currentVersion = "1.0.0";
  r.currentBuildNumber = 41;
  r.currentExecutableSha256 = std::string(64, 'd');
  r.desiredVersion = "1.1.0";
  r.desiredBuildNumber = 42;
  r.install = {.silentArgs = {"/SP-", "/VERYSILENT", "/NORESTART"}, .inheritInstallDirectory = true,
               .relaunchAfterInstall = relaunch, .installedExecutableRelativePath = "bin\\Tarvik.exe",
               .installedExecutableSha256 = std::string(64, 'e'), .logFileName = "install.log",
               .sha256Thumbprints = {std::string(64, 'f')}};
  r.ownerProcessId = 4242;
  r.ownerProcessStartIdentity = 77;
  return r;
}

inline void bindJournal(PersistentTransactionRecord& record, std::string journal) {
  record.journalSha256 = tarvik::platform::toHex(tarvik::platform::sha256(journal));
  record.journalCanonical = std::move(journal);
}

/// A directory transaction's record in "prepared", its relaunch still pending.
inline PersistentTransactionRecord sampleRecord() {
  PersistentTransactionRecord r;
  r.transactionId = kRecordTransactionId;
  r.transactionKind = "directoryReplace";
  r.policyId = "demo";
  r.packageId = "tarvik.desktop";
  r.helperEndpointIdentitySha256 = std::string(64, 'a');
  r.executorProcessId = 4242;
  r.executorProcessStartIdentity = 77;
  r.callerProcessId = 5151;
  r.callerProcessStartIdentity = 88;
  r.recoveryReadyNonce = kNonce;
  r.targetPathHint = "/opt/tarvik/app";
  r.recordState = "prepared";
  r.verifiedOutcome = "none";
  r.relaunchState = "launchPending";
  bindJournal(r, sampleDirectoryJournal().toCanonicalJson());
  return r;
}

inline PersistentTransactionRecord sampleInnoRecord(bool relaunch) {
  PersistentTransactionRecord r = sampleRecord();
  r.transactionKind = "windowsInno";
  r.relaunchState = relaunch ? "launchPending" : "notRequested";
  bindJournal(r, sampleInnoJournal(relaunch).write());
  return r;
}

inline PersistentResolverClaimRecord sampleClaim() {
  return {.schemaVersion = 1,
          .transactionId = kRecordTransactionId,
          .resolverProcessId = 6000,
          .resolverProcessStartIdentity = 99,
          .callerProcessId = 5151,
          .callerProcessStartIdentity = 88,
          .claimNonce = kNonce,
          .state = "claimed"};
}

}  // namespace ferrow::recovery::testing
