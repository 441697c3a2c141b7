#pragma once

// Shared fixture of the cloud client's tests: a devcloud on ephemeral loopback ports, a
// fake clock, an in-memory vault, and a "browser" made of the HTTP client.

#include "app/cloud/customer_errors.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/in_memory_credential_vault.hpp"
#include "devcloud/devcloud_server.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/base/errors.hpp"
#include "platform/net/http_client.hpp"
#include "platform/net/loopback_http_server.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>

namespace tarvik::testing {

using namespace std::chrono_literals;

/// A fake clock that knows who sleeps on it: `drive` moves time on to the earliest sleeper
/// whenever nothing else is ready, so a waiting loop (a build wait, a back-off) runs its
/// course without the test knowing its timetable. Time-outs and timers (`callAt`) are not
/// sleepers: an HTTP request in flight is never timed out by driving.
class SleepTrackingClock final : public platform::Clock {
 public:
  explicit SleepTrackingClock(platform::FakeClock& fake) : fake_(fake) {}

  platform::TimePoint now() const override { return fake_.now(); }
  platform::WallTime wallNow() const override { return fake_.wallNow(); }
  awaitable<void> sleepUntil(platform::TimePoint deadline) override {
    auto entry = sleepers_.insert(deadline);
    struct Erase {
      std::multiset<platform::TimePoint>& set;
      std::multiset<platform::TimePoint>::iterator entry;
      ~Erase() { set.erase(entry); }
    } erase{sleepers_, entry};
    co_await fake_.sleepUntil(deadline);
  }
  platform::Subscription callAt(platform::TimePoint deadline, std::function<void()> callback) override {
    return fake_.callAt(deadline, std::move(callback));
  }

  std::optional<platform::TimePoint> earliestSleeper() const {
    if (sleepers_.empty()) return std::nullopt;
    return *sleepers_.begin();
  }

 private:
  platform::FakeClock& fake_;
  std::multiset<platform::TimePoint> sleepers_;
};

/// Runs the loop (real I/O, fake time standing still) until `done` or 10 s.
inline bool runLoopUntil(platform::EventLoop& loop, const std::function<bool()>& done) {
  auto& context = loop.context();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    if (context.stopped()) context.restart();
    context.run_one_for(20ms);
  }
  return done();
}

/// Runs `task` to its end: real I/O first, and fake time moved on to the next sleeper
/// whenever the loop has nothing ready.
template <class T>
T drive(platform::EventLoop& loop, platform::FakeClock& fake, const SleepTrackingClock& clock, awaitable<T> task) {
  bool done = false;
  std::exception_ptr error;
  std::optional<T> value;
  auto wrapper = [](awaitable<T> t, std::optional<T>& out) -> awaitable<void> { out.emplace(co_await std::move(t)); };
  platform::detail::spawnWithCompletion(loop.context(), wrapper(std::move(task), value), [&](std::exception_ptr e) {
    error = e;
    done = true;
  });
  auto& context = loop.context();
  const auto limit = std::chrono::steady_clock::now() + 60s;
  while (!done && std::chrono::steady_clock::now() < limit) {
    if (context.stopped()) context.restart();
    if (context.poll() > 0) continue;
    if (auto sleeper = clock.earliestSleeper()) {
      fake.advance(std::max(platform::Duration::zero(), *sleeper - fake.now()));
      continue;
    }
    context.run_one_for(5ms);
  }
  if (!done) throw std::runtime_error("drive: the task did not finish");
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

class CloudFixture : public ::testing::Test {
 public:
  void SetUp() override {
    directory = std::filesystem::temp_directory_path() /
                ("tarvik-cloud-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter()));
    std::filesystem::create_directories(directory);
    startCloud();
  }

  void TearDown() override {
    for (auto& client : clients) {
      if (client) run(client->dispose());
    }
    clients.clear();
    stopCloud();
    std::filesystem::remove_all(directory);
  }

  static int& counter() {
    static int value = 0;
    return value;
  }

  void startCloud(std::uint16_t apiPort = 0) {
    devcloud::DevCloudOptions options;
    options.apiPort = apiPort;
    options.webPort = 0;
    options.databasePath = (directory / "devcloud.sqlite").string();
    options.outboxDirectory = (directory / "outbox").string();
    options.accessTokenLifetime = std::chrono::seconds(600);
    options.now = [this] { return clock.wallNow() + serverSkew; };
    options.builder = builder;
    cloud = std::make_unique<devcloud::DevCloudServer>(loop.executor(), options);
    cloud->start();
  }

  void stopCloud() {
    if (!cloud) return;
    cloud->close();
    run(cloud->drained());
    cloud.reset();
  }

  CustomerServerService& newClient(std::function<void()> aiLimit = nullptr) {
    return newClientFor(cloud->apiBase(), std::move(aiLimit));
  }

  CustomerServerService& newClientFor(const std::string& apiBase, std::function<void()> aiLimit = nullptr) {
    CustomerServiceEnvironment environment;
    environment.executor = loop.executor();
    environment.clock = &sleeps;
    environment.loginPort = 0;
    clients.push_back(std::make_unique<CustomerServerService>(
        std::move(environment), std::make_unique<DesktopAnalyticsInstallationStore>(vault, apiBase), apiBase,
        std::make_unique<DesktopCustomerSessionStore>(vault, apiBase, CustomerSessionEntry::offline),
        std::move(aiLimit), std::make_unique<DesktopCustomerSessionStore>(vault, apiBase, CustomerSessionEntry::pending),
        std::make_unique<DesktopCustomerSessionStore>(vault, apiBase, CustomerSessionEntry::session),
        cloud ? std::optional<std::string>(cloud->webOrigin()) : std::nullopt));
    return *clients.back();
  }

  void disposeClient(CustomerServerService& client) {
    run(client.dispose());
    for (auto& held : clients) {
      if (held.get() == &client) held.reset();
    }
  }

  template <class T>
  T run(awaitable<T> task) {
    return loop.runUntilComplete(std::move(task));
  }

  /// Runs `task` with fake time moving on whenever a client sleeps (see `drive`).
  template <class T>
  T drive(awaitable<T> task) {
    return testing::drive(loop, clock, sleeps, std::move(task));
  }

  /// Signs `email` in by the e-mail link from devcloud's outbox.
  CustomerSnapshot signInByMail(CustomerServerService& client, const std::string& email) {
    run(client.beginLogin(LoginProvider::email, email));
    auto snapshot = run(client.completeLoginFromLink(lastMail().appLink));
    EXPECT_TRUE(snapshot);
    return snapshot.value_or(CustomerSnapshot{});
  }

  /// Runs the loop (real I/O, fake time standing still) until `done` or 10 s.
  bool runUntil(const std::function<bool()>& done) { return runLoopUntil(loop, done); }

  /// Runs the loop for `duration` of real time (fake time stands still).
  void runFor(std::chrono::milliseconds duration) {
    auto& context = loop.context();
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) {
      if (context.stopped()) context.restart();
      context.run_one_for(10ms);
    }
  }

  /// Plays the browser: one request, no redirect followed.
  platform::HttpResponse browse(const std::string& method, const std::string& url, std::string form = {}) {
    platform::HttpRequest request;
    request.method = method;
    request.url = url;
    if (!form.empty()) request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    request.body = form;
    return run(browser.send(std::move(request)));
  }

  struct MailedLink {
    std::string token;
    std::string state;
    std::string appLink;
  };

  /// The newest sign-in message of the outbox.
  MailedLink lastMail() {
    std::filesystem::path newest;
    for (const auto& entry : std::filesystem::directory_iterator(directory / "outbox")) {
      if (newest.empty() || entry.path().filename() > newest.filename()) newest = entry.path();
    }
    std::ifstream in(newest);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch match;
    static const std::regex link("tarvik://desktop/auth/email#token=([A-Za-z0-9_-]{43})&state=([A-Za-z0-9_-]{43})");
    if (!std::regex_search(text, match, link)) return {};
    return {match[1], match[2], match[0]};
  }

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  /// The clock the clients run on: `clock`, with its sleepers known to `drive`.
  SleepTrackingClock sleeps{clock};
  std::chrono::seconds serverSkew{0};
  /// Decides the course of devcloud's builds; kept across restarts of devcloud.
  std::shared_ptr<devcloud::ScriptedBuilder> builder =
      std::make_shared<devcloud::ScriptedBuilder>([this] { return clock.wallNow() + serverSkew; });
  std::filesystem::path directory;
  std::unique_ptr<devcloud::DevCloudServer> cloud;
  InMemoryCredentialVault vault;
  std::vector<std::unique_ptr<CustomerServerService>> clients;
  platform::HttpClient browser{loop.executor(), clock};
};

/// One reply of `ScriptedService`.
struct Scripted {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
};

/// A cloud service that records every request ("/endpoint/method": its body and the fake
/// time it arrived) and answers with the queued replies of its path, then with its fixed
/// reply, else 404. A hook of a path runs before the reply is sent.
class ScriptedService : public ::testing::Test {
 protected:
  void SetUp() override {
    server.bind(0);
    server.start([this](platform::HttpServerRequest request) -> awaitable<platform::HttpServerResponse> {
      const auto path = request.path();
      hits[path] += 1;
      arrivals[path].push_back(clock.now());
      const auto text = request.body.view();
      bodies[path].push_back(Json::parse(text.begin(), text.end(), nullptr, false));
      if (request.header("authorization")) bearers[path] = std::string(*request.header("authorization"));
      if (auto hook = hooks.find(path); hook != hooks.end()) co_await hook->second();
      platform::HttpServerResponse response;
      std::optional<Scripted> reply;
      if (auto queue = queued.find(path); queue != queued.end() && !queue->second.empty()) {
        reply = queue->second.front();
        queue->second.pop_front();
      } else if (auto it = replies.find(path); it != replies.end()) {
        reply = it->second;
      }
      if (!reply) {
        response.status = 404;
        co_return response;
      }
      response.status = reply->status;
      if (!reply->contentType.empty()) response.headers.push_back({"Content-Type", reply->contentType});
      response.body = reply->body;
      co_return response;
    });
    replies["/productAnalytics/open"] = {200, "{}"};
    base = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
  }

  void TearDown() override {
    if (client) loop.runUntilComplete(client->dispose());
    client.reset();
    server.close();
    loop.runUntilComplete(server.drained());
  }

  CustomerServerService& makeClient() {
    CustomerServiceEnvironment environment;
    environment.executor = loop.executor();
    environment.clock = &sleeps;
    environment.loginPort = 0;
    client = std::make_unique<CustomerServerService>(
        std::move(environment), std::make_unique<DesktopAnalyticsInstallationStore>(vault, base), base,
        std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::offline),
        [this] { ++limitReports; }, std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::pending),
        std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::session));
    return *client;
  }

  /// A client restored from a stored session of `userId`.
  CustomerServerService& signedInClient(const std::string& userId = "u1") {
    vault.put(CredentialKey::raw("com.tarvik-hq.tarvik.customer-session", apiOriginOf(base)),
              R"({"token":"t","refreshToken":"r","authUserId":")" + userId + R"("})");
    replies["/customerWorkspace/snapshot"] = {200, kSnapshot};
    auto& service = makeClient();
    EXPECT_TRUE(loop.runUntilComplete(service.restore()));
    return service;
  }

  Json call(const std::string& endpoint, const std::string& method, CustomerCallOptions options = {}) {
    return loop.runUntilComplete(client->call(endpoint, method, Json::object(), std::move(options)));
  }

  template <class T>
  T drive(awaitable<T> task) {
    return testing::drive(loop, clock, sleeps, std::move(task));
  }

  static constexpr const char* kSnapshot =
      R"({"account":{"displayName":"D","businessName":"B","plan":"free","aiEditsUsed":0,"onboarded":true,)"
      R"("notificationsEnabled":true},"projects":[]})";

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  SleepTrackingClock sleeps{clock};
  platform::LoopbackHttpServer server{loop.executor()};
  std::map<std::string, Scripted> replies;
  std::map<std::string, std::deque<Scripted>> queued;
  std::map<std::string, std::function<awaitable<void>()>> hooks;
  std::map<std::string, int> hits;
  std::map<std::string, std::vector<platform::TimePoint>> arrivals;
  std::map<std::string, std::vector<Json>> bodies;
  std::map<std::string, std::string> bearers;
  InMemoryCredentialVault vault;
  std::string base;
  int limitReports = 0;
  std::unique_ptr<CustomerServerService> client;
};

inline std::string errorBody(const std::string& code) {
  return R"({"className":"customer.CustomerWorkspaceException","data":{"code":")" + code + R"("}})";
}

/// What a call failed with: the type and its code or status, as one text ("ok" when it
/// did not fail).
inline std::string outcomeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const CustomerRemoteException& e) {
    return "remote:" + e.code();
  } catch (const CustomerIdeAiException& e) {
    return "ideAi:" + e.code();
  } catch (const CustomerServiceUnavailable&) {
    return "unavailable";
  } catch (const CustomerKnowledgeException& e) {
    return "knowledge:" + e.code();
  } catch (const CustomerAiTokenLimit&) {
    return "tokenLimit";
  } catch (const CustomerBuildFailed& e) {
    return "buildFailed:" + e.code().value_or("");
  } catch (const CustomerBuildCancelled&) {
    return "cancelled";
  } catch (const CustomerApiException& e) {
    return "api:" + std::to_string(e.status());
  } catch (const platform::FormatError& e) {
    return "format:" + e.message();
  } catch (const platform::StateError& e) {
    return "state:" + e.code();
  } catch (const platform::HttpTimeoutError&) {
    return "timeout";
  }
  return "ok";
}

}  // namespace tarvik::testing
