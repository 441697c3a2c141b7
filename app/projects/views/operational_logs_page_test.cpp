#include "app/projects/views/operational_logs_page.hpp"

#include "app/design/components/form/text_field.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/projects/views/operational_log_connection_dialog.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/crypto/sha256.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarvik::operational_logs_page_test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using engine::find::byKey;
using namespace std::chrono_literals;

const std::string kGroup = "arn:aws:logs:ap-northeast-2:123456789012:log-group:/app/shop";

engine::Key key(const std::string& k) { return engine::ValueKey(k); }

OperationalLogBatch batchOf(std::size_t events, bool hasMore) {
  OperationalLogBatch b{.connection = OperationalLogConnection(kGroup, "default", "ap-northeast-2"),
                        .query = OperationalLogQuery(parseIsoDateTime("2025-03-04T09:05:07.123Z"),
                                                     parseIsoDateTime("2025-03-04T10:05:07.123456Z")),
                        .callerArn = "arn:aws:sts::123456789012:assumed-role/dev/kim",
                        .events = std::vector<OperationalLogEvent>(events),
                        .hasMore = hasMore,
                        .pagesFetched = 1};
  return b;
}

TEST(OperationalLogTexts, ChipValuesStatusLineAndSummary) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  using L = OperationalLogLevel;
  const std::vector<L> all{L::error, L::warning, L::info, L::debug, L::unknown};
  EXPECT_EQ(operationalLogLevelsValue(all), "전체");
  EXPECT_EQ(operationalLogLevelsValue({L::unknown, L::debug, L::info, L::warning, L::error}), "전체");
  EXPECT_EQ(operationalLogLevelsValue({}), "선택 없음");
  // Off and on again moves the level to the end.
  const auto off = operationalLogToggledLevels(all, L::warning, false);
  EXPECT_EQ(operationalLogLevelsValue(off), "오류 · 정보 · 디버그 · 분류 없음");
  EXPECT_EQ(operationalLogLevelsValue(operationalLogToggledLevels(off, L::warning, true)), "전체");
  EXPECT_EQ(operationalLogToggledLevels(off, L::warning, true).back(), L::warning);
  EXPECT_EQ(operationalLogLevelsValue(operationalLogToggledLevels({L::info}, L::error, true)), "정보 · 오류");

  const std::vector<std::pair<std::chrono::seconds, std::string>> ranges{
      {900s, "최근 15분"}, {3600s, "최근 1시간"}, {86400s, "최근 24시간"}, {604800s, "최근 7일"}};
  for (const auto& [range, label] : ranges) EXPECT_EQ(operationalLogRangeLabel(range), label);

  const auto complete = batchOf(120, false);
  const auto partial = batchOf(2000, true);
  const auto one = batchOf(1, false);
  EXPECT_EQ(operationalLogStatusLine(nullptr, 0), "CloudWatch · 조회 대기");
  EXPECT_EQ(operationalLogStatusLine(&complete, 7), "CloudWatch · 가져온 120건 중 7건 · 조회 완료");
  EXPECT_EQ(operationalLogStatusLine(&partial, 2000), "CloudWatch · 가져온 2000건 중 2000건 · 일부 결과");

  EXPECT_EQ(operationalLogBatchSummary(nullptr), "CloudWatch 연결 설정");
  EXPECT_EQ(operationalLogBatchSummary(&one),
            kGroup + "\nAWS 프로필 default\narn:aws:sts::123456789012:assumed-role/dev/kim\n"
                     "2025-03-04 09:05:07.123 ~ 2025-03-04 10:05:07.123456");
  EXPECT_EQ(operationalLogClock(parseIsoDateTime("2025-03-04T09:05:07.900Z")), "09:05:07");
}

/// The logs page over the real controller, with the fake `aws` of the projects' tests on
/// PATH and two app folders beside it.
class LogsPageTest : public ::testing::Test {
 protected:
  LogsPageTest() {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    platform::sha256("");
    views::registerTarvikIcons();
    views::ensureTarvikFontsRegistered();
    root = fs::temp_directory_path() /
           ("tarvik-logs-page-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    fs::create_directories(root / "aws-fixtures");
    const fs::path fakeBin = fs::path(TARVIK_TEST_DATA_DIR).parent_path().parent_path() / "testdata" / "fake-bin";
    fs::copy_file(fakeBin / "aws", root / "bin" / "aws");
    fixture("identity.json", R"({"Account":"123456789012","Arn":"arn:aws:sts::123456789012:assumed-role/dev/kim"})");
    ToolchainProcessLauncher::Options options;
    options.parentEnvironment =
        EnvironmentMap{{"PATH", (root / "bin").string() + ":/usr/bin:/bin"}, {"HOME", root.string()}};
    launcher = std::make_unique<ToolchainProcessLauncher>(t.loop().executor(), options);
    for (const char* name : {"Shop", "Blog"}) {
      fs::create_directories(root / name);
      ProjectEntry entry;
      entry.path = (root / name).string();
      entry.name = name;
      entries.push_back(entry);
    }
    OperationalLogControllerInputs inputs;
    inputs.projects = [this] { return entries; };
    inputs.launcher = launcher.get();
    inputs.remoteAllowed = [this] { return remote; };
    inputs.trusted = [](std::string) -> awaitable<void> { co_return; };
    inputs.confirmAccess = [](std::string) -> awaitable<void> { co_return; };
    inputs.now = [] { return parseIsoDateTime("2025-01-01T01:00:00Z"); };
    controller = std::make_unique<OperationalLogController>(std::move(inputs));
  }
  ~LogsPageTest() override {
    t.pumpWidget(engine::SizedBox({}));
    controller->dispose();
    t.runAsync([] { return false; }, 50ms);
    fs::remove_all(root);
  }

  void fixture(const std::string& name, const std::string& text) {
    std::ofstream(root / "aws-fixtures" / name, std::ios::binary) << text;
  }
  std::string fixtureText(const std::string& name) const {
    std::ifstream in(root / "aws-fixtures" / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  /// Whether an `aws` that hangs is still alive.
  bool awsHanging() const {
    std::istringstream pids(fixtureText("hanging"));
    std::string pid;
    while (pids >> pid) {
      if (::kill(std::stoi(pid), 0) == 0) return true;
    }
    return false;
  }
  /// One page of `count` events a second apart, newest last; every `errorEvery`-th one is
  /// an error of the API, the rest the worker's information. With `more`, a second page
  /// follows whose token repeats, so the read stops with more left.
  void servePage(int count, int errorEvery, bool more = false) {
    auto pageOf = [&](int first, bool withToken) {
      Json events = Json::array();
      for (int n = first; n < first + count; ++n) {
        const bool error = errorEvery > 0 && n % errorEvery == 0;
        const Json line = error ? Json{{"level", "error"}, {"message", "Payment failed for order " + std::to_string(n)}, {"source", "api"}}
                                : Json{{"level", "info"}, {"message", "Synced catalogue page " + std::to_string(n)}, {"source", "worker"}};
        events.push_back(Json{{"eventId", "id-" + std::to_string(n)},
                              {"logStreamName", error ? "web/1" : "worker/2"},
                              {"message", line.dump()},
                              {"timestamp", 1735689600000 + n * 1000},
                              {"ingestionTime", 1735689600000 + n * 1000}});
      }
      Json page{{"events", events}};
      if (withToken) page["nextToken"] = "again";
      return page.dump();
    };
    fixture("page-first.json", pageOf(0, more));
    if (more) fixture("page-again.json", pageOf(count, true));
  }
  void connectFile(int i) {
    OperationalLogConfigurationStore store(entries[static_cast<std::size_t>(i)].path);
    bool done = false;
    boost::asio::co_spawn(
        t.loop().context(),
        store.save(OperationalLogConfiguration(
                       {{DeploymentEnvironment::production, OperationalLogConnection(kGroup, "default", "ap-northeast-2")}}),
                   []() -> awaitable<void> { co_return; }, std::nullopt),
        [&](std::exception_ptr) { done = true; });
    t.runAsync([&] { return done; });
  }

  void show(engine::Size size) {
    t.host().setSize(size, 1.0);
    const kit::ThemeData& theme = views::TarvikTheme::dark();
    t.pumpWidget(kit::KuvoApp(
        {.home = engine::ColoredBox(
             {.color = kit::CoreColorToToolkit::toValue(theme.colorScheme().surface()),
              .child = OperationalLogsPage({.controller = controller.get(),
                                            .onViewAllApps = [this] { ++viewAllApps; },
                                            .preferredProjectPath = entries.empty() ? std::nullopt
                                                                                    : std::optional(entries[0].path),
                                            .saveExport = [this](std::string name,
                                                                 OperationalLogController::ExportProducer producer)
                                                -> awaitable<bool> {
                                              savedNames.push_back(name);
                                              if (saveFails) throw std::runtime_error("disk full");
                                              if (beforeProduce) beforeProduce();
                                              auto text = co_await producer();
                                              if (!text) co_return false;
                                              saved = *text;
                                              co_return true;
                                            }})}),
         .theme = theme,
         .darkTheme = theme,
         .themeMode = CoreThemeMode::dark}));
    settle();
  }
  /// Lets the controller's `aws` calls finish and the page catch up.
  void settle() {
    t.pump();
    t.runAsync([&] { return !controller->loading(); });
    for (int i = 0; i < 6; ++i) t.pump(50ms);
  }
  bool enabled(const std::string& k) {
    return static_cast<bool>(t.widget<views::TarvikButton>(byKey(key(k))).props.onPressed);
  }
  bool shows(const std::string& text) { return t.exists(engine::find::text(text)); }
  /// Lets a dialog that just opened finish coming in: until then it takes no taps.
  void dialogShown() {
    for (int i = 0; i < 10; ++i) t.pump(100ms);
  }
  /// Types into a labelled field: the tap goes to its input box below the label.
  void typeInto(const std::string& k, const std::string& text) {
    const auto box = t.getRect(byKey(key(k)));
    t.tapAt({(box.left + box.right) / 2, box.bottom - 14});
    t.pump();
    ASSERT_NE(t.dispatcher().textInputClient(), nullptr) << k;
    t.dispatcher().textInputClient()->replaceAllText(text);
    t.pump();
  }
  /// The last of several texts: a menu's row is built after the page's own.
  engine::Finder lastText(const std::string& text) {
    const auto all = t.findAll(engine::find::text(text));
    EXPECT_FALSE(all.empty()) << text;
    const engine::Element* last = all.empty() ? nullptr : all.back();
    return {.matches = [last](const engine::Element& e) { return &e == last; }, .description = text};
  }
  void golden(const std::string& name) {
    const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark_x1.png");
    EXPECT_TRUE(result.matches) << result.message;
  }
  std::size_t awsCalls() const {
    const auto text = fixtureText("calls");
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }

  engine::ReducedMotion::Scope motion{true};
  engine::WidgetTester t{{1100, 760}};
  fs::path root;
  std::unique_ptr<ToolchainProcessLauncher> launcher;
  std::vector<ProjectEntry> entries;
  bool remote = true;
  std::unique_ptr<OperationalLogController> controller;
  int viewAllApps = 0;
  std::vector<std::string> savedNames;
  std::optional<std::string> saved;
  bool saveFails = false;
  std::function<void()> beforeProduce;
};

TEST_F(LogsPageTest, WithoutAppsTheHeaderAndThePromptLeadToTheAppsPage) {
  entries.clear();
  show({900, 600});
  EXPECT_TRUE(t.exists(byKey(key("operational.logs.page"))));
  EXPECT_TRUE(shows("앱 선택"));
  EXPECT_TRUE(shows("앱과 환경의 CloudWatch 로그를 연결해 주세요."));
  EXPECT_FALSE(enabled("operational.logs.export"));
  EXPECT_EQ(t.widget<views::TarvikButton>(byKey(key("operational.logs.connect"))).props.label, "앱 선택");
  t.tap(byKey(key("operational.logs.connect")));
  EXPECT_EQ(viewAllApps, 1);
  // The header's menu ends with the way to all apps.
  t.tap(byKey(key("operational.logs.project")));
  t.pumpAndSettle();
  t.tap(engine::find::text("모든 앱 보기"));
  t.pumpAndSettle();
  EXPECT_EQ(viewAllApps, 2);
}

TEST_F(LogsPageTest, AnAppWithoutAConnectionOffersToConnectIt) {
  show({1100, 600});
  EXPECT_EQ(controller->selectedPath(), entries[0].path);
  EXPECT_TRUE(shows("Shop · 운영"));
  EXPECT_TRUE(shows("앱과 환경의 CloudWatch 로그를 연결해 주세요."));
  EXPECT_EQ(t.widget<views::TarvikButton>(byKey(key("operational.logs.connect"))).props.label, "로그 연결");
  EXPECT_EQ(awsCalls(), 0u);
  golden("operational_logs_page_connect");

  // The header's menu picks another app, the environment chip another environment.
  t.tap(byKey(key("operational.logs.project")));
  t.pumpAndSettle();
  t.tap(lastText("Blog"));
  settle();
  EXPECT_EQ(controller->selectedPath(), entries[1].path);
  t.sendKeyEvent(engine::LogicalKeyboardKey::escape);  // radio rows leave the menu open
  t.pumpAndSettle();
  t.tap(byKey(key("operational.logs.environment")));
  t.pumpAndSettle();
  t.tap(lastText("스테이징"));
  settle();
  EXPECT_EQ(controller->environment(), DeploymentEnvironment::staging);
  t.sendKeyEvent(engine::LogicalKeyboardKey::escape);
  t.pumpAndSettle();
  EXPECT_TRUE(shows("Blog · 스테이징"));
  EXPECT_EQ(awsCalls(), 0u);

  remote = false;
  controller->setSearch("x");  // any change rebuilds the page
  t.pump();
  EXPECT_FALSE(enabled("operational.logs.connect"));
}

// A search that keeps an event on screen keeps its row: the same element, moved up to its
// new place, not one built anew.
TEST_F(LogsPageTest, ASearchMovesTheRowsOfEventsStillShown) {
  connectFile(0);
  servePage(120, 18);
  show({1100, 760});
  ASSERT_TRUE(controller->batch()) << controller->failureMessage().value_or("");
  const auto error = byKey(key("operational.logs.event.id-108"));
  const engine::Element* row = &t.element(error);
  const double top = t.getRect(error).top;
  const auto hidden = byKey(key("operational.logs.event.id-119"));
  // A row the search hides may stay in the tree, kept for when it shows again, but
  // nothing of it is hit where it was.
  auto shown = [&](const engine::Finder& finder) {
    if (!t.exists(finder)) return false;
    const auto box = t.getRect(finder);
    const auto hits = t.hitTest({box.left + box.width() / 2, box.top + box.height() / 2});
    return std::find(hits.begin(), hits.end(), t.element(finder).findRenderObject()) != hits.end();
  };
  ASSERT_TRUE(shown(hidden));
  controller->setSearch("PAYMENT");
  t.pump();
  EXPECT_FALSE(shown(hidden));
  EXPECT_EQ(&t.element(error), row);
  EXPECT_LT(t.getRect(error).top, top);
  // A longer query that hides nothing more leaves the list as it was built.
  const auto rows = byKey(key("operational.logs.rows"));
  const engine::Widget* list = &t.element(rows).widget();
  const double narrowed = t.getRect(error).top;
  controller->setSearch("PAYMENT FAILED");
  t.pump();
  EXPECT_EQ(&t.element(rows).widget(), list);
  EXPECT_EQ(t.getRect(error).top, narrowed);
  controller->setSearch("");
  t.pump();
  EXPECT_EQ(&t.element(error), row);
  EXPECT_EQ(t.getRect(error).top, top);
}

TEST_F(LogsPageTest, RowsChipsSearchAndTheStatusLine) {
  connectFile(0);
  servePage(120, 18);  // 0, 18, ..., 108: seven errors
  show({1100, 760});
  ASSERT_TRUE(controller->batch()) << controller->failureMessage().value_or("");
  EXPECT_TRUE(shows("CloudWatch · 가져온 120건 중 120건 · 조회 완료"));
  EXPECT_TRUE(t.exists(byKey(key("operational.logs.rows"))));
  golden("operational_logs_page_rows_wide");
  const auto fetches = awsCalls();

  // Every level but errors off, one by one from the chip's menu, which stays open.
  t.tap(byKey(key("operational.logs.levels")));
  t.pumpAndSettle();
  for (const char* label : {"경고", "정보", "디버그", "분류 없음"}) {
    t.tap(lastText(label));
    t.pumpAndSettle();
  }
  EXPECT_TRUE(shows("오류"));
  EXPECT_TRUE(shows("CloudWatch · 가져온 120건 중 7건 · 조회 완료"));
  t.tap(lastText("오류"));
  t.pumpAndSettle();
  EXPECT_TRUE(shows("선택 없음"));
  EXPECT_TRUE(shows("조회한 기록에 맞는 로그가 없어요."));
  t.tap(lastText("정보"));
  t.tap(lastText("오류"));
  t.pumpAndSettle();
  EXPECT_TRUE(shows("정보 · 오류"));
  t.sendKeyEvent(engine::LogicalKeyboardKey::escape);
  t.pumpAndSettle();

  // The search works on the fetched events, case-insensitively across source and message.
  t.enterText(byKey(key("operational.logs.search")), "PAYMENT failed for order 3");
  t.pump();
  EXPECT_EQ(controller->search(), "PAYMENT failed for order 3");
  EXPECT_TRUE(shows("CloudWatch · 가져온 120건 중 1건 · 조회 완료"));  // order 36
  EXPECT_EQ(awsCalls(), fetches);

  // F5 inside the page fetches again.
  t.sendKeyEvent(engine::LogicalKeyboardKey::f5);
  settle();
  EXPECT_GT(awsCalls(), fetches);

  // Another range fetches too.
  t.tap(byKey(key("operational.logs.range")));
  t.pumpAndSettle();
  t.tap(lastText("최근 15분"));
  settle();
  EXPECT_EQ(controller->range(), 900s);
  EXPECT_TRUE(shows("최근 15분"));
}

TEST_F(LogsPageTest, NarrowTheFiltersWrap) {
  connectFile(0);
  servePage(6, 4, true);
  show({600, 640});
  ASSERT_TRUE(controller->batch());
  EXPECT_TRUE(controller->batch()->hasMore);
  EXPECT_TRUE(shows("조회량 제한으로 일부 기록을 가져왔어요. 기간을 줄여 다시 확인해 주세요."));
  EXPECT_TRUE(shows("CloudWatch · 가져온 12건 중 12건 · 일부 결과"));
  const auto search = t.getRect(byKey(key("operational.logs.search")));
  const auto environment = t.getRect(byKey(key("operational.logs.environment")));
  EXPECT_GE(search.top, environment.bottom);
  golden("operational_logs_page_rows_narrow");
}

TEST_F(LogsPageTest, ExportWritesWhatIsShownAndSaysHowItWent) {
  connectFile(0);
  servePage(30, 10);
  show({1100, 700});
  controller->setLevels({OperationalLogLevel::error});
  t.pump();
  ASSERT_TRUE(enabled("operational.logs.export"));
  t.tap(byKey(key("operational.logs.export")));
  t.runAsync([&] { return saved.has_value(); });
  t.pump();
  EXPECT_EQ(savedNames, std::vector<std::string>{"tarvik-logs-production.json"});
  const auto json = Json::parse(*saved);
  EXPECT_EQ(json["events"].size(), 3u);
  EXPECT_EQ(json["levels"], Json::array({"error"}));
  EXPECT_EQ(json["project"]["name"], "Shop");
  EXPECT_TRUE(shows("조회한 로그를 내려받았어요."));

  // A failed write says so; a producer that yields nothing leaves no notice.
  saveFails = true;
  t.tap(byKey(key("operational.logs.export")));
  t.runAsync([&] { return !t.state<OperationalLogsPageState>(engine::find::byType<OperationalLogsPage>()).exporting(); });
  t.pump();
  EXPECT_TRUE(shows("로그를 저장하지 못했어요. 저장 위치를 다시 확인해 주세요."));
  saveFails = false;
  saved.reset();
  beforeProduce = [this] { controller->setSearch("payment"); };  // the filters change under the save dialog
  t.tap(byKey(key("operational.logs.export")));
  auto& state = t.state<OperationalLogsPageState>(engine::find::byType<OperationalLogsPage>());
  t.runAsync([&] { return !state.exporting(); });
  t.pump();
  EXPECT_FALSE(saved);
  EXPECT_FALSE(state.notice());
  EXPECT_EQ(savedNames.size(), 3u);
  remote = false;
  controller->setSearch("");
  t.pump();

  // Without remote access, or while loading, there is nothing to export.
  EXPECT_FALSE(enabled("operational.logs.export"));
  remote = true;
  fixture("logs.hang", "");
  state.refresh();
  t.pump();
  EXPECT_TRUE(controller->loading());
  EXPECT_FALSE(enabled("operational.logs.export"));
  golden("operational_logs_page_loading");
  controller->suspend();
  t.runAsync([&] { return !awsHanging(); });
}

TEST_F(LogsPageTest, AFailedFetchShowsTheAlertAndItsRetry) {
  connectFile(0);
  fixture("logs.err", "An error occurred (AccessDeniedException) when calling the FilterLogEvents operation");
  fixture("logs.exit", "254");
  show({1100, 600});
  ASSERT_TRUE(controller->failureMessage());
  EXPECT_TRUE(shows("로그를 확인해 주세요"));
  EXPECT_TRUE(shows(*controller->failureMessage()));
  golden("operational_logs_page_failure");

  fs::remove(root / "aws-fixtures" / "logs.err");
  servePage(3, 1);
  t.tap(byKey(key("operational.logs.retry")));
  settle();
  EXPECT_FALSE(controller->failureMessage());
  EXPECT_FALSE(t.exists(byKey(key("operational.logs.failure"))));
  EXPECT_TRUE(t.exists(byKey(key("operational.logs.event.id-2"))));
}

TEST_F(LogsPageTest, TheConnectionDialogProvesTheReadBeforeItSaves) {
  servePage(5, 2);
  show({1100, 760});
  t.tap(byKey(key("operational.logs.connect")));
  t.runAsync([&] {
    t.pump();
    return t.exists(byKey(key("operational.logs.connection.dialog"))) &&
           !t.state<OperationalLogConnectionDialogState>(engine::find::byType<OperationalLogConnectionDialog>())
                .loading();
  });
  dialogShown();
  auto& dialog = t.state<OperationalLogConnectionDialogState>(engine::find::byType<OperationalLogConnectionDialog>());
  EXPECT_EQ(dialog.chosen(), entries[0].path);
  EXPECT_EQ(dialog.environment(), DeploymentEnvironment::production);
  EXPECT_FALSE(dialog.expectedRevision());
  const fs::path file = fs::path(entries[0].path) / ".tarvik/editor/operational-logs.json";

  // An ARN of another region than the one typed.
  typeInto("operational.logs.connection.group", kGroup);
  typeInto("operational.logs.connection.profile", "default");
  typeInto("operational.logs.connection.region", " us-east-1 ");
  t.pump();
  t.tap(byKey(key("operational.logs.connection.save")));
  t.runAsync([&] {
    t.pump();
    return !dialog.connecting();
  });
  t.pumpAndSettle();
  EXPECT_EQ(dialog.error(), std::optional<std::string>("로그 연결이나 응답 형식을 확인해 주세요."));
  EXPECT_TRUE(shows("로그 연결이나 응답 형식을 확인해 주세요."));
  EXPECT_EQ(dialog.field(1), " us-east-1 ");
  golden("operational_log_connection_dialog_error");

  // The file changed after the dialog read it: nothing is written.
  typeInto("operational.logs.connection.region", "ap-northeast-2");
  fs::create_directories(file.parent_path());
  std::ofstream(file) << R"({"schema":1,"environments":{}})";
  t.tap(byKey(key("operational.logs.connection.save")));
  t.runAsync([&] {
    t.pump();
    return !dialog.connecting();
  });
  t.pumpAndSettle();
  EXPECT_EQ(dialog.error(), std::optional<std::string>("로그 연결 파일이 바뀌었어요. 다시 확인한 뒤 시도해 주세요."));
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), R"({"schema":1,"environments":{}})");
  fs::remove(file);

  // Cancelled while the read runs: its `aws` ends and nothing is fetched or saved.
  fixture("logs.hang", "");
  t.tap(byKey(key("operational.logs.connection.save")));
  t.runAsync([&] { return !fixtureText("hanging").empty(); });
  t.pump();
  EXPECT_TRUE(dialog.connecting());
  EXPECT_TRUE(shows("확인 중…"));
  t.sendKeyEvent(engine::LogicalKeyboardKey::escape);  // not while connecting
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byKey(key("operational.logs.connection.dialog"))));
  t.tap(byKey(key("operational.logs.connection.cancel")));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byKey(key("operational.logs.connection.dialog"))));
  t.runAsync([&] { return !awsHanging(); });
  EXPECT_FALSE(awsHanging());
  EXPECT_FALSE(controller->batch());
  EXPECT_FALSE(fs::exists(file));

  // Confirmed: proven, saved, and the page shows the fresh events.
  fs::remove(root / "aws-fixtures" / "logs.hang");
  t.tap(byKey(key("operational.logs.connect")));
  t.runAsync([&] {
    t.pump();
    return t.exists(byKey(key("operational.logs.connection.dialog")));
  });
  dialogShown();
  golden("operational_log_connection_dialog");
  typeInto("operational.logs.connection.group", kGroup);
  typeInto("operational.logs.connection.profile", "default");
  typeInto("operational.logs.connection.region", "ap-northeast-2");
  t.tap(byKey(key("operational.logs.connection.save")));
  t.runAsync([&] {
    t.pump(50ms);
    return !t.exists(byKey(key("operational.logs.connection.dialog")));
  });
  settle();
  ASSERT_TRUE(controller->batch());
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(t.exists(byKey(key("operational.logs.event.id-4"))));

  // The footer opens the dialog again, filled from the saved connection.
  t.tap(byKey(key("operational.logs.connection")));
  t.runAsync([&] {
    t.pump();
    return t.exists(byKey(key("operational.logs.connection.dialog"))) &&
           !t.state<OperationalLogConnectionDialogState>(engine::find::byType<OperationalLogConnectionDialog>())
                .loading();
  });
  auto& again = t.state<OperationalLogConnectionDialogState>(engine::find::byType<OperationalLogConnectionDialog>());
  EXPECT_EQ(again.field(2), kGroup);
  EXPECT_EQ(again.expectedRevision(), OperationalLogConfigurationStore(entries[0].path).revision());
}

}  // namespace
}  // namespace tarvik::operational_logs_page_test
