#include "app/cloud/customer_server_service.hpp"

#include "app/cloud/customer_errors.hpp"
#include "app/cloud/in_memory_credential_vault.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/base/errors.hpp"
#include "platform/net/loopback_http_server.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tarvik {
namespace {

using namespace std::chrono_literals;

struct Scripted {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
};

// A cloud service that answers each "/endpoint/method" with a fixed reply.
class ScriptedService : public ::testing::Test {
 protected:
  void SetUp() override {
    server.bind(0);
    server.start([this](platform::HttpServerRequest request) -> awaitable<platform::HttpServerResponse> {
      const auto path = request.path();
      hits[path] += 1;
      if (request.header("authorization")) bearers[path] = std::string(*request.header("authorization"));
      platform::HttpServerResponse response;
      auto it = replies.find(path);
      if (it == replies.end()) {
        response.status = 404;
        co_return response;
      }
      response.status = it->second.status;
      if (!it->second.contentType.empty()) response.headers.push_back({"Content-Type", it->second.contentType});
      response.body = it->second.body;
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
    environment.clock = &clock;
    environment.loginPort = 0;
    client = std::make_unique<CustomerServerService>(
        std::move(environment), std::make_unique<DesktopAnalyticsInstallationStore>(vault, base), base,
        std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::offline),
        [this] { ++limitReports; }, std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::pending),
        std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::session));
    return *client;
  }

  Json call(const std::string& endpoint, const std::string& method, CustomerCallOptions options = {}) {
    return loop.runUntilComplete(client->call(endpoint, method, Json::object(), std::move(options)));
  }

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  platform::LoopbackHttpServer server{loop.executor()};
  std::map<std::string, Scripted> replies;
  std::map<std::string, int> hits;
  std::map<std::string, std::string> bearers;
  InMemoryCredentialVault vault;
  std::string base;
  int limitReports = 0;
  std::unique_ptr<CustomerServerService> client;
};

std::string errorBody(const std::string& code) {
  return R"({"className":"customer.CustomerWorkspaceException","data":{"code":")" + code + R"("}})";
}

// What a call failed with: the type and its code or status, as one text.
std::string outcomeOf(const std::function<void()>& action) {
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
  } catch (const CustomerApiException& e) {
    return "api:" + std::to_string(e.status());
  } catch (const platform::FormatError& e) {
    return "format:" + e.message();
  } catch (const platform::StateError& e) {
    return "state:" + e.code();
  }
  return "ok";
}

TEST_F(ScriptedService, ErrorRepliesMapToTypedErrorsInTableOrder) {
  makeClient();
  struct Row {
    std::string endpoint;
    int status;
    std::string body;
    std::string expected;
    int reports;
  };
  const std::vector<Row> rows = {
      {"customerRemote", 409, errorBody("REMOTE_BUSY"), "remote:REMOTE_BUSY", 0},
      {"customerRemote", 402, errorBody("ai_credit_limit"), "remote:ai_credit_limit", 1},
      {"customerRemote", 400, errorBody("knowledge_missing"), "remote:knowledge_missing", 0},
      {"customerIdeAi", 404, errorBody("ai_company_limit"), "ideAi:ai_company_limit", 1},
      {"customerIdeAi", 400, errorBody("builder_unavailable"), "ideAi:builder_unavailable", 0},
      {"customerWorkspace", 503, errorBody("builder_unavailable"), "unavailable", 0},
      {"customerAccount", 400, errorBody("knowledge_stale"), "knowledge:knowledge_stale", 0},
      {"customerWorkspace", 402, errorBody("ai_token_limit"), "tokenLimit", 1},
      {"customerWorkspace", 402, errorBody("ai_credit_limit"), "buildFailed:ai_credit_limit", 1},
      {"customerWorkspace", 402, errorBody("ai_company_limit"), "buildFailed:ai_company_limit", 1},
      {"customerWorkspace", 402, errorBody("ai_allowance_unfunded"), "buildFailed:ai_allowance_unfunded", 1},
      {"customerRemote", 404, "", "remote:REMOTE_UNAVAILABLE", 0},
      {"customerIdeAi", 404, "not json", "ideAi:IDE_AI_UNAVAILABLE", 0},
      {"customerWorkspace", 500, "<html>oops</html>", "api:500", 0},
      {"customerWorkspace", 409, R"({"className":"other","data":{"code":"builder_unavailable"}})", "api:409", 0},
      {"customerWorkspace", 400, R"({"className":"customer.CustomerWorkspaceException","data":"x"})", "api:400", 0},
      {"customerWorkspace", 429, errorBody("unknown_code"), "api:429", 0},
  };
  for (const auto& row : rows) {
    replies["/" + row.endpoint + "/m"] = {row.status, row.body};
    const int before = limitReports;
    EXPECT_EQ(outcomeOf([&] { call(row.endpoint, "m"); }), row.expected) << row.endpoint << " " << row.body;
    EXPECT_EQ(limitReports - before, row.reports) << row.endpoint << " " << row.body;
  }
}

TEST_F(ScriptedService, SuccessfulRepliesMustBeObjects) {
  makeClient();
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"", "ok"}, {"null", "ok"}, {"{\"a\":1}", "ok"}, {"[1]", "format:Invalid API response"},
      {"3", "format:Invalid API response"}, {"{broken", "format:Invalid API response"}};
  for (const auto& [body, expected] : rows) {
    replies["/customerWorkspace/m"] = {200, body};
    EXPECT_EQ(outcomeOf([&] { call("customerWorkspace", "m"); }), expected) << body;
  }
  // Without a charset, text that is not JSON-typed is read as ISO-8859-1.
  replies["/customerWorkspace/m"] = {200, "{\"name\":\"caf\xE9\"}", "text/plain"};
  EXPECT_EQ(call("customerWorkspace", "m")["name"], "caf\xC3\xA9");
  replies["/customerWorkspace/m"] = {200, "{\"name\":\"caf\xC3\xA9\"}", "text/plain; charset=utf-8"};
  EXPECT_EQ(call("customerWorkspace", "m")["name"], "caf\xC3\xA9");
}

TEST_F(ScriptedService, A401IsRefreshedOnceAndRetriedOnce) {
  const auto origin = apiOriginOf(base);
  vault.put(CredentialKey::raw("com.tarvik-hq.tarvik.customer-session", origin),
            R"({"token":"old","refreshToken":"r1","authUserId":"u1"})");
  replies["/customerWorkspace/snapshot"] = {
      200, R"({"account":{"displayName":"D","businessName":"B","plan":"free","aiEditsUsed":0,"onboarded":true,)"
           R"("notificationsEnabled":true},"projects":[]})"};
  replies["/refreshJwtTokens/refreshAccessToken"] = {200, R"({"token":"new","refreshToken":"r2","authUserId":"u1"})"};
  replies["/customerWorkspace/share"] = {401, ""};
  auto& service = makeClient();
  ASSERT_TRUE(loop.runUntilComplete(service.restore()));

  EXPECT_EQ(outcomeOf([&] { call("customerWorkspace", "share"); }), "api:401");
  EXPECT_EQ(hits["/refreshJwtTokens/refreshAccessToken"], 1);
  EXPECT_EQ(hits["/customerWorkspace/share"], 2);
  EXPECT_EQ(bearers["/customerWorkspace/share"], "Bearer new");
  EXPECT_FALSE(bearers.contains("/refreshJwtTokens/refreshAccessToken"));

  // Unauthenticated calls are never refreshed.
  CustomerCallOptions anonymous;
  anonymous.authenticated = false;
  EXPECT_EQ(outcomeOf([&] { call("customerWorkspace", "share", anonymous); }), "api:401");
  EXPECT_EQ(hits["/refreshJwtTokens/refreshAccessToken"], 1);

  // A call for another user is refused before anything is sent.
  CustomerCallOptions guarded;
  guarded.expectedUserId = "someone-else";
  const int sent = hits["/customerWorkspace/share"];
  EXPECT_EQ(outcomeOf([&] { call("customerWorkspace", "share", guarded); }), "state:WORKSPACE_IDENTITY_CHANGED");
  EXPECT_EQ(hits["/customerWorkspace/share"], sent);
}

TEST_F(ScriptedService, RefreshFailureThatIsNotARefusalKeepsTheSession) {
  const auto key = CredentialKey::raw("com.tarvik-hq.tarvik.customer-session", apiOriginOf(base));
  vault.put(key, R"({"token":"old","refreshToken":"r1","authUserId":"u1"})");
  replies["/customerWorkspace/snapshot"] = {
      200, R"({"account":{"displayName":"D","businessName":"B","plan":"free","aiEditsUsed":0,"onboarded":true,)"
           R"("notificationsEnabled":true},"projects":[]})"};
  replies["/customerWorkspace/share"] = {401, ""};
  auto& service = makeClient();
  loop.runUntilComplete(service.restore());
  for (auto [status, body] : {std::pair{503, std::string("")}, {400, std::string("not json")},
                              {400, std::string(R"({"className":"other.Exception"})")}}) {
    replies["/refreshJwtTokens/refreshAccessToken"] = {status, body};
    EXPECT_EQ(outcomeOf([&] { call("customerWorkspace", "share"); }), "api:" + std::to_string(status)) << body;
    EXPECT_EQ(service.authenticatedUserId(), "u1");
  }
  EXPECT_TRUE(loop.runUntilComplete(vault.lookup(key)));
}

TEST_F(ScriptedService, AbortedPostFailsAsCancelledIdeAiTurn) {
  makeClient();
  platform::CancelSignal abort;
  abort.cancel();
  CustomerCallOptions options;
  options.abort = abort;
  replies["/customerIdeAi/turn"] = {200, "{}"};
  EXPECT_EQ(outcomeOf([&] { call("customerIdeAi", "turn", options); }), "ideAi:IDE_AI_CANCELLED");
}

TEST(CustomerServerServiceRules, TimeOutsByEndpoint) {
  EXPECT_EQ(customerRequestTimeout("productAnalytics", "open"), platform::Duration(5s));
  EXPECT_EQ(customerRequestTimeout("customerWorkspace", "snapshot"), platform::Duration(8s));
  EXPECT_EQ(customerRequestTimeout("customerWorkspace", "plan"), platform::Duration(300s));
  EXPECT_EQ(customerRequestTimeout("customerIdeAi", "turn"), platform::Duration(300s));
  EXPECT_EQ(customerRequestTimeout("customerWorkspace", "share"), platform::Duration(30s));
}

TEST(CustomerServerServiceRules, WebOriginOfTheApiAddress) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
      {"http://localhost:9000/", "http://localhost:8082/"},
      {"http://127.0.0.1:41000/", "http://127.0.0.1:8082/"},
      {"https://api.tarvik.example/", "https://web.tarvik.example/"},
      {"https://api-eu.tarvik.example/", "https://web-eu.tarvik.example/"},
      {"https://apis.tarvik.example/", std::nullopt},
      {"https://cloud.tarvik.example/", std::nullopt},
  };
  for (const auto& [api, web] : rows) EXPECT_EQ(customerWebOriginOf(api), web) << api;
}

TEST(CustomerServerServiceRules, ApiMustUseHttpsExceptOnLoopback) {
  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  InMemoryCredentialVault vault;
  auto make = [&](const std::string& base) {
    CustomerServiceEnvironment environment{loop.executor(), &clock, {}, 0};
    return std::make_unique<CustomerServerService>(
        environment, std::make_unique<DesktopAnalyticsInstallationStore>(vault, base), base,
        std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::offline), nullptr,
        std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::pending),
        std::make_unique<DesktopCustomerSessionStore>(vault, base, CustomerSessionEntry::session));
  };
  try {
    make("http://api.tarvik.example/");
    FAIL() << "plain HTTP accepted";
  } catch (const platform::ArgumentError& error) {
    EXPECT_EQ(error.message(), "Customer API must use HTTPS");
  }
  auto local = make("http://localhost:1/");
  EXPECT_EQ(local->basePreviewUrl(), "http://localhost:8082/customer/base/index.html");
  auto remote = make("https://cloud.tarvik.example/");
  EXPECT_FALSE(remote->basePreviewUrl());
  // The same submission keeps its key; another body gets a new one.
  const Json body = {{"projectId", "p"}};
  const auto key = remote->requestKey("edit", body);
  EXPECT_EQ(key.size(), 43u);
  EXPECT_EQ(remote->requestKey("edit", body), key);
  EXPECT_NE(remote->requestKey("edit", Json{{"projectId", "q"}}), key);
  loop.runUntilComplete(local->dispose());
  loop.runUntilComplete(remote->dispose());
}

}  // namespace
}  // namespace tarvik
