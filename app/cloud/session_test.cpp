#include "app/cloud/cloud_test_support.hpp"
#include "app/cloud/customer_errors.hpp"
#include "app/cloud/customer_session_store.hpp"
#include "platform/net/loopback_http_server.hpp"
#include "platform/vault/secret_service.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tarvik::testing {
namespace {

constexpr const char* kSession = "com.tarvik-hq.tarvik.customer-session";
constexpr const char* kOffline = "com.tarvik-hq.tarvik.customer-offline-account";

class Session : public CloudFixture {
 public:
  /// Signs `email` in by the e-mail link and returns the snapshot.
  CustomerSnapshot signIn(CustomerServerService& client, const std::string& email) {
    run(client.beginLogin(LoginProvider::email, email));
    auto snapshot = run(client.completeLoginFromLink(lastMail().appLink));
    EXPECT_TRUE(snapshot);
    return *snapshot;
  }

  template <class E>
  static int statusOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const E& error) {
      if constexpr (std::is_same_v<E, CustomerApiException>) return error.status();
      return -1;
    }
    return 0;
  }
};

TEST_F(Session, TwoCallsThatGet401ShareOneRefresh) {
  auto& client = newClient();
  signIn(client, "user@example.com");
  const auto before = vault.entry(kSession);
  serverSkew = std::chrono::seconds(601);  // the access token has expired on the server

  int finished = 0;
  std::vector<std::string> emails;
  auto snapshotCall = [](CustomerServerService& c, int& done, std::vector<std::string>& out) -> awaitable<void> {
    auto reply = co_await c.call("customerWorkspace", "snapshot", Json::object());
    out.push_back(reply["account"]["email"].get<std::string>());
    ++done;
  };
  loop.spawn(snapshotCall(client, finished, emails));
  loop.spawn(snapshotCall(client, finished, emails));
  ASSERT_TRUE(runUntil([&] { return finished == 2; }));
  EXPECT_EQ(emails, (std::vector<std::string>{"user@example.com", "user@example.com"}));
  EXPECT_EQ(cloud->requests("refreshJwtTokens/refreshAccessToken"), 1);
  // The rotated tokens replaced the stored session.
  EXPECT_NE(vault.entry(kSession), before);
}

TEST_F(Session, A401AdoptsTheSessionThatAnotherProcessStored) {
  auto& first = newClient();
  signIn(first, "user@example.com");
  const auto firstSession = Json::parse(*vault.entry(kSession));
  // Another process signs the same user in and stores its session; then the first
  // client's tokens stop being accepted.
  auto& second = newClient();
  signIn(second, "user@example.com");
  cloud->store().revokeSession(firstSession["token"].get<std::string>());

  auto reply = run(first.call("customerWorkspace", "snapshot", Json::object()));
  EXPECT_EQ(reply["account"]["email"], "user@example.com");
  EXPECT_EQ(cloud->requests("refreshJwtTokens/refreshAccessToken"), 0);  // adopted, not refreshed
  EXPECT_EQ(first.authenticatedUserId(), second.authenticatedUserId());
}

TEST_F(Session, RefusedRefreshDropsTheSession) {
  cloud->store().ensureAdmin("admin@example.com");
  auto& client = newClient();
  signIn(client, "admin@example.com");
  ASSERT_TRUE(vault.entry(kOffline));
  cloud->store().revokeAllSessions(*client.authenticatedUserId());

  EXPECT_EQ(statusOf<CustomerApiException>([&] { run(client.call("customerWorkspace", "snapshot", Json::object())); }),
            401);
  EXPECT_EQ(cloud->requests("refreshJwtTokens/refreshAccessToken"), 1);
  EXPECT_FALSE(client.authenticatedUserId());
  EXPECT_FALSE(vault.entry(kSession));
  EXPECT_FALSE(vault.entry(kOffline));
  // Nothing left to refresh with: the next call goes out without a token.
  EXPECT_EQ(statusOf<CustomerApiException>([&] { run(client.call("customerWorkspace", "snapshot", Json::object())); }),
            401);
  EXPECT_EQ(cloud->requests("refreshJwtTokens/refreshAccessToken"), 1);
}

TEST_F(Session, SessionSurvivesARestartThroughTheVault) {
  auto& first = newClient();
  signIn(first, "user@example.com");
  const auto userId = first.authenticatedUserId();
  disposeClient(first);

  auto& second = newClient();
  auto snapshot = run(second.restore());
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->account.email, "user@example.com");
  EXPECT_FALSE(snapshot->offline);
  EXPECT_EQ(second.authenticatedUserId(), userId);
}

TEST_F(Session, OfflineStartFallsBackToTheStoredAdministratorCopy) {
  cloud->store().ensureAdmin("admin@example.com");
  auto& first = newClient();
  signIn(first, "admin@example.com");
  const auto base = first.apiBaseAddress();
  disposeClient(first);
  stopCloud();  // the service cannot be reached now

  auto& offline = newClientFor(base);
  auto snapshot = run(offline.restore());
  ASSERT_TRUE(snapshot);
  EXPECT_TRUE(snapshot->offline);
  EXPECT_EQ(snapshot->account.email, "admin@example.com");
  EXPECT_EQ(snapshot->account.role, CustomerRole::admin);
  EXPECT_TRUE(snapshot->projects.empty());
  // Until the account is verified online, only the snapshot may go out.
  EXPECT_THROW(run(offline.call("customerWorkspace", "share", Json::object())), CustomerOfflineException);
  EXPECT_THROW(run(offline.call("customerWorkspace", "snapshot", Json::object())), platform::HttpClientError);
  EXPECT_TRUE(vault.entry(kSession));
}

TEST_F(Session, TheOfflineCopyIsWrittenOnlyWhenItChanged) {
  cloud->store().ensureAdmin("admin@example.com");
  auto& first = newClient();
  signIn(first, "admin@example.com");
  const auto copy = vault.entry(kOffline);
  ASSERT_TRUE(copy);
  const auto base = first.apiBaseAddress();
  disposeClient(first);

  // A start with the same account reads the copy and leaves the keyring as it was.
  const int stores = vault.operations("store");
  auto& second = newClient();
  ASSERT_TRUE(run(second.restore()));
  EXPECT_EQ(vault.operations("store"), stores);
  EXPECT_EQ(vault.entry(kOffline), copy);

  // A copy that no longer matches, or none at all, is written again.
  DesktopCustomerSessionStore offline(vault, base, CustomerSessionEntry::offline);
  run(offline.write("{\"version\":2}"));
  const int afterStale = vault.operations("store");
  auto again = run(second.restore());
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->offline);
  EXPECT_EQ(vault.operations("store"), afterStale + 1);
  EXPECT_EQ(vault.entry(kOffline), copy);
  run(offline.clear());
  ASSERT_TRUE(run(second.restore()));
  EXPECT_EQ(vault.entry(kOffline), copy);
}

TEST_F(Session, OfflineStartWithoutAUsableCopyFailsWithTheNetworkError) {
  auto& first = newClient();
  signIn(first, "user@example.com");  // not an administrator: no copy
  const auto base = first.apiBaseAddress();
  disposeClient(first);
  stopCloud();

  auto& customer = newClientFor(base);
  EXPECT_THROW(run(customer.restore()), platform::HttpClientError);
  disposeClient(customer);

  // A copy written for another service address does not count either.
  Json copy = {{"version", 2},
               {"api", "http://127.0.0.1:1/"},
               {"userId", "u"},
               {"account", {{"displayName", "A"}, {"businessName", ""}, {"plan", "admin"}, {"aiEditsUsed", 0},
                            {"onboarded", true}, {"notificationsEnabled", true}}}};
  vault.put(CredentialKey::raw(kOffline, apiOriginOf(base)), copy.dump());
  auto& other = newClientFor(base);
  EXPECT_THROW(run(other.restore()), platform::HttpClientError);
}

TEST_F(Session, UndecodableOrRefusedStoredSessionIsClearedAtStart) {
  auto& client = newClient();
  const auto origin = apiOriginOf(client.apiBaseAddress());
  vault.put(CredentialKey::raw(kSession, origin), R"({"token":"t"})");  // no refresh token
  EXPECT_FALSE(run(client.restore()));
  EXPECT_FALSE(vault.entry(kSession));

  vault.put(CredentialKey::raw(kSession, origin), R"({"token":"t","refreshToken":"r","authUserId":"u"})");
  vault.put(CredentialKey::raw(kOffline, origin), "{}");
  EXPECT_FALSE(run(client.restore()));  // 401 on the snapshot, the refresh refused
  EXPECT_FALSE(vault.entry(kSession));
  EXPECT_FALSE(vault.entry(kOffline));
}

TEST_F(Session, SignOutClearsTheLocalSessionEvenWhenTheServerCallFails) {
  auto& client = newClient();
  signIn(client, "user@example.com");
  stopCloud();
  run(client.signOut());
  EXPECT_FALSE(client.authenticatedUserId());
  EXPECT_FALSE(vault.entry(kSession));
}

TEST_F(Session, DeleteAccountChecksTheAddressOnTheServer) {
  auto& client = newClient();
  signIn(client, "user@example.com");
  EXPECT_EQ(statusOf<CustomerApiException>([&] { run(client.deleteAccount("other@example.com")); }), 400);
  EXPECT_TRUE(client.authenticatedUserId());
  run(client.deleteAccount("user@example.com"));
  EXPECT_FALSE(client.authenticatedUserId());
  EXPECT_FALSE(vault.entry(kSession));
}

TEST_F(Session, RefreshedTokensThatCannotBeStoredStayInUseAndAreWrittenLater) {
  auto& client = newClient();
  signIn(client, "user@example.com");
  const auto stored = vault.entry(kSession);
  serverSkew = std::chrono::seconds(601);
  vault.failNext("store");
  // The refresh itself reports the failed write; the new tokens stay in memory.
  EXPECT_THROW(run(client.call("customerWorkspace", "snapshot", Json::object())), std::runtime_error);
  EXPECT_EQ(vault.entry(kSession), stored);
  run(client.call("customerWorkspace", "snapshot", Json::object()));
  EXPECT_NE(vault.entry(kSession), stored);  // written before the next request
  EXPECT_EQ(cloud->requests("refreshJwtTokens/refreshAccessToken"), 1);
}

TEST_F(Session, RestartWithSessionHoldsNewCallsUntilTheActionEnds) {
  auto& client = newClient();
  signIn(client, "user@example.com");
  platform::CancelSignal release;
  bool failed = false;
  auto restart = [](CustomerServerService& c, platform::CancelSignal go, bool& sawFailure) -> awaitable<void> {
    auto action = [go]() -> awaitable<void> {
      co_await go.wait();
      throw std::runtime_error("installer refused");
    };
    try {
      co_await c.restartWithSession(action);
    } catch (const std::runtime_error&) {
      sawFailure = true;
    }
  };
  bool called = false;
  auto later = [](CustomerServerService& c, bool& done) -> awaitable<void> {
    co_await c.call("customerWorkspace", "snapshot", Json::object());
    done = true;
  };
  loop.spawn(restart(client, release, failed));
  runFor(100ms);
  loop.spawn(later(client, called));
  runFor(300ms);
  EXPECT_FALSE(called);
  release.cancel();
  // The action failed: the client opens again and the waiting call goes out.
  ASSERT_TRUE(runUntil([&] { return called; }));
  EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace tarvik::testing

namespace tarvik::testing {
namespace {

TEST_F(Session, SessionSurvivesARestartThroughTheRealKeyring) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus == nullptr || *bus == '\0' || !platform::secret_service::isAvailable()) {
    GTEST_SKIP() << "no Secret Service on a session bus (run through scripts/test)";
  }
  auto keyring = OsCredentialVault::desktop();
  const auto base = cloud->apiBase();
  auto clientOver = [&](CredentialVault& store) -> CustomerServerService& {
    CustomerServiceEnvironment environment;
    environment.executor = loop.executor();
    environment.clock = &clock;
    environment.loginPort = 0;
    clients.push_back(std::make_unique<CustomerServerService>(
        std::move(environment), std::make_unique<DesktopAnalyticsInstallationStore>(store, base), base,
        std::make_unique<DesktopCustomerSessionStore>(store, base, CustomerSessionEntry::offline), nullptr,
        std::make_unique<DesktopCustomerSessionStore>(store, base, CustomerSessionEntry::pending),
        std::make_unique<DesktopCustomerSessionStore>(store, base, CustomerSessionEntry::session),
        cloud->webOrigin()));
    return *clients.back();
  };

  auto& first = clientOver(*keyring);
  signIn(first, "user@example.com");
  const auto userId = first.authenticatedUserId();
  disposeClient(first);

  auto& second = clientOver(*keyring);
  auto snapshot = run(second.restore());
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->account.email, "user@example.com");
  EXPECT_EQ(second.authenticatedUserId(), userId);

  run(second.signOut());
  EXPECT_FALSE(run(keyring->lookup(CredentialKey::raw(kSession, apiOriginOf(base)))));
}

}  // namespace
}  // namespace tarvik::testing
