#include "app/cloud/customer_server_service.hpp"

#include "app/cloud/cloud_test_support.hpp"
#include "app/cloud/customer_errors.hpp"
#include "app/cloud/in_memory_credential_vault.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tarvik {
namespace {

using namespace std::chrono_literals;
using testing::errorBody;
using testing::outcomeOf;
using testing::ScriptedService;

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

// A reply body is read in the charset its content type names, through iconv; a name iconv
// does not know is read as ISO-8859-1.
TEST(CustomerServerServiceRules, ReplyBodiesAreDecodedInTheirNamedCharset) {
  struct Row {
    std::string contentType;
    std::string body;
    std::optional<std::string> text;  // none: refused as a malformed reply
  };
  const std::vector<Row> rows = {
      {"application/json", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"application/json; charset=UTF-8", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"text/plain", "caf\xE9", "caf\xC3\xA9"},
      {"", "caf\xE9", "caf\xC3\xA9"},
      {"application/json; charset=iso-8859-1", "caf\xE9", "caf\xC3\xA9"},
      {"application/json; charset=\"windows-1252\"", "\x80", "\xE2\x82\xAC"},
      {"application/json;charset=EUC-KR", "\xC7\xD1\xB1\xDB", "\xED\x95\x9C\xEA\xB8\x80"},
      {"application/json; charset=utf-16le", std::string("{\0}\0", 4), "{}"},
      {"application/json; charset=no-such-charset", "caf\xE9", "caf\xC3\xA9"},
      {"application/json; charset=utf-8//IGNORE", "caf\xE9", "caf\xC3\xA9"},
      {"application/json; charset=us-ascii", "caf\xE9", std::nullopt},
      {"application/json; charset=euc-kr", "\xC7", std::nullopt},
  };
  for (const auto& row : rows) {
    std::optional<std::string> text;
    try {
      text = std::string(customerReplyText(row.contentType, row.body).view());
    } catch (const platform::FormatError& error) {
      EXPECT_EQ(error.message(), "Invalid API response");
    }
    EXPECT_EQ(text, row.text) << row.contentType;
  }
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
