#include "app/cloud/customer_session_store.hpp"

#include "app/cloud/in_memory_credential_vault.hpp"
#include "platform/async/event_loop.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tarvik {
namespace {

constexpr const char* kApi = "http://127.0.0.1:8080/";

class EarlyRead : public ::testing::Test {
 public:
  CredentialKey key() const { return CredentialKey::raw("com.tarvik-hq.tarvik.customer-session", apiOriginOf(kApi)); }

  /// The early store over the vault; its first read has run when this returns.
  std::unique_ptr<EarlyReadSessionStore> started() {
    auto store = std::make_unique<EarlyReadSessionStore>(
        loop.executor(), std::make_shared<DesktopCustomerSessionStore>(vault, kApi, CustomerSessionEntry::session));
    loop.poll();
    return store;
  }

  template <class T>
  T run(awaitable<T> task) {
    return loop.runUntilComplete(std::move(task));
  }

  platform::EventLoop loop;
  InMemoryCredentialVault vault;
};

TEST_F(EarlyRead, TheFirstReadAnswersWhatWasReadAtTheStartAndLaterReadsTheStore) {
  vault.put(key(), "session-a");
  auto store = started();
  EXPECT_EQ(vault.operations("lookup"), 1);
  vault.put(key(), "session-b");

  EXPECT_EQ(run(store->read()), "session-a");
  EXPECT_EQ(vault.operations("lookup"), 1);
  EXPECT_EQ(run(store->read()), "session-b");
  EXPECT_EQ(vault.operations("lookup"), 2);
}

TEST_F(EarlyRead, AWriteOrClearBeforeTheFirstReadDropsWhatWasReadEarly) {
  struct Case {
    const char* name;
    std::function<awaitable<void>(CustomerSessionStore&)> change;
    std::optional<std::string> read;
  };
  const Case cases[] = {
      {"write", [](CustomerSessionStore& s) { return s.write("session-new"); }, "session-new"},
      {"clear", [](CustomerSessionStore& s) { return s.clear(); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vault.put(key(), "session-old");
    auto store = started();
    run(c.change(*store));
    EXPECT_EQ(run(store->read()), c.read);
  }
}

TEST_F(EarlyRead, TheEarlyReadsFailureIsThrownByTheFirstReadOnly) {
  vault.put(key(), "session-a");
  vault.failNext("lookup");
  auto store = started();
  EXPECT_THROW(run(store->read()), std::runtime_error);
  EXPECT_EQ(run(store->read()), "session-a");

  vault.setUnavailable(true);
  auto unavailable = started();
  EXPECT_THROW(run(unavailable->read()), CredentialVaultUnavailable);
}

TEST_F(EarlyRead, AReadAskedBeforeTheEarlyReadEndsWaitsForIt) {
  vault.put(key(), "session-a");
  EarlyReadSessionStore store(loop.executor(),
                              std::make_shared<DesktopCustomerSessionStore>(vault, kApi, CustomerSessionEntry::session));
  EXPECT_EQ(run(store.read()), "session-a");
  EXPECT_EQ(vault.operations("lookup"), 1);
}

}  // namespace
}  // namespace tarvik
