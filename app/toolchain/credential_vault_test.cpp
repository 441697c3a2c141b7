#include "app/toolchain/credential_vault.hpp"

#include "app/toolchain/secret_service_credential_backend.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <map>

namespace tarvik {
using namespace std::string_literals;

namespace {

using platform::ArgumentError;

class MemoryBackend final : public CredentialStoreBackend {
 public:
  awaitable<bool> isAvailable() override {
    ++availabilityChecks;
    co_return available;
  }
  std::string storeName() const override { return "메모리 저장소"; }
  awaitable<void> store(const CredentialKey& key, const std::string& secret) override {
    ++writes;
    entries[key.targetName()] = garble ? secret + "?" : secret;
    co_return;
  }
  awaitable<std::optional<std::string>> lookup(const CredentialKey& key) override {
    auto it = entries.find(key.targetName());
    if (it == entries.end()) co_return std::nullopt;
    co_return it->second;
  }
  awaitable<void> clear(const CredentialKey& key) override {
    entries.erase(key.targetName());
    co_return;
  }

  bool available = true;
  bool garble = false;
  int availabilityChecks = 0;
  int writes = 0;
  std::map<std::string, std::string> entries;
};

CredentialKey sessionKey() {
  return CredentialKey::raw("com.tarvik-hq.tarvik.customer-session", "https://api.tarvik.test");
}

template <class F>
std::string argumentErrorName(F f) {
  try {
    f();
  } catch (const ArgumentError& e) {
    return e.name();
  }
  return "(no error)";
}

TEST(CredentialKey, RawChecksNamespaceBeforeAccount) {
  const auto key = CredentialKey::raw("com.tarvik-hq.tarvik", "origin");
  EXPECT_EQ(key.toString(), "CredentialKey(com.tarvik-hq.tarvik/origin)");
  EXPECT_EQ(argumentErrorName([] { CredentialKey::raw("com.other.app", ""); }), "service");
  EXPECT_EQ(argumentErrorName([] { CredentialKey::raw("com.tarvik-hq.tarvik.x", ""); }), "account");
  try {
    CredentialKey::raw("org.example", "a");
  } catch (const ArgumentError& e) {
    EXPECT_EQ(e.value(), "org.example");
    EXPECT_EQ(e.message(), "`com.tarvik-hq.tarvik` 네임스페이스 밖이다 — 다른 앱의 항목과 섞인다");
  }
}

class OsCredentialVaultTest : public ::testing::Test {
 protected:
  platform::EventLoop loop;
  std::shared_ptr<MemoryBackend> backend = std::make_shared<MemoryBackend>();
  OsCredentialVault vault{backend};
};

TEST_F(OsCredentialVaultTest, RoundTripsAndClearsTwice) {
  const std::string secret = "토큰-✓-abc";
  loop.runUntilComplete(vault.store(sessionKey(), secret));
  EXPECT_EQ(loop.runUntilComplete(vault.lookup(sessionKey())), secret);
  loop.runUntilComplete(vault.clear(sessionKey()));
  loop.runUntilComplete(vault.clear(sessionKey()));
  EXPECT_EQ(loop.runUntilComplete(vault.lookup(sessionKey())), std::nullopt);
}

TEST_F(OsCredentialVaultTest, EmptySecretIsRefusedBeforeTheStoreIsAsked) {
  backend->available = false;
  try {
    loop.runUntilComplete(vault.store(sessionKey(), ""));
    FAIL() << "stored an empty secret";
  } catch (const ArgumentError& e) {
    EXPECT_EQ(e.name(), "secret");
    EXPECT_EQ(e.value(), "<redacted>");
  }
  EXPECT_EQ(backend->availabilityChecks, 0);
  EXPECT_EQ(backend->writes, 0);
}

TEST_F(OsCredentialVaultTest, UnavailableStoreRefusesEveryOperation) {
  backend->available = false;
  const std::string expected =
      "CredentialVaultUnavailable: 메모리 저장소 을(를) 쓸 수 없다. 자격증명은 OS 자격증명 저장소에만 보관한다 — "
      "평문 파일·워크스페이스·환경변수로 물러서는 경로는 없다";
  for (int op = 0; op < 3; ++op) {
    try {
      if (op == 0) loop.runUntilComplete(vault.store(sessionKey(), "s"));
      if (op == 1) loop.runUntilComplete(vault.lookup(sessionKey()));
      if (op == 2) loop.runUntilComplete(vault.clear(sessionKey()));
      FAIL() << "operation " << op << " went through";
    } catch (const CredentialVaultUnavailable& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
  }
  EXPECT_EQ(backend->writes, 0);
}

TEST_F(OsCredentialVaultTest, ReadBackThatDiffersFailsTheStore) {
  backend->garble = true;
  try {
    loop.runUntilComplete(vault.store(sessionKey(), "secret"));
    FAIL() << "a garbled write was reported as stored";
  } catch (const CredentialStoreFailure& e) {
    EXPECT_EQ(std::string(e.what()),
              "CredentialStoreFailure(store): 메모리 저장소 에서 다시 읽은 값이 저장한 값과 다르다");
  }
}

// Runs against the keyring daemon that scripts/test starts on a private session bus.
TEST(SecretServiceCredentialBackend, RoundTripsInTheRealKeyring) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus == nullptr || *bus == '\0') GTEST_SKIP() << "no session bus (run through scripts/test)";
  platform::EventLoop loop;
  OsCredentialVault vault(std::make_shared<SecretServiceCredentialBackend>());
  const auto key = CredentialKey::raw("com.tarvik-hq.tarvik.analytics-installation",
                                      "https://test-" + std::to_string(::getpid()) + ".tarvik.test");
  const auto other = CredentialKey::raw("com.tarvik-hq.tarvik.customer-session", key.account());

  const std::string secret = "설치-id ✓ with\0nul"s;
  loop.runUntilComplete(vault.store(key, secret));
  EXPECT_EQ(loop.runUntilComplete(vault.lookup(key)), secret);
  EXPECT_EQ(loop.runUntilComplete(vault.lookup(other)), std::nullopt);

  loop.runUntilComplete(vault.store(key, "replaced"));
  EXPECT_EQ(loop.runUntilComplete(vault.lookup(key)), "replaced");

  loop.runUntilComplete(vault.clear(key));
  EXPECT_EQ(loop.runUntilComplete(vault.lookup(key)), std::nullopt);
  loop.runUntilComplete(vault.clear(key));
}

// Without a session bus the keyring backend's one-trip lookup is refused as unavailable,
// exactly as a lookup behind a separate availability check was.
TEST(SecretServiceCredentialBackend, LookupWithoutABusIsUnavailable) {
  auto saved = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  const auto bus = saved("DBUS_SESSION_BUS_ADDRESS");
  const auto runtime = saved("XDG_RUNTIME_DIR");
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("XDG_RUNTIME_DIR", "/nonexistent-tarvik-runtime", 1);
  platform::EventLoop loop;
  OsCredentialVault vault(std::make_shared<SecretServiceCredentialBackend>());
  bool unavailable = false;
  try {
    loop.runUntilComplete(vault.lookup(sessionKey()));
  } catch (const CredentialVaultUnavailable& e) {
    unavailable = true;
    EXPECT_EQ(e.message(), "Secret Service 키링 을(를) 쓸 수 없다");
  }
  if (bus) ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->c_str(), 1);
  if (runtime) ::setenv("XDG_RUNTIME_DIR", runtime->c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_TRUE(unavailable);
}

}  // namespace
}  // namespace tarvik
