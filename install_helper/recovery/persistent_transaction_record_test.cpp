#include "install_helper/recovery/persistent_transaction_record.hpp"

#include "install_helper/recovery/persistent_record_fixture.hpp"
#include "install_helper/recovery/persistent_recovery_error.hpp"

#include <functional>

#include <gtest/gtest.h>

namespace ferrow::recovery {
namespace record_test {

using namespace testing;

std::string recordFailure(const std::function<void()>& body) {
  try {
    body();
  } catch (const WindowsPersistentRecoveryError& error) {
    return error.what();
  }
  return "";
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(PersistentTransactionRecord, RoundTripsOnlyItsOwnCanonicalText) {
  const PersistentTransactionRecord record = sampleRecord();
  const std::string text = writePersistentTransactionRecord(record);
  EXPECT_TRUE(text.starts_with("{\"callerProcessId\":5151,\"callerProcessStartIdentity\":88,\"executorProcessId\":4242"));
  EXPECT_EQ(parsePersistentTransactionRecord(text), record);
  EXPECT_EQ(parsePersistentTransactionRecord(writePersistentTransactionRecord(sampleInnoRecord(false))),
            sampleInnoRecord(false));

  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"", "persistent transaction record length is invalid"},
      {" " + text, "persistent transaction record is not canonical JSON"},
      {replaced(text, "{\"callerProcessId\":5151,", "{"), "persistent transaction record fields are invalid"},
      {replaced(text, "\"callerProcessId\":5151,\"callerProcessStartIdentity\":88",
                "\"callerProcessStartIdentity\":88,\"callerProcessId\":5151"),
       "persistent transaction record is not canonical JSON"},
      {replaced(text, "{", "{\"callerProcessId\":5151,"), "persistent transaction record is corrupt"},
      {replaced(text, "\"schemaVersion\":4", "\"schemaVersion\":5"), "persistent transaction record schema is invalid"},
      {replaced(text, "\"schemaVersion\":4", "\"schemaVersion\":\"4\""), "persistent transaction record schema is invalid"},
      {replaced(text, "\"schemaVersion\":4", "\"schemaVersion\":3"), "persistent transaction record fields are invalid"},
      {replaced(text, "\"callerProcessId\":5151", "\"callerProcessId\":\"5151\""), "persistent transaction record is corrupt"},
      {replaced(text, "\"callerProcessId\":5151", "\"callerProcessId\":4294967296"), "persistent transaction record is invalid"},
      {replaced(text, "\"recordState\":\"prepared\"", "\"recordState\":\"completed\""),
       "persistent transaction outcome binding is invalid"},
      {replaced(text, "/opt/tarvik/app", "/opt/tarvik/../app"), "persistent target path hint is invalid"},
      {replaced(text, "/opt/tarvik/app", "/opt/tarvik/app/"), "persistent target path hint is invalid"},
      {replaced(text, "/opt/tarvik/app", "opt/tarvik/app"), "persistent target path hint is invalid"},
      {replaced(text, "/opt/tarvik/app", "/opt/tarvik//app"), "persistent target path hint is invalid"},
      // Bytes that are not UTF-8 never read as JSON.
      {replaced(text, "/opt/tarvik/app", "/opt/t\xff/app"), "persistent transaction record is corrupt"},
      {"[]", "persistent transaction record is corrupt"},
      {"{\"schemaVersion\":4", "persistent transaction record is corrupt"},
  };
  for (const Case& c : cases) EXPECT_EQ(recordFailure([&] { parsePersistentTransactionRecord(c.text); }), c.message) << c.text.substr(0, 80);
}

TEST(PersistentTransactionRecord, SchemaThreeReadsAsADirectoryReplace) {
  PersistentTransactionRecord legacy = sampleRecord();
  legacy.schemaVersion = 3;
  const std::string text = writePersistentTransactionRecord(legacy);
  EXPECT_EQ(text.find("transactionKind"), std::string::npos);
  const PersistentTransactionRecord read = parsePersistentTransactionRecord(text);
  EXPECT_EQ(read.transactionKind, "directoryReplace");
  EXPECT_EQ(read.schemaVersion, 3);
  PersistentTransactionRecord upgraded = read;
  upgraded.schemaVersion = 4;
  EXPECT_NE(writePersistentTransactionRecord(upgraded).find("\"transactionKind\":\"directoryReplace\""), std::string::npos);
  // A schema-3 text that carries a kind is not schema 3.
  EXPECT_EQ(recordFailure([&] {
              parsePersistentTransactionRecord(replaced(writePersistentTransactionRecord(upgraded), "\"schemaVersion\":4",
                                                        "\"schemaVersion\":3"));
            }),
            "persistent transaction record fields are invalid");
  PersistentTransactionRecord innoLegacy = sampleInnoRecord(true);
  innoLegacy.schemaVersion = 3;
  EXPECT_EQ(recordFailure([&] { writePersistentTransactionRecord(innoLegacy); }), "persistent transaction record is invalid");
}

TEST(PersistentTransactionRecord, BindsOutcomeRelaunchAndJournal) {
  using Change = std::function<void(PersistentTransactionRecord&)>;
  struct Case {
    const char* name;
    PersistentTransactionRecord base;
    Change change;
    const char* message;  // empty: accepted
  };
  auto state = [](const char* record, const char* outcome, const char* relaunch) -> Change {
    return [=](PersistentTransactionRecord& r) {
      r.recordState = record;
      r.verifiedOutcome = outcome;
      r.relaunchState = relaunch;
    };
  };
  const char* outcome = "persistent transaction outcome binding is invalid";
  const char* relaunch = "persistent transaction relaunch binding is invalid";
  const Case cases[] = {
      {"completed new", sampleRecord(), state("completed", "newTarget", "launched"), ""},
      {"completed old", sampleRecord(), state("completed", "oldTarget", "launchPending"), outcome},
      {"manual new", sampleRecord(), state("manualActionRequired", "newTarget", "launchPending"), outcome},
      {"rolled back pending", sampleRecord(), state("rolledBackCleanupPending", "oldTarget", "launchPending"), ""},
      {"cancelling none", sampleRecord(), state("cancelling", "none", "launchPending"), ""},
      {"commit not requested", sampleRecord(), state("commitAccepted", "none", "notRequested"), relaunch},
      {"commit pending", sampleRecord(), state("commitAccepted", "none", "launchPending"), ""},
      {"launched in cleanup", sampleRecord(), state("completedCleanupPending", "newTarget", "launched"), relaunch},
      {"failed after rollback", sampleRecord(), state("rolledBack", "oldTarget", "launchFailed"), ""},
      {"attempting while manual", sampleRecord(), state("manualActionRequired", "none", "launchAttempting"), relaunch},
      {"inno without relaunch", sampleInnoRecord(false), state("completed", "newTarget", "notRequested"), ""},
      {"inno without relaunch pending", sampleInnoRecord(false), state("prepared", "none", "launchPending"), relaunch},
      {"inno with relaunch", sampleInnoRecord(true), state("completed", "newTarget", "launched"), ""},
      {"journal byte edited", sampleRecord(),
       [](auto& r) { r.journalCanonical = replaced(r.journalCanonical, "stage-1", "stage-2"); },
       "persistent transaction journal digest binding is invalid"},
      {"journal of another executor", sampleRecord(), [](auto& r) { r.executorProcessId = 4243; },
       "persistent directory journal binding is invalid"},
      {"journal of another target", sampleRecord(), [](auto& r) { r.targetPathHint = "/opt/tarvik/other"; },
       "persistent directory journal binding is invalid"},
      {"journal of another package", sampleRecord(), [](auto& r) { r.packageId = "other"; },
       "persistent directory journal binding is invalid"},
      {"inno journal elsewhere", sampleInnoRecord(true), [](auto& r) { r.targetPathHint = "/opt/other/app"; },
       "persistent protected Inno journal binding is invalid"},
      {"kind mismatch", sampleRecord(), [](auto& r) { r.transactionKind = "windowsInno"; },
       "persistent transaction journal binding is invalid"},
      {"not a journal", sampleRecord(), [](auto& r) { bindJournal(r, "{}"); },
       "persistent transaction journal binding is invalid"},
      {"empty journal", sampleRecord(), [](auto& r) { bindJournal(r, ""); },
       "persistent transaction journal binding is invalid"},
      {"short nonce", sampleRecord(), [](auto& r) { r.recoveryReadyNonce.pop_back(); }, "persistent transaction record is invalid"},
      {"nonce alphabet", sampleRecord(), [](auto& r) { r.recoveryReadyNonce[0] = '+'; }, "persistent transaction record is invalid"},
      {"upper-case id", sampleRecord(), [](auto& r) { r.transactionId[0] = 'F'; }, "persistent transaction record is invalid"},
      {"zero start", sampleRecord(), [](auto& r) { r.callerProcessStartIdentity = 0; }, "persistent transaction record is invalid"},
      {"root path", sampleRecord(), [](auto& r) { r.targetPathHint = "/"; }, "persistent transaction record is invalid"},
      {"unknown state", sampleRecord(), [](auto& r) { r.recordState = "done"; }, "persistent transaction record is invalid"},
  };
  for (const Case& c : cases) {
    PersistentTransactionRecord r = c.base;
    c.change(r);
    EXPECT_EQ(recordFailure([&] { writePersistentTransactionRecord(r); }), c.message) << c.name;
  }
  EXPECT_TRUE(checkPersistentJournalBinding(sampleRecord()));
  EXPECT_FALSE(checkPersistentJournalBinding(sampleInnoRecord(false)));
}

TEST(PersistentTransactionRecord, LengthLimitIsInclusive) {
  PersistentTransactionRecord r = sampleRecord();
  const std::size_t base = writePersistentTransactionRecord(r).size();
  r.policyId += std::string(kMaxPersistentRecordBytes - base, 'x');
  const std::string text = writePersistentTransactionRecord(r);
  ASSERT_EQ(text.size(), kMaxPersistentRecordBytes);
  EXPECT_EQ(parsePersistentTransactionRecord(text), r);
  EXPECT_EQ(recordFailure([&] { parsePersistentTransactionRecord(text + " "); }),
            "persistent transaction record length is invalid");
}

TEST(PersistentResolverClaim, ReadsOnlyValidCanonicalClaims) {
  const PersistentResolverClaimRecord claim = sampleClaim();
  const std::string text = writePersistentResolverClaim(claim);
  EXPECT_EQ(text, "{\"callerProcessId\":5151,\"callerProcessStartIdentity\":88,\"claimNonce\":\"" + kNonce +
                      "\",\"resolverProcessId\":6000,\"resolverProcessStartIdentity\":99,\"schemaVersion\":1,"
                      "\"state\":\"claimed\",\"transactionId\":\"" + kRecordTransactionId + "\"}");
  EXPECT_EQ(parsePersistentResolverClaim(text), claim);
  const std::pair<std::string, const char*> cases[] = {
      {"", "persistent resolver claim length is invalid"},
      {std::string(65'537, ' '), "persistent resolver claim length is invalid"},
      {text + "\n", "persistent resolver claim is not canonical JSON"},
      {replaced(text, "\"claimed\"", "\"released\""), "persistent resolver claim is invalid"},
      {replaced(text, "\"schemaVersion\":1", "\"schemaVersion\":2"), "persistent resolver claim is invalid"},
      {replaced(text, "\"resolverProcessId\":6000", "\"resolverProcessId\":0"), "persistent resolver claim is invalid"},
      {replaced(text, "{", "{\"aExtra\":1,"), "persistent transaction record fields are invalid"},
      {replaced(text, "\"state\":\"claimed\",", ""), "persistent transaction record fields are invalid"},
      {replaced(text, "\"state\":\"claimed\"", "\"state\":1"), "persistent resolver claim is corrupt"},
      {"{\"a\":1,\"a\":1}", "persistent resolver claim is corrupt"},
  };
  for (const auto& [input, message] : cases) {
    EXPECT_EQ(recordFailure([&] { parsePersistentResolverClaim(input); }), message) << input.substr(0, 80);
  }
}

}  // namespace record_test
}  // namespace ferrow::recovery
