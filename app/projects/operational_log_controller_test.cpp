#include "app/projects/operational_log_controller.hpp"

#include "app/projects/projects_test_support.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/crypto/sha256.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;
using LogKind = OperationalLogFailureKind;

const std::string kControllerGroup = "arn:aws:logs:ap-northeast-2:123456789012:log-group:/app/shop";

class LogControllerTest : public ::testing::Test {
 protected:
  LogControllerTest()
      : tools(::testing::UnitTest::GetInstance()->current_test_info()->name()),
        launcher(tools.launcher(loop.executor())),
        connection(kControllerGroup, "default", "ap-northeast-2") {
    platform::sha256("");
    tools.awsFixture("identity.json",
                     R"({"Account":"123456789012","Arn":"arn:aws:sts::123456789012:assumed-role/dev/kim"})");
    for (const char* name : {"shop", "blog"}) {
      fs::create_directories(tools.root / name);
      ProjectEntry entry;
      entry.path = (tools.root / name).string();
      entry.name = name;
      entries.push_back(entry);
    }
    OperationalLogControllerInputs inputs;
    inputs.projects = [this] { return entries; };
    inputs.launcher = launcher.get();
    inputs.remoteAllowed = [this] { return remoteAllowed; };
    inputs.trusted = [this](std::string) -> awaitable<void> {
      if (auto gate = trustGate) co_await gate->get();
    };
    inputs.confirmAccess = [](std::string) -> awaitable<void> { co_return; };
    inputs.now = [] { return parseIsoDateTime("2025-01-01T01:00:00Z"); };
    controller = std::make_unique<OperationalLogController>(std::move(inputs));
  }
  ~LogControllerTest() override {
    if (controller) controller->dispose();
    loop.run();
  }

  std::string path(int i) const { return entries[static_cast<std::size_t>(i)].path; }
  void connectFile(int i) {
    OperationalLogConfigurationStore store(path(i));
    loop.runUntilComplete(store.save(OperationalLogConfiguration({{DeploymentEnvironment::production, connection}}),
                                     []() -> awaitable<void> { co_return; }, std::nullopt));
  }
  void servePage() {
    Json events = Json::array();
    const std::vector<std::string> messages{R"({"level":"error","message":"Payment failed","source":"api"})",
                                            R"({"level":"info","message":"started","source":"worker"})", "plain"};
    for (int n = 0; n < 3; ++n) {
      events.push_back(Json{{"eventId", "id-" + std::to_string(n)}, {"logStreamName", n == 2 ? "Web/2" : "web/1"},
                            {"message", messages[static_cast<std::size_t>(n)]},
                            {"timestamp", 1735689600000 + n}, {"ingestionTime", 1735689600000 + n}});
    }
    tools.awsFixture("page-first.json", Json{{"events", events}}.dump());
  }
  std::string awsCalls() const { return tools.awsRead("calls"); }

  platform::EventLoop loop;
  projects_testing::FakeGitHub tools;
  std::unique_ptr<ToolchainProcessLauncher> launcher;
  OperationalLogConnection connection;
  std::vector<ProjectEntry> entries;
  bool remoteAllowed = true;
  /// While set, every trust check waits for it.
  std::optional<platform::SharedResult<void>> trustGate;
  std::unique_ptr<OperationalLogController> controller;
};

TEST(OperationalLogFailureMessage, Table) {
  const std::string fallback = "로그를 불러오지 못했어요. AWS CLI와 프로필, 연결 상태를 확인해 주세요.";
  const std::vector<std::pair<LogKind, std::string>> table{
      {LogKind::denied, "이 프로젝트의 로그를 읽을 권한을 확인해 주세요."},
      {LogKind::authentication, "선택한 AWS 프로필로 다시 로그인해 주세요."},
      {LogKind::changed, "로그 연결 파일이 바뀌었어요. 다시 확인한 뒤 시도해 주세요."},
      {LogKind::cancelled, "작업 공간이나 로그 선택이 바뀌어 조회를 취소했어요."},
      {LogKind::storage, "로그 연결을 저장하지 못했어요. 폴더 접근 권한을 확인해 주세요."},
      {LogKind::invalid, "로그 연결이나 응답 형식을 확인해 주세요."},
      {LogKind::unavailable, fallback},
  };
  for (const auto& [kind, text] : table) {
    EXPECT_EQ(operationalLogFailureMessage(std::make_exception_ptr(OperationalLogFailure(kind))), text);
  }
  EXPECT_EQ(operationalLogFailureMessage(std::make_exception_ptr(std::runtime_error("x"))), fallback);
}

TEST_F(LogControllerTest, FetchFilterAndExport) {
  EXPECT_EQ(controller->environment(), DeploymentEnvironment::production);
  EXPECT_EQ(controller->range(), std::chrono::seconds(3600));
  EXPECT_EQ(controller->levels().size(), 5u);
  EXPECT_EQ(controller->search(), "");
  EXPECT_FALSE(controller->prepareExport());

  connectFile(0);
  servePage();
  loop.runUntilComplete(controller->initialize(path(0)));
  ASSERT_TRUE(controller->batch()) << controller->failureMessage().value_or("");
  EXPECT_FALSE(controller->loading());
  EXPECT_EQ(controller->visibleEvents().size(), 3u);
  const auto callsAfterFetch = awsCalls();

  // Filters work on the fetched batch, without another fetch.
  controller->setSearch("  WEB/2 ");
  ASSERT_EQ(controller->visibleEvents().size(), 1u);
  EXPECT_EQ(controller->visibleEvents()[0].eventId, "id-2");
  controller->setSearch("payment");
  EXPECT_EQ(controller->visibleEvents().size(), 1u);
  controller->setSearch("   ");
  EXPECT_EQ(controller->visibleEvents().size(), 3u);
  controller->setLevels({OperationalLogLevel::error, OperationalLogLevel::info});
  EXPECT_EQ(controller->visibleEvents().size(), 2u);
  EXPECT_EQ(awsCalls(), callsAfterFetch);

  // An export whose filters changed after it was prepared yields nothing.
  auto stale = controller->prepareExport();
  ASSERT_TRUE(stale);
  controller->setSearch("api");
  EXPECT_FALSE(loop.runUntilComplete((*stale)()));
  auto producer = controller->prepareExport();
  ASSERT_TRUE(producer);
  const auto text = loop.runUntilComplete((*producer)());
  ASSERT_TRUE(text);
  const auto json = Json::parse(*text);
  EXPECT_EQ(json["levels"], Json::array({"error", "info"}));
  EXPECT_EQ(json["search"], "api");
  EXPECT_EQ(json["environment"], "production");
  EXPECT_EQ(json["project"]["name"], "shop");
  EXPECT_EQ(json["awsCallerArn"], "arn:aws:sts::123456789012:assumed-role/dev/kim");
  EXPECT_EQ(json["events"].size(), 1u);
  EXPECT_EQ(json.begin().key(), "schema");

  EXPECT_EQ(
      [&]() -> std::optional<LogKind> {
        try {
          loop.runUntilComplete(controller->setRange(std::chrono::seconds(7200)));
        } catch (const OperationalLogFailure& failure) {
          return failure.kind();
        }
        return std::nullopt;
      }(),
      LogKind::invalid);
  EXPECT_EQ(controller->range(), std::chrono::seconds(3600));
  loop.runUntilComplete(controller->setRange(std::chrono::seconds(900)));
  EXPECT_EQ(controller->range(), std::chrono::seconds(900));
  EXPECT_NE(awsCalls(), callsAfterFetch);
}

TEST_F(LogControllerTest, TheShownEventsAreKeptUntilTheBatchOrTheFiltersChange) {
  connectFile(0);
  servePage();
  loop.runUntilComplete(controller->initialize(path(0)));
  ASSERT_TRUE(controller->batch()) << controller->failureMessage().value_or("");
  controller->setSearch("PAYMENT");
  const auto shown = controller->sharedVisibleEvents();
  ASSERT_EQ(shown->size(), 1u);
  EXPECT_EQ(controller->sharedVisibleEvents(), shown);

  // A refresh that brings other events with the same search shows those.
  Json events = Json::array();
  for (int n = 0; n < 2; ++n) {
    events.push_back(Json{{"eventId", "new-" + std::to_string(n)}, {"logStreamName", "web/1"},
                          {"message", R"({"level":"error","message":"payment retried","source":"api"})"},
                          {"timestamp", 1735689600000 + n}, {"ingestionTime", 1735689600000 + n}});
  }
  tools.awsFixture("page-first.json", Json{{"events", events}}.dump());
  loop.runUntilComplete(controller->refresh());
  ASSERT_EQ(controller->sharedVisibleEvents()->size(), 2u);
  for (const auto& event : *controller->sharedVisibleEvents()) EXPECT_EQ(event.eventId.rfind("new-", 0), 0u);
  // A longer query that keeps every event it narrows shows the very same events, and one
  // that drops some shows others.
  const auto both = controller->sharedVisibleEvents();
  controller->setSearch("PAYMENT RETRIED");
  EXPECT_EQ(controller->sharedVisibleEvents(), both);
  controller->setSearch("PAYMENT RETRIED!");
  EXPECT_TRUE(controller->sharedVisibleEvents()->empty());

  // A query cannot reach across the source, message and stream except by a line break.
  controller->setSearch("api payment");
  EXPECT_TRUE(controller->sharedVisibleEvents()->empty());
  controller->setSearch("API\npayment retried\nWEB");
  EXPECT_EQ(controller->sharedVisibleEvents()->size(), 2u);
}

// Typing on narrows the filter before and typing back takes an earlier one: each step
// shows what the query and levels select on their own.
TEST_F(LogControllerTest, TypingOnAndBackShowsWhatEachQuerySelects) {
  connectFile(0);
  const std::vector<std::array<const char*, 3>> given{{"error", "api", "payment retried"},
                                                      {"warning", "worker", "payment failed"},
                                                      {"info", "api", "login ok"},
                                                      {"info", "pay", "ment done"}};
  Json events = Json::array();
  for (std::size_t n = 0; n < given.size(); ++n) {
    events.push_back(Json{{"eventId", "e" + std::to_string(n)},
                          {"logStreamName", "web/1"},
                          {"message", Json{{"level", given[n][0]}, {"source", given[n][1]}, {"message", given[n][2]}}.dump()},
                          {"timestamp", 1735689600000 + std::int64_t(n)},
                          {"ingestionTime", 1735689600000 + std::int64_t(n)}});
  }
  tools.awsFixture("page-first.json", Json{{"events", events}}.dump());
  loop.runUntilComplete(controller->initialize(path(0)));
  ASSERT_TRUE(controller->batch()) << controller->failureMessage().value_or("");
  using Level = OperationalLogLevel;
  const std::vector<Level> all{Level::error, Level::warning, Level::info, Level::debug, Level::unknown};
  struct Step {
    const char* search;
    std::vector<Level> levels;
    std::vector<std::string> shown;
  };
  const std::vector<Step> steps{
      {"pay", all, {"e0", "e1", "e3"}},
      {"paym", all, {"e0", "e1"}},  // "pay" and "ment" of e3 are two fields
      {"payment r", all, {"e0"}},
      {"paym", all, {"e0", "e1"}},
      {"pay", all, {"e0", "e1", "e3"}},
      {"pay", {Level::error, Level::warning}, {"e0", "e1"}},
      {"pay\nment", all, {"e3"}},
      {"", all, {"e0", "e1", "e2", "e3"}},
      {"  PAYMENT ", {Level::info, Level::warning}, {"e1"}},
      {"  PAYMENT ", all, {"e0", "e1"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string("search \"") + step.search + "\"");
    controller->setLevels(step.levels);
    controller->setSearch(step.search);
    std::vector<std::string> ids;
    for (const auto& event : *controller->sharedVisibleEvents()) ids.push_back(event.eventId);
    std::sort(ids.begin(), ids.end());  // shown newest first
    EXPECT_EQ(ids, step.shown);
  }
}

TEST_F(LogControllerTest, AccessSelectionAndChangedFile) {
  connectFile(0);
  servePage();
  loop.runUntilComplete(controller->selectProject(path(0)));
  remoteAllowed = false;
  loop.runUntilComplete(controller->refresh());
  EXPECT_EQ(controller->failureMessage(), "이 프로젝트의 로그를 읽을 권한을 확인해 주세요.");
  EXPECT_FALSE(controller->batch());
  remoteAllowed = true;
  entries[0].missing = true;
  loop.runUntilComplete(controller->refresh());
  EXPECT_EQ(controller->failureMessage(), "작업 공간이나 로그 선택이 바뀌어 조회를 취소했어요.");
  entries[0].missing = false;

  // The file changed after the dialog read it: connect refuses and writes nothing.
  const auto seen = OperationalLogConfigurationStore(path(1)).revision();
  fs::create_directories(fs::path(path(1)) / ".tarvik/editor");
  std::ofstream(fs::path(path(1)) / ".tarvik/editor/operational-logs.json") << "{}";
  const auto before = OperationalLogConfigurationStore(path(1)).revision();
  std::optional<LogKind> refused;
  try {
    loop.runUntilComplete(controller->connect(seen, path(1), DeploymentEnvironment::staging, connection));
  } catch (const OperationalLogFailure& failure) {
    refused = failure.kind();
  }
  EXPECT_EQ(refused, LogKind::changed);
  EXPECT_EQ(controller->failureMessage(), "로그 연결 파일이 바뀌었어요. 다시 확인한 뒤 시도해 주세요.");
  EXPECT_EQ(OperationalLogConfigurationStore(path(1)).revision(), before);

  // A proven read, then the write.
  fs::remove(fs::path(path(1)) / ".tarvik/editor/operational-logs.json");
  loop.runUntilComplete(controller->connect(std::nullopt, path(1), DeploymentEnvironment::staging, connection));
  EXPECT_TRUE(controller->batch());
  ASSERT_TRUE(controller->configuration());
  EXPECT_TRUE(controller->configuration()->connectionFor(DeploymentEnvironment::staging));
  EXPECT_EQ(controller->revision(), OperationalLogConfigurationStore(path(1)).revision());
}

TEST_F(LogControllerTest, SwitchingProjectKillsTheRunningFetchAndHidesItsFailure) {
  connectFile(0);
  tools.awsFixture("logs.hang", "");
  auto first = platform::SharedResult<void>::start(loop.executor(), controller->selectProject(path(0)));
  while (tools.awsRead("hanging").empty()) loop.poll();
  EXPECT_TRUE(controller->loading());
  // A connect while loading is refused at once.
  std::optional<LogKind> refused;
  try {
    loop.runUntilComplete(controller->connect(std::nullopt, path(1), DeploymentEnvironment::staging, connection));
  } catch (const OperationalLogFailure& failure) {
    refused = failure.kind();
  }
  EXPECT_EQ(refused, LogKind::cancelled);
  loop.runUntilComplete(controller->selectProject(path(1)));
  while (!first.isReady()) loop.poll();
  loop.run();
  EXPECT_EQ(controller->selectedPath(), path(1));
  EXPECT_EQ(controller->failureMessage(), std::nullopt);
  EXPECT_FALSE(controller->loading());
  std::istringstream pids(tools.awsRead("hanging"));
  std::string pid;
  while (pids >> pid) EXPECT_NE(::kill(std::stoi(pid), 0), 0);
}

// Two refreshes in flight: whichever order they wake in, the later one's events are shown,
// the earlier one's never, and the listeners hear of the batch that ends up shown.
TEST_F(LogControllerTest, TheNewestFetchWinsAndItsBatchIsAnnounced) {
  connectFile(0);
  servePage();
  loop.runUntilComplete(controller->initialize(path(0)));
  ASSERT_TRUE(controller->batch()) << controller->failureMessage().value_or("");
  std::vector<std::string> heard;  // the first event id of the batch at each notice
  auto listening = controller->addListener([&] {
    heard.push_back(controller->batch() && !controller->batch()->events.empty() ? controller->batch()->events[0].eventId
                                                                                 : std::string());
  });
  const auto pageOf = [&](const std::string& id) {
    Json events = Json::array({Json{{"eventId", id}, {"logStreamName", "web/1"}, {"message", "plain"},
                                    {"timestamp", 1735689600000}, {"ingestionTime", 1735689600000}}});
    tools.awsFixture("page-first.json", Json{{"events", events}}.dump());
  };
  trustGate.emplace();
  pageOf("older");
  auto older = platform::SharedResult<void>::start(loop.executor(), controller->refresh());
  loop.poll();
  pageOf("newer");
  auto newer = platform::SharedResult<void>::start(loop.executor(), controller->refresh());
  loop.poll();
  auto gate = *trustGate;
  trustGate.reset();
  gate.set();
  while (!older.isReady() || !newer.isReady()) loop.poll();
  loop.run();
  ASSERT_TRUE(controller->batch()) << controller->failureMessage().value_or("");
  ASSERT_EQ(controller->batch()->events.size(), 1u);
  EXPECT_EQ(controller->batch()->events[0].eventId, "newer");
  EXPECT_EQ(controller->sharedVisibleEvents()->at(0).eventId, "newer");
  EXPECT_FALSE(controller->loading());
  EXPECT_EQ(controller->failureMessage(), std::nullopt);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), "newer");
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "older"), 0);
}

// The controller may go while a fetch waits on `aws`: the fetch ends with it and touches
// nothing of it, and an export producer handed out earlier yields nothing.
TEST_F(LogControllerTest, GoesWhileARefreshWaitsOnAHangingAws) {
  connectFile(0);
  servePage();
  loop.runUntilComplete(controller->selectProject(path(0)));
  ASSERT_TRUE(controller->batch()) << controller->failureMessage().value_or("");
  auto producer = controller->prepareExport();
  ASSERT_TRUE(producer);

  tools.awsFixture("logs.hang", "");
  auto refreshed = platform::SharedResult<void>::start(loop.executor(), controller->refresh());
  while (tools.awsRead("hanging").empty()) loop.poll();
  controller.reset();
  loop.run();
  EXPECT_TRUE(refreshed.isReady());
  std::istringstream pids(tools.awsRead("hanging"));
  std::string pid;
  while (pids >> pid) EXPECT_NE(::kill(std::stoi(pid), 0), 0);
  EXPECT_EQ(loop.runUntilComplete((*producer)()), std::nullopt);
}

}  // namespace
}  // namespace tarvik
