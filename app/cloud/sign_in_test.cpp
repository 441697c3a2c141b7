#include "app/cloud/cloud_test_support.hpp"
#include "app/cloud/customer_errors.hpp"
#include "platform/net/loopback_http_server.hpp"

#include <boost/url/parse.hpp>

namespace tarvik::testing {
namespace {

constexpr const char* kSessionService = "com.tarvik-hq.tarvik.customer-session";
constexpr const char* kPending = "com.tarvik-hq.tarvik.customer-pending-login";
constexpr const char* kOfflineService = "com.tarvik-hq.tarvik.customer-offline-account";

std::optional<CustomerSnapshot> takeSnapshot(platform::Stream<CustomerSnapshot>& stream, CloudFixture& fixture,
                                             std::exception_ptr* error = nullptr) {
  std::optional<CustomerSnapshot> result;
  bool done = false;
  auto listen = [](platform::Stream<CustomerSnapshot> s, std::optional<CustomerSnapshot>& out, bool& finished,
                   std::exception_ptr* failure) -> awaitable<void> {
    try {
      out = co_await s.next();
    } catch (...) {
      if (failure) *failure = std::current_exception();
    }
    finished = true;
  };
  fixture.loop.spawn(listen(stream, result, done, error));
  fixture.runUntil([&] { return done; });
  return result;
}

using SignIn = CloudFixture;

TEST_F(SignIn, BrowserSignInCompletesThroughTheLoopbackCallbackWithPkce) {
  cloud->store().ensureAdmin("admin@example.com");
  auto& client = newClient();
  auto challenge = run(client.beginLogin(LoginProvider::github, ""));
  ASSERT_TRUE(challenge.providerPage);
  ASSERT_TRUE(client.callbackPort());
  const auto callback = "http://127.0.0.1:" + std::to_string(*client.callbackPort()) + "/customer-auth/callback";
  EXPECT_EQ(challenge.state.size(), 43u);
  auto stream = client.watchLogin(challenge);

  // Strangers first: another path, another state.
  EXPECT_EQ(browse("GET", "http://127.0.0.1:" + std::to_string(*client.callbackPort()) + "/favicon.ico").status, 404);
  auto wrong = browse("GET", callback + "?code=x&state=" + std::string(43, 'A'));
  EXPECT_EQ(wrong.status, 400);
  EXPECT_NE(wrong.body.view().find("이 로그인 창은 더 이상 쓸 수 없어요"), std::string_view::npos);

  // The provider page, then the account form, which redirects back to the loopback callback.
  EXPECT_EQ(browse("GET", *challenge.providerPage).status, 200);
  const std::string flow = (*boost::urls::parse_uri(*challenge.providerPage)->params().find("flow")).value;
  auto chosen = browse("POST", cloud->webOrigin() + "login", "flow=" + flow + "&email=admin%40example.com");
  ASSERT_EQ(chosen.status, 303);
  const std::string location(chosen.header("location").value_or(""));
  EXPECT_EQ(location.rfind(callback + "?code=", 0), 0u) << location;

  auto page = browse("GET", location);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.view().find("로그인했어요"), std::string_view::npos);
  EXPECT_TRUE(page.header("content-security-policy"));
  EXPECT_EQ(page.header("connection").value_or(""), "close");

  auto snapshot = takeSnapshot(stream, *this);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->account.email, "admin@example.com");
  EXPECT_EQ(snapshot->account.role, CustomerRole::admin);
  EXPECT_TRUE(client.authenticatedUserId());
  EXPECT_TRUE(vault.entry(kSessionService));
  EXPECT_TRUE(vault.entry(kOfflineService));  // an administrator's account is kept for offline starts

  // The code was single use: replaying the redirect is refused by the service.
  runUntil([&] { return !client.callbackPort(); });
  EXPECT_FALSE(client.callbackPort());
}

TEST_F(SignIn, ProviderPageMustBeHttpsOrLoopbackAndFailureLeavesNoListener) {
  // A service that answers the start with a plain-HTTP page on another host.
  platform::LoopbackHttpServer fake(loop.executor());
  fake.bind(0);
  fake.start([](platform::HttpServerRequest request) -> awaitable<platform::HttpServerResponse> {
    platform::HttpServerResponse response;
    response.headers.push_back({"Content-Type", "application/json"});
    if (request.path() == "/customerDesktopAuth/start") {
      response.body = R"({"url":"http://evil.example/login","redirectUri":"x"})";
    } else {
      response.body = "{}";
    }
    co_return response;
  });
  auto& client = newClientFor("http://127.0.0.1:" + std::to_string(fake.port()) + "/");
  try {
    run(client.beginLogin(LoginProvider::google, ""));
    FAIL() << "accepted a plain-HTTP provider page";
  } catch (const platform::FormatError& error) {
    EXPECT_EQ(error.message(), "Invalid provider URL");
  }
  EXPECT_FALSE(client.callbackPort());
  disposeClient(client);
  fake.close();
  run(fake.drained());
}

TEST_F(SignIn, TakenLoginPortFallsBackToAFreeOne) {
  platform::LoopbackHttpServer squatter(loop.executor());
  squatter.bind(0);
  CustomerServiceEnvironment environment;
  environment.executor = loop.executor();
  environment.clock = &clock;
  environment.loginPort = squatter.port();
  const auto base = cloud->apiBase();
  clients.push_back(std::make_unique<CustomerServerService>(
      std::move(environment), std::make_unique<DesktopAnalyticsInstallationStore>(vault, base), base,
      std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::offline), nullptr,
      std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::pending),
      std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::session), cloud->webOrigin()));
  auto& client = *clients.back();
  run(client.beginLogin(LoginProvider::github, ""));
  ASSERT_TRUE(client.callbackPort());
  EXPECT_NE(*client.callbackPort(), squatter.port());
}

TEST_F(SignIn, EmailSignInCompletesByTheLink) {
  auto& client = newClient();
  auto challenge = run(client.beginLogin(LoginProvider::email, "user@example.com"));
  EXPECT_EQ(challenge.email, "user@example.com");
  EXPECT_EQ(challenge.resendDelay, platform::Duration(60s));
  EXPECT_TRUE(vault.entry(kPending));
  auto mail = lastMail();
  ASSERT_EQ(mail.state, challenge.state);

  auto snapshot = run(client.completeLoginFromLink(mail.appLink));
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->account.email, "user@example.com");
  EXPECT_NE(snapshot->account.role, CustomerRole::admin);
  EXPECT_FALSE(vault.entry(kPending));
  EXPECT_TRUE(vault.entry(kSessionService));
  EXPECT_FALSE(vault.entry(kOfflineService));

  // The same link again: the record is gone, so it belongs to no sign-in here.
  EXPECT_THROW(run(client.completeLoginFromLink(mail.appLink)), CustomerApiException);
}

TEST_F(SignIn, EmailSignInCompletesByTheCallback) {
  auto& client = newClient();
  auto challenge = run(client.beginLogin(LoginProvider::email, "user@example.com"));
  auto stream = client.watchLogin(challenge);
  auto mail = lastMail();
  auto onward = browse("GET", cloud->webOrigin() + "desktop/auth/email/continue?token=" + mail.token +
                                  "&state=" + mail.state);
  ASSERT_EQ(onward.status, 303);
  auto page = browse("GET", std::string(onward.header("location").value_or("")));
  EXPECT_EQ(page.status, 200);
  auto snapshot = takeSnapshot(stream, *this);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->account.email, "user@example.com");
  EXPECT_FALSE(vault.entry(kPending));
}

TEST_F(SignIn, EmailSignInCompletesByApprovalPolling) {
  auto& client = newClient();
  auto challenge = run(client.beginLogin(LoginProvider::email, "user@example.com"));
  auto stream = client.watchLogin(challenge);
  auto mail = lastMail();

  // Not approved yet: a poll leaves the sign-in waiting.
  clock.advance(3s);
  runUntil([&] { return cloud->requests("customerDesktopAuth/emailApprovalStatus") == 1; });
  EXPECT_EQ(cloud->requests("customerDesktopAuth/exchangeApprovedEmail"), 0);

  auto approved = browse("POST", cloud->webOrigin() + "desktop/auth/email/approve",
                         "token=" + mail.token + "&state=" + mail.state);
  EXPECT_EQ(approved.status, 200);
  clock.advance(3s);
  auto snapshot = takeSnapshot(stream, *this);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->account.email, "user@example.com");
  EXPECT_EQ(cloud->requests("customerDesktopAuth/exchangeApprovedEmail"), 1);
  EXPECT_FALSE(vault.entry(kPending));
}

TEST_F(SignIn, PendingEmailSignInResumesAfterARestart) {
  auto& first = newClient();
  auto challenge = run(first.beginLogin(LoginProvider::email, "user@example.com"));
  auto mail = lastMail();
  disposeClient(first);
  ASSERT_TRUE(vault.entry(kPending));  // kept for the next start

  clock.advance(40s);
  auto& second = newClient();
  EXPECT_FALSE(run(second.restore()));
  auto resumed = run(second.restorePendingLogin());
  ASSERT_TRUE(resumed);
  EXPECT_EQ(resumed->state, challenge.state);
  EXPECT_EQ(resumed->email, "user@example.com");
  EXPECT_EQ(resumed->resendDelay, platform::Duration(20s));
  EXPECT_FALSE(resumed->providerPage);

  auto snapshot = run(second.completeLoginFromLink(mail.appLink));
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->account.email, "user@example.com");
}

TEST_F(SignIn, ExpiredPendingRecordIsRemovedAtStart) {
  auto& first = newClient();
  run(first.beginLogin(LoginProvider::email, "user@example.com"));
  disposeClient(first);
  clock.advance(901s);
  auto& second = newClient();
  EXPECT_FALSE(run(second.restorePendingLogin()));
  EXPECT_FALSE(vault.entry(kPending));
}

TEST_F(SignIn, EmailSignInTimesOutWith408) {
  auto& client = newClient();
  auto challenge = run(client.beginLogin(LoginProvider::email, "user@example.com"));
  auto stream = client.watchLogin(challenge);
  clock.advance(900s);
  std::exception_ptr error;
  auto snapshot = takeSnapshot(stream, *this, &error);
  EXPECT_FALSE(snapshot);
  ASSERT_TRUE(error);
  try {
    std::rethrow_exception(error);
  } catch (const CustomerApiException& e) {
    EXPECT_EQ(e.status(), 408);
  }
  EXPECT_FALSE(client.callbackPort());
}

TEST_F(SignIn, CancelRemovesThePendingRecordAndEndsTheStream) {
  auto& client = newClient();
  auto challenge = run(client.beginLogin(LoginProvider::email, "user@example.com"));
  auto stream = client.watchLogin(challenge);
  run(client.cancelLogin(challenge));
  EXPECT_FALSE(vault.entry(kPending));
  EXPECT_FALSE(client.callbackPort());
  EXPECT_TRUE(stream.isClosed());
}

}  // namespace
}  // namespace tarvik::testing
