#include "install_helper/runtime/wire_protocol.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ferrow::runtime::internal {
namespace wire_protocol_test {

const std::string kTransaction = "123e4567-e89b-42d3-a456-426614174000";
const std::string kToken(43, 'A');
const std::string kDigestA(64, 'a');
const std::string kDigestB(64, 'b');

std::string wireErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const NativeInstallWireError& error) {
    return error.what();
  }
  return "";
}

JsonObject commandMembers() {
  JsonObject members;
  members.emplace("operation", JsonValue::fromString("commitAfterExit"));
  members.emplace("protocolVersion", JsonValue::fromInteger(1));
  members.emplace("transactionId", JsonValue::fromString(kTransaction));
  members.emplace("readyToken", JsonValue::fromString(kToken));
  members.emplace("journalSha256", JsonValue::fromString(kDigestA));
  members.emplace("helperEndpointIdentitySha256", JsonValue::fromString(kDigestB));
  return members;
}

std::string commandWith(const std::function<void(JsonObject&)>& change) {
  JsonObject members = commandMembers();
  change(members);
  return serializeCanonicalJson(JsonValue::fromObject(std::move(members)));
}

std::string decodeError(const std::string& text) {
  return wireErrorOf([&] { decodeNativeInstallCommand(text); });
}

TEST(WireCommand, CanonicalCommandDecodes) {
  const std::string text = commandWith([](JsonObject&) {});
  EXPECT_EQ(text, "{\"helperEndpointIdentitySha256\":\"" + kDigestB + "\",\"journalSha256\":\"" + kDigestA +
                      "\",\"operation\":\"commitAfterExit\",\"protocolVersion\":1,\"readyToken\":\"" + kToken +
                      "\",\"transactionId\":\"" + kTransaction + "\"}");
  const NativeInstallCommandV1 command = decodeNativeInstallCommand(text);
  EXPECT_EQ(command, (NativeInstallCommandV1{"commitAfterExit", 1, kTransaction, kToken, kDigestA, kDigestB}));
}

TEST(WireCommand, RefusalsComeInOrderOfChecking) {
  auto set = [](std::string name, JsonValue value) {
    return [name, value](JsonObject& members) { members[name] = value; };
  };
  auto str = [](const std::string& s) { return JsonValue::fromString(s); };
  const std::string canonical = commandWith([](JsonObject&) {});
  std::string spaced = canonical;
  spaced.insert(spaced.find(':') + 1, " ");
  const std::string insertionOrder = "{\"operation\":\"commitAfterExit\"," +
                                     canonical.substr(1, canonical.find(",\"operation\"") - 1) +
                                     canonical.substr(canonical.find(",\"protocolVersion\""));
  struct Case {
    std::string name;
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"space after colon", spaced, "nonCanonicalJson"},
      {"insertion order", insertionOrder, "nonCanonicalJson"},
      {"array", "[]", "invalidJson"},
      {"syntax", "{\"a\":", "invalidJson"},
      {"duplicate", "{\"a\":1,\"a\":1}", "invalidJson"},
      {"seventh member", commandWith(set("extra", JsonValue())), "unknownOrMissingField"},
      {"no readyToken", commandWith([](JsonObject& m) { m.erase("readyToken"); }), "unknownOrMissingField"},
      {"missing and extra", commandWith([](JsonObject& m) {
         m.erase("readyToken");
         m["readyTokens"] = JsonValue::fromString("x");
       }),
       "unknownOrMissingField"},
      {"version as string", commandWith(set("protocolVersion", str("1"))), "invalidCommand"},
      {"digest as number", commandWith(set("journalSha256", JsonValue::fromInteger(1))), "invalidCommand"},
      {"null token", commandWith(set("readyToken", JsonValue())), "invalidCommand"},
      {"version 2, bad id", commandWith([](JsonObject& m) {
         m["protocolVersion"] = JsonValue::fromInteger(2);
         m["transactionId"] = JsonValue::fromString("x");
       }),
       "unsupportedProtocolVersion"},
      {"upper-case id", commandWith(set("transactionId", str("123E4567-E89B-42D3-A456-426614174000"))),
       "invalidTransactionId"},
      {"braced id", commandWith(set("transactionId", str("{123e4567-e89b-42d3-a456-42661417400}"))),
       "invalidTransactionId"},
      {"35-byte id", commandWith(set("transactionId", str(kTransaction.substr(1)))), "invalidTransactionId"},
      {"unknown operation, bad digests", commandWith([](JsonObject& m) {
         m["operation"] = JsonValue::fromString("commit");
         m["journalSha256"] = JsonValue::fromString("X");
       }),
       "unsupportedOperation"},
      {"operation case", commandWith(set("operation", str("CommitAfterExit"))), "unsupportedOperation"},
      {"upper-case digest", commandWith(set("journalSha256", str(std::string(64, 'A')))), "invalidCommandBinding"},
      {"identity digest", commandWith(set("helperEndpointIdentitySha256", str(kDigestA + "a"))),
       "invalidCommandBinding"},
      {"padded token", commandWith(set("readyToken", str(std::string(42, 'A') + "="))), "invalidCommandBinding"},
      {"44-byte token", commandWith(set("readyToken", str(std::string(44, 'A')))), "invalidCommandBinding"},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeError(c.text), c.error) << c.name;
  EXPECT_EQ(decodeNativeInstallCommand(commandWith(set("operation", str("cancelReservation")))).operation,
            "cancelReservation");
  // The version and variant digits of a UUID are not the wire's business.
  EXPECT_EQ(decodeError(commandWith(set("transactionId", str("123e4567-e89b-12d3-f456-426614174000")))), "");
}

TEST(WirePrepared, ExpiryAndFormsAreCheckedBeforeWriting) {
  NativeInstallPreparedV1 prepared{1, kTransaction, kToken, kDigestA, kDigestB, 0};
  const std::string first = encodePreparedMessage(prepared);
  EXPECT_EQ(first, "{\"expiresAtUnixMilliseconds\":0,\"helperEndpointIdentitySha256\":\"" + kDigestB +
                       "\",\"journalSha256\":\"" + kDigestA + "\",\"protocolVersion\":1,\"readyToken\":\"" + kToken +
                       "\",\"transactionId\":\"" + kTransaction + "\"}");
  EXPECT_EQ(encodePreparedMessage(prepared), first);  // the acknowledgement repeats the reply byte for byte

  struct Case {
    std::function<void(NativeInstallPreparedV1&)> change;
    std::string error;
  };
  const Case cases[] = {
      {[](auto& r) { r.expiresAtUnixMilliseconds = -1; }, "invalidExpiry"},
      {[](auto& r) { r.protocolVersion = 0; }, "unsupportedProtocolVersion"},
      {[](auto& r) { r.transactionId = ""; }, "invalidTransactionId"},
      {[](auto& r) { r.readyToken = std::string(43, '+'); }, "invalidReadyToken"},
      {[](auto& r) { r.journalSha256 = ""; }, "invalidJournalSha256"},
      {[](auto& r) { r.helperEndpointIdentitySha256 = std::string(64, 'g'); }, "invalidHelperEndpointIdentitySha256"},
  };
  for (const Case& c : cases) {
    NativeInstallPreparedV1 record = prepared;
    c.change(record);
    EXPECT_EQ(wireErrorOf([&] { encodePreparedMessage(record); }), c.error);
  }
}

TEST(WireResult, ResultCodesPairWithOutcomes) {
  struct Case {
    std::string resultCode;
    std::string outcome;
    std::string error;
  };
  const Case cases[] = {
      {"rolledBack", "oldTarget", ""},
      {"completed", "newTarget", ""},
      {"manualActionRequired", "none", ""},
      {"packageManagerFailure", "newTarget", ""},
      {"completed", "none", "inconsistentRecoveryResult"},
      {"rolledBack", "newTarget", "inconsistentRecoveryResult"},
      {"rolledback", "oldTarget", "invalidRecoveryResult"},
      {"completed", "new", "invalidRecoveryResult"},
  };
  for (const Case& c : cases) {
    NativeInstallResultV1 record{1, kTransaction, c.resultCode, c.outcome, kDigestA};
    EXPECT_EQ(wireErrorOf([&] { encodeResultMessage(record); }), c.error) << c.resultCode << "/" << c.outcome;
  }
  EXPECT_EQ(encodeResultMessage({1, kTransaction, "rolledBack", "oldTarget", kDigestA}),
            "{\"journalSha256\":\"" + kDigestA +
                "\",\"protocolVersion\":1,\"resultCode\":\"rolledBack\",\"transactionId\":\"" + kTransaction +
                "\",\"verifiedOutcome\":\"oldTarget\"}");
  EXPECT_EQ(wireErrorOf([&] {
              encodeResultMessage({1, kTransaction, "completed", "newTarget", "0"});
            }),
            "invalidRecoveryResult");
}

TEST(WireStatus, StatesPairWithResultCodes) {
  struct Case {
    std::string state;
    std::string resultCode;
    std::string error;
  };
  const Case cases[] = {
      {"targetActivated", "recoveryRequired", ""},
      {"completed", "relaunchFailure", ""},
      {"prepared", "recoveryRequired", ""},
      {"manualActionRequired", "journalCorrupt", ""},
      {"verificationPending", "packageManagerFailure", ""},
      {"prepared", "rolledBack", "inconsistentTransactionStatus"},
      {"rolledBack", "completed", "inconsistentTransactionStatus"},
      {"done", "completed", "invalidTransactionStatus"},
      {"completed", "finished", "invalidTransactionStatus"},
  };
  for (const Case& c : cases) {
    NativeInstallTransactionStatusV1 record{1, kTransaction, c.state, c.resultCode, kDigestA};
    EXPECT_EQ(wireErrorOf([&] { encodeTransactionStatusMessage(record); }), c.error) << c.state << "/" << c.resultCode;
  }
  EXPECT_EQ(encodeTransactionStatusMessage({1, kTransaction, "completed", "completed", kDigestA}),
            "{\"journalSha256\":\"" + kDigestA +
                "\",\"protocolVersion\":1,\"resultCode\":\"completed\",\"state\":\"completed\","
                "\"transactionId\":\"" +
                kTransaction + "\"}");
}

TEST(WireProtocol, ARefusalSaysWhyInACodeAndAShortPrintableText) {
  const std::string id = "123e4567-e89b-42d3-a456-426614174000";
  const std::pair<std::string, std::string> reasons[] = {
      {"release is not newer than the installed release", "notNewer"},
      {"release is older than one already installed here", "notNewer"},
      {"ZIP root control-plane name rejected", "archiveRejected"},
      {"installed target identity marker mismatch", "installIdentity"},
      {"release descriptor signature rejected", "signatureRejected"},
      {"payload verification failed", "signatureRejected"},
      {"stage, descriptor, and request binding mismatch", "stageRejected"},
      {"sealed helper policy denied request", "policyDenied"},
      {"frozen caller identity does not match named-pipe peer", "callerRejected"},
      {"invalid caller publisher UTF-8", "callerRejected"},
      {"something else", "refused"},
  };
  for (const auto& [message, code] : reasons) EXPECT_EQ(refusalOf(id, message).reasonCode, code) << message;
  const NativeInstallRefusalV1 refusal = refusalOf(id, std::string("bad \xff\n") + std::string(300, 'x'));
  EXPECT_EQ(refusal.reasonText.size(), 200u);
  EXPECT_EQ(refusal.reasonText.substr(0, 6), "bad ??");
  EXPECT_EQ(encodeRefusalMessage(refusalOf(id, "sealed helper policy denied request")),
            R"({"protocolVersion":1,"reasonCode":"policyDenied","reasonText":"sealed helper policy denied request",)"
            R"("resultCode":"refused","transactionId":"123e4567-e89b-42d3-a456-426614174000"})");
  NativeInstallRefusalV1 wrong = refusalOf(id, "x");
  wrong.reasonCode = "other";
  EXPECT_THROW(encodeRefusalMessage(wrong), NativeInstallWireError);
}

}  // namespace wire_protocol_test
}  // namespace ferrow::runtime::internal
