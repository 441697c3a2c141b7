#include "platform/vault/secret_service.hpp"

#include "platform/vault/secret_transfer_session.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tarvik::platform {
namespace {

using namespace std::string_literals;

constexpr const char* kSchema = "com.tarvik-hq.tarvik.Credential";

// Runs against the keyring daemon that scripts/test starts on a private session bus. What
// libsecret stores, the transfer session must read back byte for byte: a wrong key
// agreement, key derivation or padding shows as a missing or garbled value.
TEST(SecretTransferSession, ReadsBackWhatLibsecretStoredExactly) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus == nullptr || *bus == '\0') GTEST_SKIP() << "no session bus (run through scripts/test)";
  ASSERT_TRUE(secret_service::isAvailable());

  const std::string account = "https://transfer-" + std::to_string(::getpid()) + ".tarvik.test";
  const std::string service = "com.tarvik-hq.tarvik.transfer-test";
  std::string everyByte;
  for (int round = 0; round < 20; ++round) {
    for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
  }
  // One byte, one short of a cipher block, a full block (padding adds a whole block), one
  // over, text with NULs and Hangul, and kilobytes of every byte value.
  for (const std::string& secret : {"x"s, std::string(15, 'a'), std::string(16, 'b'), std::string(17, 'c'),
                                    "세션 ✓ with\0nul\0"s, everyByte}) {
    SCOPED_TRACE(secret.size());
    secret_service::store(service, account, "transfer test", secret);
    const auto direct = secret_service::transfer::lookup(kSchema, service, account);
    ASSERT_TRUE(direct.has_value()) << "an unlocked entry is answered without libsecret";
    EXPECT_EQ(direct->secret, secret);
    EXPECT_EQ(secret_service::lookup(service, account), secret);
  }

  // Another service under the same account is another entry, and a cleared one is gone.
  const auto other = secret_service::transfer::lookup(kSchema, service + ".other", account);
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->secret, std::nullopt);
  secret_service::clear(service, account);
  const auto cleared = secret_service::transfer::lookup(kSchema, service, account);
  ASSERT_TRUE(cleared.has_value());
  EXPECT_EQ(cleared->secret, std::nullopt);
  EXPECT_EQ(secret_service::lookup(service, account), std::nullopt);
}

}  // namespace
}  // namespace tarvik::platform
