#include "app/projects/cloud_watch_log_reader.hpp"

#include "app/projects/projects_test_support.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;
const std::string kGroup = "arn:aws:logs:ap-northeast-2:123456789012:log-group:/app/shop";

std::optional<OperationalLogFailureKind> logFailureOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const OperationalLogFailure& failure) {
    return failure.kind();
  }
  return std::nullopt;
}

TEST(OperationalLogValues, ConnectionRules) {
  const OperationalLogConnection stripped(kGroup + ":*", "default", "ap-northeast-2");
  EXPECT_EQ(stripped.logGroupArn(), kGroup);
  EXPECT_EQ(stripped.accountId(), "123456789012");
  EXPECT_EQ(stripped.toJson().dump(),
            R"({"profile":"default","region":"ap-northeast-2","logGroupArn":")" + kGroup + R"("})");
  EXPECT_EQ(stripped.endpoint("logs"), "https://logs.ap-northeast-2.amazonaws.com");
  EXPECT_EQ(OperationalLogConnection("arn:aws-cn:logs:cn-north-1:123456789012:log-group:g", "p", "cn-north-1")
                .endpoint("sts"),
            "https://sts.cn-north-1.amazonaws.com.cn");
  for (auto make : std::vector<std::function<void()>>{
           [] { OperationalLogConnection(kGroup, "default", "us-east-1"); },
           [] { OperationalLogConnection("arn:aws:logs:ap-northeast-2:12345678901:log-group:g", "p", "ap-northeast-2"); },
           [] { OperationalLogConnection("arn:aws:logs:cn-north-1:123456789012:log-group:g", "p", "cn-north-1"); },
           [] { OperationalLogConnection(kGroup, "default", "ap-northeast-2", std::string(513, 'a')); },
           [] { OperationalLogConnection(kGroup, "default", "ap-northeast-2", std::string("web*")); },
           [] { OperationalLogConnection(kGroup, " leading", "ap-northeast-2"); },
           [] { OperationalLogConnection(kGroup, "p", "ap-northeast-2").endpoint("s3"); },
       }) {
    EXPECT_EQ(logFailureOf(make), OperationalLogFailureKind::invalid);
  }
}

TEST(OperationalLogValues, QueryWindow) {
  const auto at = [](const char* text) { return parseIsoDateTime(text); };
  auto week = at("2025-01-08T00:00:00Z");
  EXPECT_FALSE(logFailureOf([&] { OperationalLogQuery(at("2025-01-01T00:00:00Z"), week); }));
  week.instant += std::chrono::microseconds(1);
  EXPECT_EQ(logFailureOf([&] { OperationalLogQuery(at("2025-01-01T00:00:00Z"), week); }),
            OperationalLogFailureKind::invalid);
  EXPECT_EQ(logFailureOf([&] { OperationalLogQuery(at("2023-12-31T23:59:59Z"), at("2024-01-01T01:00:00Z")); }),
            OperationalLogFailureKind::invalid);
  EXPECT_EQ(logFailureOf([&] { OperationalLogQuery(at("2025-01-01T00:00:00Z"), at("2025-01-01T00:00:00Z")); }),
            OperationalLogFailureKind::invalid);
}

TEST(OperationalLogValues, StructuredLines) {
  const OperationalLogConnection connection(kGroup, "default", "ap-northeast-2");
  const OperationalLogQuery query(parseIsoDateTime("2025-01-01T00:00:00Z"), parseIsoDateTime("2025-01-01T01:00:00Z"));
  auto entry = [](const std::string& message) {
    return Json{{"eventId", "e1"}, {"logStreamName", "web/1"}, {"message", message},
                {"timestamp", 1735689600000}, {"ingestionTime", 1735689600001}};
  };
  struct Case {
    std::string message;
    OperationalLogLevel level;
    std::string shown;
    std::string source;
  };
  for (const auto& c : std::vector<Case>{
           {R"({"level":"WARN","message":"slow","source":"api"})", OperationalLogLevel::warning, "slow", "api"},
           {R"({"level":"fatal","message":"x","source":")" + std::string(81, 's') + R"("})",
            OperationalLogLevel::error, "x", "web/1"},
           {R"({"level":"verbose","message":"y"})", OperationalLogLevel::unknown, "y", "web/1"},
           {"plain text", OperationalLogLevel::unknown, "plain text", "web/1"},
           {R"(["level","message"])", OperationalLogLevel::unknown, R"(["level","message"])", "web/1"},
       }) {
    const auto event = OperationalLogEvent::fromCloudWatch(entry(c.message), query, connection);
    EXPECT_EQ(event.level, c.level) << c.message;
    EXPECT_EQ(event.message, c.shown) << c.message;
    EXPECT_EQ(event.source, c.source) << c.message;
    EXPECT_EQ(event.originalMessage, c.message);
  }
  auto late = entry("x");
  late["timestamp"] = 1735693200001;
  EXPECT_EQ(logFailureOf([&] { OperationalLogEvent::fromCloudWatch(late, query, connection); }),
            OperationalLogFailureKind::invalid);
}

class LogReaderTest : public ::testing::Test {
 protected:
  LogReaderTest()
      : tools(::testing::UnitTest::GetInstance()->current_test_info()->name()),
        launcher(tools.launcher(loop.executor())),
        connection(kGroup, "default", "ap-northeast-2"),
        query(parseIsoDateTime("2025-01-01T00:00:00Z"), parseIsoDateTime("2025-01-01T01:00:00Z")) {
    tools.awsFixture("identity.json", R"({"Account":"123456789012","Arn":"arn:aws:sts::123456789012:assumed-role/dev/kim"})");
  }
  std::unique_ptr<CloudWatchLogReader> reader() {
    return std::make_unique<CloudWatchLogReader>(connection, *launcher, []() -> awaitable<void> { co_return; });
  }
  static Json event(int n, const std::string& message = "line") {
    return Json{{"eventId", "id-" + std::to_string(n)}, {"logStreamName", "web/1"}, {"message", message},
                {"timestamp", 1735689600000 + n}, {"ingestionTime", 1735689600000 + n}};
  }
  void page(const std::string& token, int first, int count, std::optional<std::string> next) {
    Json events = Json::array();
    for (int i = first; i < first + count; ++i) events.push_back(event(i));
    Json page{{"events", events}};
    if (next) page["nextToken"] = *next;
    tools.awsFixture("page-" + token + ".json", page.dump());
  }
  OperationalLogBatch run(CloudWatchLogReader& r) { return loop.runUntilComplete(r.read(query)); }
  std::optional<OperationalLogFailureKind> failure() {
    auto r = reader();
    return logFailureOf([&] { run(*r); });
  }

  platform::EventLoop loop;
  projects_testing::FakeGitHub tools;
  std::unique_ptr<ToolchainProcessLauncher> launcher;
  OperationalLogConnection connection;
  OperationalLogQuery query;
};

TEST_F(LogReaderTest, PagesUntilTheTokenEndsNewestFirstAndDuplicatesOnce) {
  page("first", 0, 200, "t2");
  Json second{{"events", {event(200), event(5), event(201)}}};
  tools.awsFixture("page-t2.json", second.dump());
  auto r = reader();
  const auto batch = run(*r);
  EXPECT_EQ(batch.pagesFetched, 2);
  EXPECT_FALSE(batch.hasMore);
  ASSERT_EQ(batch.events.size(), 202u);
  EXPECT_EQ(batch.events.front().eventId, "id-201");
  EXPECT_EQ(batch.events.back().eventId, "id-0");
  EXPECT_EQ(batch.callerArn, "arn:aws:sts::123456789012:assumed-role/dev/kim");
  const auto calls = tools.awsRead("calls");
  EXPECT_NE(calls.find("sts get-caller-identity --profile default --region ap-northeast-2 --endpoint-url "
                       "https://sts.ap-northeast-2.amazonaws.com --output json --color off --no-paginate "
                       "--no-cli-pager --no-cli-auto-prompt --cli-connect-timeout 3 --cli-read-timeout 8\n"),
            std::string::npos);
  EXPECT_NE(calls.find(R"(--cli-input-json {"logGroupIdentifier":")" + kGroup +
                       R"(","startTime":1735689600000,"endTime":1735693200000,"startFromHead":false,"limit":200})"),
            std::string::npos);

  Json changed{{"events", {event(200), event(5, "other text")}}};
  tools.awsFixture("page-t2.json", changed.dump());
  EXPECT_EQ(failure(), OperationalLogFailureKind::invalid);
}

TEST_F(LogReaderTest, ARepeatingTokenStopsWithMoreLeft) {
  page("first", 0, 10, "t2");
  page("t2", 10, 10, "t2");
  auto r = reader();
  const auto batch = run(*r);
  EXPECT_EQ(batch.pagesFetched, 2);
  EXPECT_TRUE(batch.hasMore);
  EXPECT_EQ(batch.events.size(), 20u);
}

TEST_F(LogReaderTest, TwoThousandEventsEndTheRead) {
  for (int p = 0; p < 10; ++p) {
    page(p == 0 ? "first" : "t" + std::to_string(p), p * 200, 200,
         p == 9 ? std::nullopt : std::optional<std::string>("t" + std::to_string(p + 1)));
  }
  auto r = reader();
  const auto batch = run(*r);
  EXPECT_EQ(batch.events.size(), 2000u);
  EXPECT_EQ(batch.pagesFetched, 10);
  EXPECT_FALSE(batch.hasMore);
  page("t9", 1800, 200, "t10");
  EXPECT_TRUE(run(*r).hasMore);
}

TEST_F(LogReaderTest, PageShapeRefusals) {
  page("first", 0, 201, std::nullopt);
  EXPECT_EQ(failure(), OperationalLogFailureKind::invalid);
  page("first", 0, 1, std::string(16385, 't'));
  EXPECT_EQ(failure(), OperationalLogFailureKind::invalid);
  page("first", 0, 1, std::string());
  EXPECT_EQ(failure(), OperationalLogFailureKind::invalid);
  // The next page is fetched while this one is checked; a bad entry still decides the
  // outcome when that fetch fails too (there is no page "missing").
  tools.awsFixture("page-first.json", Json{{"events", {event(0), Json{{"eventId", "x"}}}}, {"nextToken", "missing"}}.dump());
  EXPECT_EQ(failure(), OperationalLogFailureKind::invalid);
}

TEST_F(LogReaderTest, IdentityAndErrorWords) {
  page("first", 0, 1, std::nullopt);
  tools.awsFixture("identity.json", R"({"Account":"999999999999","Arn":"arn:aws:sts::999999999999:user/x"})");
  EXPECT_EQ(failure(), OperationalLogFailureKind::denied);
  tools.awsFixture("identity.json",
                   Json{{"Account", "123456789012"}, {"Arn", "arn:aws:iam::123456789012:" + std::string(2049 - 26, 'u')}}
                       .dump());
  EXPECT_EQ(failure(), OperationalLogFailureKind::denied);

  tools.awsFixture("identity.exit", "255");
  for (auto [err, kind] : {std::pair{"An error occurred (AccessDenied) when calling", OperationalLogFailureKind::denied},
                           {"xxAccessDeniedExceptionxx", OperationalLogFailureKind::denied},
                           {"Error when retrieving token from sso: The SSO session has expired",
                            OperationalLogFailureKind::authentication},
                           {"Unable to locate credentials", OperationalLogFailureKind::authentication},
                           {"Could not connect to the endpoint URL", OperationalLogFailureKind::unavailable},
                           {"accessdenied expiredtoken sso", OperationalLogFailureKind::unavailable}}) {
    tools.awsFixture("identity.err", err);
    EXPECT_EQ(failure(), kind) << err;
  }
}

TEST_F(LogReaderTest, CloseKillsTheRunningChild) {
  tools.awsFixture("logs.hang", "");
  auto r = reader();
  std::optional<OperationalLogFailureKind> ended;
  auto reading = [](CloudWatchLogReader& reader, OperationalLogQuery q,
                    std::optional<OperationalLogFailureKind>& out) -> awaitable<void> {
    try {
      co_await reader.read(q);
    } catch (const OperationalLogFailure& failure) {
      out = failure.kind();
    }
  };
  loop.spawn(reading(*r, query, ended));
  while (tools.awsRead("hanging").empty()) loop.poll();
  r->close();
  while (!ended) loop.poll();
  EXPECT_EQ(ended, OperationalLogFailureKind::cancelled);
  EXPECT_EQ(logFailureOf([&] { run(*r); }), OperationalLogFailureKind::cancelled);
}

}  // namespace
}  // namespace tarvik
