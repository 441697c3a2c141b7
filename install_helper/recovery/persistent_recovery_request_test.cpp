#include "install_helper/recovery/persistent_recovery_request.hpp"

#include "install_helper/recovery/persistent_recovery_error.hpp"
#include "install_helper/recovery/process_liveness.hpp"
#include "install_helper/transactions/process_start_identity.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace ferrow::recovery {
namespace recovery_request_test {

const std::string kNonce(43, 'A');

PersistentRecoveryRequest sampleRequest() {
  return {.operation = "queryTransaction",
          .protocolVersion = 1,
          .policyId = "tarvik.policy",
          .packageId = "tarvik.desktop",
          .transactionId = "0f8fad5b-d9cb-469f-a165-70867728950e",
          .requestNonce = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9"};
}

std::string messageOf(std::string_view text) {
  try {
    parsePersistentRecoveryRequest(text);
  } catch (const NamedPipeTransportError& error) {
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

TEST(PersistentRecoveryRequest, ParsesTheCanonicalSixMembers) {
  const std::string text = encodePersistentRecoveryRequest(sampleRequest());
  EXPECT_EQ(text,
            "{\"operation\":\"queryTransaction\",\"packageId\":\"tarvik.desktop\",\"policyId\":\"tarvik.policy\","
            "\"protocolVersion\":1,\"requestNonce\":\"abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9\","
            "\"transactionId\":\"0f8fad5b-d9cb-469f-a165-70867728950e\"}");
  EXPECT_EQ(parsePersistentRecoveryRequest(text), sampleRequest());
  PersistentRecoveryRequest direct = sampleRequest();
  direct.operation = "recoverPendingInstall";  // refused later, by the dispatcher
  EXPECT_EQ(parsePersistentRecoveryRequest(encodePersistentRecoveryRequest(direct)), direct);
}

TEST(PersistentRecoveryRequest, RefusesWithTheRightMessage) {
  const std::string text = encodePersistentRecoveryRequest(sampleRequest());
  const std::string notCanonical = "persistent recovery request is not canonical JSON";
  const std::string fields = "persistent recovery request fields are invalid";
  const std::string rule = "invalid persistent recovery request";
  const std::string invalid = "persistent recovery request is invalid";
  const std::pair<std::string, std::string> cases[] = {
      {replaced(text, ",\"packageId\"", ", \"packageId\""), notCanonical},
      {"{\"packageId\":\"tarvik.desktop\",\"operation\":\"queryTransaction\"" +
           replaced(text, "\"operation\":\"queryTransaction\",\"packageId\":\"tarvik.desktop\"", "").substr(1),
       notCanonical},
      {replaced(text, "{\"operation\"", "{\"extra\":1,\"operation\""), fields},
      {replaced(text, "\"policyId\":\"tarvik.policy\",", ""), fields},
      {"[]", fields},
      {replaced(text, "\"protocolVersion\":1", "\"protocolVersion\":2"), rule},
      {replaced(text, "0f8fad5b-d9cb-469f", "0F8FAD5B-D9CB-469F"), rule},
      {replaced(text, "0123-_9\"", "0123-_9x\""), rule},
      {replaced(text, "0123-_9\"", "0123-+\""), rule},
      {replaced(text, "0123-_9\"", "0123-/\""), rule},
      {replaced(text, "\"queryTransaction\"", "\"install\""), rule},
      {replaced(text, "\"tarvik.policy\"", "\"\""), rule},
      {replaced(text, "\"protocolVersion\":1", "\"protocolVersion\":\"1\""), invalid},
      {"not json", invalid},
      {"", invalid},
  };
  for (const auto& [input, message] : cases) EXPECT_EQ(messageOf(input), message) << input;
}

TEST(ProcessLiveness, KnowsAProcessByItsIdAndStartIdentity) {
  Win32ProcessLivenessChecker checker;
  const auto self = static_cast<std::uint32_t>(::getpid());
  const std::uint64_t identity = transactions::captureOwnerProcessIdentity(self);
  EXPECT_TRUE(checker.isAlive(self, identity));
  EXPECT_FALSE(checker.isAlive(self, identity + 1));  // the same id, another run
  EXPECT_TRUE(openTransactionProcess(self, identity, "executor").valid());
  EXPECT_FALSE(openTransactionProcess(self, identity + 1, "executor").valid());

  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_FALSE(checker.isAlive(static_cast<std::uint32_t>(child), identity));
  EXPECT_FALSE(openTransactionProcess(static_cast<std::uint32_t>(child), identity, "caller").valid());
  EXPECT_FALSE(checker.isAlive(0, identity));
}

}  // namespace recovery_request_test
}  // namespace ferrow::recovery
