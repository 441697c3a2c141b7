#include "app/cloud/customer_controller.hpp"

#include "app/cloud/customer_controller_support.hpp"
#include "app/cloud/customer_controller_test_support.hpp"
#include "app/cloud/customer_errors.hpp"
#include "devcloud/sqlite_database.hpp"

#include <boost/url/parse.hpp>

namespace tarvik::testing {
namespace {

constexpr const char* kPendingLoginService = "com.tarvik-hq.tarvik.customer-pending-login";
constexpr std::string_view kRestoreFailedText = "계정을 확인하지 못했어요. 다시 로그인해 주세요.";
constexpr std::string_view kLinkFailedText = "이 컴퓨터에서 요청한 로그인 링크인지 확인하고, 만료됐다면 다시 요청해 주세요.";
constexpr std::string_view kGenericText = "요청을 완료하지 못했어요. 잠시 후 다시 시도해 주세요.";

TEST(CustomerControllerSupport, EmailAddressShape) {
  for (auto [address, valid] : {std::pair{"user@example.com", true},
                                {"a@b.c", true},
                                {"user@example", false},
                                {"user@.com", false},
                                {"user@example.", false},
                                {"us er@example.com", false},
                                {"user@exa mple.com", false},
                                {"user@@example.com", false},
                                {"a@b@example.com", false},
                                {"@example.com", false},
                                {"", false}}) {
    EXPECT_EQ(isPlausibleEmailAddress(address), valid) << address;
  }
  EXPECT_EQ(trimBlanks(" \t user@example.com \n"), "user@example.com");
}

TEST_F(Controller, StartWhileTheServiceIsDownWaitsThenBacksOffAndSignsInByItself) {
  storeSession("user@example.com");
  const auto base = cloud->apiBase();
  const auto port = cloud->apiPort();
  stopCloud();

  auto& client = countingClient(base);
  auto& controller = controllerFor(client);
  loop.spawn(controller.restoreSession());
  ASSERT_TRUE(runUntil([&] { return client.finished == 1; }));
  EXPECT_EQ(controller.loginState(), CustomerLoginState::checking);
  EXPECT_TRUE(controller.waitingForService());

  // Retries 2, 5, 10, 30 and 30 s after each failure; the login screen after 8 s.
  struct Step {
    int seconds;
    int restores;
    CustomerLoginState state;
  };
  for (auto step : {Step{1, 1, CustomerLoginState::checking}, Step{1, 2, CustomerLoginState::checking},
                    Step{4, 2, CustomerLoginState::checking}, Step{1, 3, CustomerLoginState::checking},
                    Step{1, 3, CustomerLoginState::idle}, Step{8, 3, CustomerLoginState::idle},
                    Step{1, 4, CustomerLoginState::idle}, Step{29, 4, CustomerLoginState::idle},
                    Step{1, 5, CustomerLoginState::idle}, Step{29, 5, CustomerLoginState::idle},
                    Step{1, 6, CustomerLoginState::idle}}) {
    clock.advance(std::chrono::seconds(step.seconds));
    EXPECT_EQ(client.started, step.restores) << clock.now().time_since_epoch().count();
    ASSERT_TRUE(runUntil([&] { return client.finished == client.started; }));
    EXPECT_EQ(controller.loginState(), step.state);
  }
  EXPECT_EQ(controller.message(), CustomerController::kWaitingNotice);

  startCloud(port);
  clock.advance(30s);
  ASSERT_TRUE(runUntil([&] { return controller.loginState() == CustomerLoginState::signedIn; }));
  EXPECT_EQ(controller.snapshot()->account.email, "user@example.com");
  EXPECT_FALSE(controller.waitingForService());
  EXPECT_EQ(controller.message(), std::nullopt);
  EXPECT_EQ(controller.page(), CustomerPage::home);
}

TEST_F(Controller, FinalRestoreFailureAsksForANewSignInAndSchedulesNothing) {
  struct Case {
    const char* name;
    std::function<void(CountingService&)> arrange;
    std::optional<std::string_view> message;
  };
  const Case cases[] = {
      {"401", [](CountingService& c) { c.refuseWith = 401; }, kRestoreFailedText},
      {"403", [](CountingService& c) { c.refuseWith = 403; }, kRestoreFailedText},
      {"vault refuses",
       [this](CountingService&) {
         runFor(50ms);  // the client's own start-up reads are done
         vault.failNext("lookup");
       },
       kRestoreFailedText},
      // The service refuses the stored session: the client drops it and nobody is signed in.
      {"revoked session",
       [this](CountingService&) {
         storeSession("user@example.com");
         cloud->store().revokeAllSessions(cloud->store().findOrCreateAccount("user@example.com").id);
       },
       std::nullopt},
      // No Secret Service: a new sign-in could not be kept either, so it says what is missing.
      {"no keyring",
       [this](CountingService&) {
         runFor(50ms);
         vault.setUnavailable(true);
       },
       CustomerController::kKeyringUnavailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& client = countingClient();
    c.arrange(client);
    auto& controller = controllerFor(client);
    run(controller.restoreSession());
    EXPECT_EQ(controller.loginState(), CustomerLoginState::idle);
    EXPECT_EQ(controller.message(), c.message);
    EXPECT_FALSE(controller.waitingForService());
    clock.advance(120s);
    EXPECT_EQ(client.started, 1);
    vault.setUnavailable(false);
  }
}

TEST_F(Controller, EmailSignInCountsDownTheResendAndCompletesByTheLink) {
  auto& client = newClient();
  auto& controller = controllerFor(client);
  run(controller.restoreSession());
  ASSERT_EQ(controller.loginState(), CustomerLoginState::idle);

  run(controller.login(LoginProvider::email, "user@example"));
  EXPECT_EQ(controller.message(), "이메일 주소를 확인해 주세요.");
  EXPECT_EQ(controller.loginState(), CustomerLoginState::idle);
  run(controller.cancelLogin());  // no stored session waits: the message goes
  EXPECT_EQ(controller.message(), std::nullopt);

  run(controller.login(LoginProvider::email, "  user@example.com \t"));
  EXPECT_EQ(controller.loginState(), CustomerLoginState::emailSent);
  EXPECT_EQ(controller.email(), "user@example.com");
  EXPECT_EQ(controller.message(), std::nullopt);
  ASSERT_TRUE(controller.challenge());
  EXPECT_EQ(controller.resendSeconds(), 60);

  int notified = 0;
  auto listening = controller.addListener([&] { ++notified; });
  for (auto [seconds, left] : {std::pair{500ms, 60}, {29500ms, 30}, {29999ms, 1}, {1ms, 0}, {45s, 0}}) {
    clock.advance(seconds);
    EXPECT_EQ(controller.resendSeconds(), left);
  }
  EXPECT_GE(notified, 60);  // the countdown ticks every second

  run(controller.receiveLoginLink(lastMail().appLink));
  EXPECT_EQ(controller.loginState(), CustomerLoginState::signedIn);
  EXPECT_EQ(controller.snapshot()->account.email, "user@example.com");
  EXPECT_EQ(controller.userId(), client.authenticatedUserId());
  EXPECT_FALSE(controller.completingLink());
  EXPECT_EQ(controller.connectionStatus(), CustomerConnectionStatus::online);
  EXPECT_TRUE(controller.canUseServer());

  // Signed in: a further link is ignored.
  const auto used = lastMail().appLink;
  run(controller.receiveLoginLink(used));
  EXPECT_EQ(controller.message(), std::nullopt);
  EXPECT_EQ(controller.loginState(), CustomerLoginState::signedIn);

  // Signed out, the used link fails on the first step.
  run(controller.signOut());
  run(controller.receiveLoginLink(used));
  EXPECT_EQ(controller.loginState(), CustomerLoginState::idle);
  EXPECT_EQ(controller.message(), kLinkFailedText);
}

TEST_F(Controller, AnUnfinishedSignInReturnsToTheLoginScreen) {
  auto& client = newClient();
  auto& controller = controllerFor(client);
  run(controller.restoreSession());
  run(controller.login(LoginProvider::email, "user@example.com"));
  clock.advance(900s);  // the sign-in expires
  ASSERT_TRUE(runUntil([&] { return controller.loginState() == CustomerLoginState::idle; }));
  EXPECT_EQ(controller.message(), "로그인을 마치지 못했어요. 다시 시도해 주세요.");
}

TEST_F(Controller, AStrangersLinkShowsItsFaultAndKeepsThePendingSignIn) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "then cancelled" : "then completed");
    auto& client = newClient();
    auto& controller = controllerFor(client);
    run(controller.restoreSession());
    run(controller.login(LoginProvider::email, "user@example.com"));
    const auto pending = controller.challenge();
    ASSERT_TRUE(pending);
    const auto resendAt = controller.resendAt();

    run(controller.receiveLoginLink(strangerLink()));
    EXPECT_EQ(controller.message(), kLinkFailedText);
    // Back to the first step: nothing says a link is still awaited.
    EXPECT_EQ(controller.loginState(), CustomerLoginState::idle);
    EXPECT_FALSE(controller.completingLink());
    EXPECT_EQ(controller.challenge(), pending);
    EXPECT_EQ(controller.resendAt(), resendAt);
    EXPECT_TRUE(vault.entry(kPendingLoginService));

    if (cancel) {
      run(controller.cancelLogin());
      EXPECT_EQ(controller.loginState(), CustomerLoginState::idle);
      EXPECT_FALSE(controller.challenge());
      EXPECT_FALSE(vault.entry(kPendingLoginService));  // the real sign-in ended on the client too
    } else {
      // The approval watch still runs: the user approves in the browser, the poll signs in.
      const auto mail = lastMail();
      ASSERT_EQ(mail.state, pending->state);
      auto approved = browse("POST", cloud->webOrigin() + "desktop/auth/email/approve",
                             "token=" + mail.token + "&state=" + mail.state);
      ASSERT_EQ(approved.status, 200);
      clock.advance(3s);
      ASSERT_TRUE(runUntil([&] { return controller.loginState() == CustomerLoginState::signedIn; }));
      EXPECT_EQ(controller.snapshot()->account.email, "user@example.com");
      run(controller.signOut());
    }
  }
}

TEST_F(Controller, BrowserSignInCompletesThroughTheLoopbackCallback) {
  cloud->store().ensureAdmin("admin@example.com");
  auto& client = newClient();
  auto& controller = controllerFor(client);
  run(controller.restoreSession());
  run(controller.login(LoginProvider::github, ""));
  ASSERT_EQ(controller.loginState(), CustomerLoginState::browser);
  ASSERT_TRUE(controller.challenge() && controller.challenge()->providerPage);

  // The test plays the browser: the provider page, the account form, the redirect back.
  const auto page = *controller.challenge()->providerPage;
  ASSERT_EQ(browse("GET", page).status, 200);
  const std::string flow = (*boost::urls::parse_uri(page)->params().find("flow")).value;
  auto chosen = browse("POST", cloud->webOrigin() + "login", "flow=" + flow + "&email=admin%40example.com");
  ASSERT_EQ(chosen.status, 303);
  EXPECT_EQ(browse("GET", std::string(chosen.header("location").value_or(""))).status, 200);

  ASSERT_TRUE(runUntil([&] { return controller.loginState() == CustomerLoginState::signedIn; }));
  EXPECT_EQ(controller.provider(), LoginProvider::github);
  EXPECT_EQ(controller.snapshot()->account.role, CustomerRole::admin);
}

TEST_F(Controller, BrowseAndCancelLoginResumeAWaitingSessionFromItsLastAttempt) {
  storeSession("user@example.com");
  const auto base = cloud->apiBase();
  stopCloud();
  auto& client = countingClient(base);
  auto& controller = controllerFor(client);
  loop.spawn(controller.restoreSession());
  ASSERT_TRUE(runUntil([&] { return client.finished == 1; }));
  for (auto seconds : {2s, 5s}) {
    clock.advance(seconds);
    ASSERT_TRUE(runUntil([&] { return client.finished == client.started; }));
  }
  clock.advance(1s);  // three attempts so far; the login screen is offered
  ASSERT_EQ(client.started, 3);
  ASSERT_EQ(controller.loginState(), CustomerLoginState::idle);

  run(controller.browse());
  EXPECT_TRUE(controller.browsing());
  EXPECT_EQ(controller.page(), CustomerPage::editor);
  EXPECT_EQ(controller.message(), std::nullopt);
  EXPECT_FALSE(controller.canEdit());
  clock.advance(120s);
  EXPECT_EQ(client.started, 3);  // no retries while browsing

  // Leaving browse mode: the back-off goes on from the third attempt (10 s), not from 2 s.
  controller.clearBrowsing();
  run(controller.cancelLogin());
  EXPECT_EQ(controller.message(), CustomerController::kWaitingNotice);
  clock.advance(9s);
  EXPECT_EQ(client.started, 3);
  clock.advance(1s);
  EXPECT_EQ(client.started, 4);
  ASSERT_TRUE(runUntil([&] { return client.finished == 4; }));
}

TEST_F(Controller, AdministratorRecheckFollowsTheServiceAndTheRole) {
  cloud->store().ensureAdmin("admin@example.com");
  const auto port = cloud->apiPort();
  auto& client = countingClient();
  auto& controller = controllerFor(client);
  signIn(controller, "admin@example.com");
  const auto projects = controller.snapshot()->projects;
  auto recheck = [&] {
    const int before = client.started;
    clock.advance(60s);
    EXPECT_EQ(client.started, before + 1);
    ASSERT_TRUE(runUntil([&] { return client.finished == client.started && !controller.checkingConnection(); }));
  };

  recheck();
  EXPECT_EQ(controller.connectionStatus(), CustomerConnectionStatus::online);

  stopCloud();
  recheck();
  EXPECT_EQ(controller.connectionStatus(), CustomerConnectionStatus::offline);
  EXPECT_TRUE(controller.snapshot()->offline);
  EXPECT_TRUE(controller.snapshot()->projects.empty());
  EXPECT_EQ(controller.snapshot()->account.email, "admin@example.com");
  EXPECT_FALSE(controller.canUseServer());

  startCloud(port);
  recheck();
  EXPECT_EQ(controller.connectionStatus(), CustomerConnectionStatus::reconnected);
  EXPECT_TRUE(controller.reconnectedAt());
  EXPECT_EQ(controller.snapshot()->projects, projects);
  EXPECT_TRUE(controller.canUseServer());

  // A re-check that fails for a while keeps the account as an offline copy.
  client.refuseWith = 503;
  recheck();
  EXPECT_EQ(controller.connectionStatus(), CustomerConnectionStatus::offline);
  EXPECT_TRUE(controller.snapshot()->projects.empty());
  EXPECT_EQ(controller.connectionMessage(), "아직 연결되지 않았습니다. 다시 시도해 주세요.");
  client.refuseWith.reset();

  // Asked twice at once, one re-check runs.
  const int before = client.started;
  loop.spawn(controller.recheckConnection());
  loop.spawn(controller.recheckConnection());
  ASSERT_TRUE(runUntil([&] { return client.finished == before + 1 && !controller.checkingConnection(); }));
  runFor(20ms);
  EXPECT_EQ(client.started, before + 1);
  EXPECT_EQ(controller.connectionStatus(), CustomerConnectionStatus::reconnected);

  // The service takes the administrator role away.
  devcloud::SqliteDatabase database((directory / "devcloud.sqlite").string());
  database.prepare("UPDATE accounts SET plan = 'free' WHERE email = ?1").bind(1, "admin@example.com").run();
  recheck();
  EXPECT_EQ(controller.connectionStatus(), CustomerConnectionStatus::requiresAuthentication);
  EXPECT_EQ(controller.connectionMessage(), "계정 권한을 다시 확인해야 합니다. 작업을 저장한 뒤 다시 로그인해 주세요.");
  EXPECT_FALSE(controller.canUseServer());
  const int after = client.started;
  clock.advance(180s);
  EXPECT_EQ(client.started, after);  // the re-checks stopped

  // A final failure when asked again.
  client.refuseWith = 400;
  run(controller.recheckConnection());
  EXPECT_EQ(controller.connectionStatus(), CustomerConnectionStatus::requiresAuthentication);
  EXPECT_EQ(controller.connectionMessage(), "계정 권한을 확인하지 못했습니다. 다시 연결하거나 로그인해 주세요.");
}

TEST_F(Controller, SignOutAndAccountDeletion) {
  struct Case {
    std::optional<std::string> confirmation;
    bool done;
    bool accountRemains;
  };
  // The last row removes the account, so it comes last.
  for (const auto& c : {Case{"User@example.com", false, true}, Case{"", false, true}, Case{std::nullopt, true, true},
                        Case{"user@example.com", true, false}}) {
    SCOPED_TRACE(c.confirmation.value_or("(sign-out)"));
    auto& client = newClient();
    auto& controller = controllerFor(client);
    signIn(controller, "user@example.com");
    const auto userId = *controller.userId();
    controller.openProject("p");

    EXPECT_EQ(run(controller.signOut(c.confirmation)), c.done);
    EXPECT_FALSE(controller.busy());
    EXPECT_EQ(cloud->store().account(userId).has_value(), c.accountRemains);
    if (c.done) {
      EXPECT_EQ(controller.loginState(), CustomerLoginState::idle);
      EXPECT_EQ(controller.snapshot(), nullptr);
      EXPECT_EQ(controller.userId(), std::nullopt);
      EXPECT_EQ(controller.page(), CustomerPage::home);
      EXPECT_EQ(controller.selectedProjectId(), std::nullopt);
      EXPECT_FALSE(client.authenticatedUserId());
    } else {
      EXPECT_EQ(controller.loginState(), CustomerLoginState::signedIn);
      EXPECT_EQ(controller.message(), kGenericText);
      EXPECT_TRUE(client.authenticatedUserId());
      run(controller.signOut());
    }
  }
}

TEST_F(Controller, LateRepliesAfterDisposeChangeNothing) {
  storeSession("user@example.com");
  auto& client = countingClient();
  auto& controller = controllerFor(client);
  int notified = 0;
  auto listening = controller.addListener([&] { ++notified; });
  loop.spawn(controller.restoreSession());
  ASSERT_TRUE(runUntil([&] { return client.started == 1; }));
  ASSERT_EQ(client.finished, 0);  // the restore is on its way

  controller.dispose();
  run(controller.closed());
  ASSERT_TRUE(runUntil([&] { return client.finished == 1; }));
  clock.advance(60s);
  EXPECT_EQ(controller.loginState(), CustomerLoginState::checking);
  EXPECT_EQ(controller.snapshot(), nullptr);
  EXPECT_FALSE(controller.waitingForService());
  EXPECT_EQ(notified, 0);
  EXPECT_FALSE(run(controller.run([]() -> awaitable<void> { co_return; })));
}

}  // namespace
}  // namespace tarvik::testing
