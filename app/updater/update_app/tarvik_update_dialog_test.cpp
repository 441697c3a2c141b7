#include "app/updater/update_app/tarvik_update_dialog.hpp"

#include "app/design/components/display/loading.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "app/updater/update_app/tarvik_update_service.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::update_dialog_test {

using engine::WidgetRef;
using engine::find::byKey;
using engine::find::text;
using namespace std::chrono_literals;

engine::Key key(const char* value) { return engine::ValueKey(std::string(value)); }

/// A session whose status the test sets; it counts what the dialog asks of it.
class ScriptedSession final : public TarvikUpdateSession {
 public:
  explicit ScriptedSession(TarvikUpdateStatus status) : status_(std::move(status)) {}
  const TarvikUpdateStatus& status() const override { return status_; }
  void show(TarvikUpdateStatus status) {
    status_ = std::move(status);
    notifyListeners();
  }
  awaitable<void> check() override {
    ++checks;
    co_return;
  }
  awaitable<void> download() override {
    ++downloads;
    co_return;
  }
  awaitable<void> install() override {
    ++installs;
    co_return;
  }
  awaitable<void> openFreshInstall() override {
    ++freshInstalls;
    co_return;
  }
  awaitable<void> recoverPendingInstall() override { co_return; }

  int checks = 0;
  int downloads = 0;
  int installs = 0;
  int freshInstalls = 0;

 private:
  TarvikUpdateStatus status_;
};

struct Look {
  const char* name;
  bool dark;
};
constexpr Look kLooks[] = {{"light", false}, {"dark", true}};

WidgetRef app(bool dark, const engine::Key& anchor) {
  kit::ensureKitFontsRegistered();
  WidgetRef home = engine::Builder({.builder = [anchor](engine::BuildContext& c) -> WidgetRef {
    return engine::ColoredBox({.key = anchor,
                               .color = kit::CoreColorToToolkit::toValue(kit::Theme::of(c).colorScheme().surface()),
                               .child = engine::Padding({.padding = engine::EdgeInsets::all(24),
                                                         .child = engine::Text("작업 공간")})});
  }});
  return kit::KuvoApp({.home = std::move(home),
                       .theme = kit::ThemeData::fromCore(CoreThemePresets::light()),
                       .darkTheme = kit::ThemeData::fromCore(CoreThemePresets::dark()),
                       .themeMode = dark ? CoreThemeMode::dark : CoreThemeMode::light});
}

/// Frames enough for the dialog to open and its sources to answer; the indeterminate bar
/// keeps animating, so this never waits for stillness.
void settle(engine::WidgetTester& t) {
  for (int i = 0; i < 12; ++i) t.pump(50ms);
}

/// One app with a page the dialog opens over.
struct DialogHost {
  DialogHost(engine::WidgetTester& tester, bool dark = false) : t(tester) {
    t.pumpWidget(app(dark, anchor));
    t.pump();
  }

  /// Opens the dialog over `session` the way `showTarvikUpdateDialog` does.
  void open(std::shared_ptr<ScriptedSession> session, TarvikUpdateDialog::Counter unsaved = [] { return 0; },
            TarvikUpdateDialog::Counter running = {}, std::optional<std::string> label = "1.4.0 (빌드 57)") {
    kit::DialogBuilder builder = [=, this](engine::BuildContext&) {
      return WidgetRef(engine::Builder({.builder = [=, this](engine::BuildContext& inner) {
        return WidgetRef(TarvikUpdateDialog(
            {.openSession = [session]() -> awaitable<std::shared_ptr<TarvikUpdateSession>> { co_return session; },
             .versionLabel = [label]() -> awaitable<std::optional<std::string>> { co_return label; },
             .unsavedDocuments = unsaved,
             .runningSessions = running,
             .openAddress = [this](std::string address) -> awaitable<void> {
               opened.push_back(std::move(address));
               co_return;
             },
             .onClose = [&inner] { kit::closeDialogRouteOf(inner, std::any(true)); }}));
      }}));
    };
    kit::showDialog(std::move(builder), t.element(byKey(anchor)));
    settle(t);
  }

  bool shown() const { return t.exists(byKey(key("tarvik.update.dialog"))); }

  engine::WidgetTester& t;
  engine::Key anchor = key("page");
  std::vector<std::string> opened;
};

TEST(TarvikUpdateDialogText, BytesAndDownloadLines) {
  const struct {
    std::int64_t bytes;
    const char* want;
  } sizes[] = {{0, "0 B"},          {512, "512 B"},          {1023, "1023 B"},         {1024, "1 KB"},
               {1536, "2 KB"},      {1'048'575, "1024 KB"},  {1'048'576, "1.0 MB"},    {1'572'864, "1.5 MB"},
               {1'101'005, "1.1 MB"}, {5'242'880, "5.0 MB"}, {1'153'433'600, "1100.0 MB"}};
  for (const auto& c : sizes) EXPECT_EQ(TarvikUpdateDialog::formatBytes(c.bytes), c.want) << c.bytes;

  const struct {
    std::int64_t received;
    std::int64_t total;
    const char* want;
  } lines[] = {{1'572'864, 5'242'880, "30% · 1.5 MB / 5.0 MB"},
               {512, 0, "512 B 받음"},
               {512, -1, "512 B 받음"},
               {2'048, 1'024, "100% · 2 KB / 1 KB"},
               {1'023, 1'024, "99% · 1023 B / 1 KB"},
               {0, 1'024, "0% · 0 B / 1 KB"}};
  for (const auto& c : lines) {
    EXPECT_EQ(TarvikUpdateDialog::downloadLine(c.received, c.total), c.want) << c.received << " of " << c.total;
  }
}

TEST(TarvikUpdateDialogText, FailuresAreShownOnOneLineAndCutAt240Characters) {
  EXPECT_EQ(TarvikUpdateDialog::brief("  release.json\n\n  signature\tis invalid \r\n"), "release.json signature is invalid");
  // 300 characters over several lines, Hangul among them: the cut counts characters, not bytes.
  std::string message;
  for (int i = 0; i < 30; ++i) message += i % 3 == 0 ? "서명이 맞지 않음\n" : "abcdefghi\n";
  const std::string shown = TarvikUpdateDialog::brief(message);
  EXPECT_EQ(shown.find('\n'), std::string::npos);
  std::size_t characters = 0;
  for (const unsigned char c : shown) characters += (c & 0xC0) != 0x80;
  EXPECT_EQ(characters, 241u);
  EXPECT_TRUE(shown.ends_with("…"));
  const std::string exact(240, 'a');
  EXPECT_EQ(TarvikUpdateDialog::brief(exact), exact);
}

TEST(TarvikUpdateDialogText, NotConfiguredListsWhatIsMissing) {
  const std::string second = "이 빌드는 앱 안에서 새 버전을 확인할 수 없습니다. 새 버전은 다운로드 페이지에서 직접 받을 수 있습니다.";
  EXPECT_EQ(TarvikUpdateDialog::content(TarvikUpdateNotConfigured{{"패키지 ID"}}).lines,
            (std::vector<std::string>{"비어 있는 설정: 패키지 ID", second}));
  EXPECT_EQ(TarvikUpdateDialog::content(TarvikUpdateNotConfigured{{"피드 주소", "서명 공개키"}}).lines.front(),
            "비어 있는 설정: 피드 주소 · 서명 공개키");
  EXPECT_EQ(TarvikUpdateDialog::content(TarvikUpdateNotConfigured{}).lines, std::vector<std::string>{second});
  EXPECT_EQ(TarvikUpdateDialog::content(TarvikUpdateAvailable{"1.5.0", 60, true}).lines,
            (std::vector<std::string>{"새 버전 1.5.0 (빌드 60)", "필수 업데이트입니다."}));
}

TEST(TarvikUpdateDialog, InstallIsRefusedWhileDocumentsAreUnsavedOrSessionsRun) {
  engine::ReducedMotion::Scope motion(true);
  struct Case {
    const char* name;
    int unsaved;
    std::optional<int> running;
    const char* notice;
    int runningAsked;
  };
  const Case cases[] = {
      {"unsaved documents", 3, 5, "저장하지 않은 문서가 3개 있습니다. 저장한 뒤 다시 시도하세요.", 0},
      {"running sessions", 0, 2, "실행 중인 세션이 2개 있습니다. 작업을 마친 뒤 다시 시도하세요.", 1},
      {"no running-session counter", 0, std::nullopt, nullptr, 0},
      {"nothing open", 0, 0, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::WidgetTester t({720, 480});
    DialogHost host(t);
    auto session = std::make_shared<ScriptedSession>(TarvikUpdateReady{});
    int runningAsked = 0;
    TarvikUpdateDialog::Counter running;
    if (c.running) running = [&runningAsked, n = *c.running] { return ++runningAsked, n; };
    host.open(session, [n = c.unsaved] { return n; }, running);
    t.tap(byKey(key("tarvik.update.install")));
    settle(t);
    EXPECT_EQ(runningAsked, c.runningAsked);
    if (c.notice) {
      EXPECT_TRUE(t.exists(text(c.notice)));
      EXPECT_EQ(session->installs, 0);
    } else {
      EXPECT_FALSE(t.exists(byKey(key("tarvik.update.notice"))));
      EXPECT_EQ(session->installs, 1);
    }
    EXPECT_TRUE(host.shown());
  }
}

TEST(TarvikUpdateDialog, ReopeningDuringADownloadShowsItsProgress) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({720, 480});
  DialogHost host(t);
  auto session = std::make_shared<ScriptedSession>(TarvikUpdateAvailable{"1.5.0", 60, false});
  host.open(session);
  EXPECT_EQ(session->checks, 1);
  EXPECT_TRUE(t.exists(text("새 버전 1.5.0 (빌드 60)")));
  t.tap(byKey(key("tarvik.update.download")));
  settle(t);
  EXPECT_EQ(session->downloads, 1);
  session->show(TarvikUpdateDownloading{524'288, 5'242'880});
  settle(t);
  EXPECT_TRUE(t.exists(text("10% · 512 KB / 5.0 MB")));

  t.tap(byKey(key("tarvik.update.close")));
  settle(t);
  ASSERT_FALSE(host.shown());
  // The download goes on without the dialog.
  session->show(TarvikUpdateDownloading{1'572'864, 5'242'880});

  host.open(session);
  EXPECT_EQ(session->checks, 2);
  EXPECT_TRUE(t.exists(text("새 버전을 내려받는 중…")));
  EXPECT_TRUE(t.exists(text("30% · 1.5 MB / 5.0 MB")));
  EXPECT_EQ(t.widget<kit::Progress>(byKey(key("tarvik.update.progress"))).props.value, 0.3);
  EXPECT_EQ(t.findAll(byKey(key("tarvik.update.close"))).size(), 1u);
  EXPECT_FALSE(t.exists(byKey(key("tarvik.update.download"))));
}

TEST(TarvikUpdateDialog, ButtonsRunTheSessionOrOpenTheDownloadPage) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({720, 480});
  DialogHost host(t);
  auto session = std::make_shared<ScriptedSession>(TarvikUpdateFreshInstall{"2.0.0"});
  host.open(session);
  t.tap(byKey(key("tarvik.update.fresh_install")));
  settle(t);
  EXPECT_EQ(session->freshInstalls, 1);

  session->show(TarvikUpdateFailed{"disk full", false, false});
  settle(t);
  t.tap(byKey(key("tarvik.update.download_page")));
  settle(t);
  EXPECT_EQ(host.opened, std::vector<std::string>{std::string(kTarvikDownloadPage)});

  // A retry clears the notice of a refused install and checks again.
  session->show(TarvikUpdateReady{true});
  settle(t);
  EXPECT_TRUE(t.exists(text("닫기")));
  session->show(TarvikUpdateFailed{"network", false, true});
  settle(t);
  const int checks = session->checks;
  t.tap(byKey(key("tarvik.update.retry")));
  settle(t);
  EXPECT_EQ(session->checks, checks + 1);

  t.tap(byKey(key("tarvik.update.close_icon")));
  settle(t);
  EXPECT_FALSE(host.shown());
}

TEST(TarvikUpdateDialog, AnUnconfiguredBuildShowsItsStaticSession) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({720, 480});
  DialogHost host(t);
  TarvikUpdateConfig config;
  config.feedUrl = "https://downloads.tarvik.dev/desktop/updates/app-archive.json";
  config.releasePublicKeys = {{"release-000000000000000000000000", "AAAA"}};
  config.linuxPackageId = " ";
  TarvikUpdateService service(config, DesktopPlatform::linuxDesktop, {.executor = t.loop().executor(), .platform = nullptr, .preferences = nullptr, .clientEnvironment = {}, .externalUrlLauncher = {}, .now = {}},
                              []() -> awaitable<std::optional<DesktopVersionInfo>> { co_return std::nullopt; });
  bool closed = false;
  boost::asio::co_spawn(t.loop().context(),
                        showTarvikUpdateDialog(t.element(byKey(host.anchor)), service, [] { return 0; }),
                        [&closed](std::exception_ptr) { closed = true; });
  settle(t);
  EXPECT_TRUE(t.exists(text("비어 있는 설정: 패키지 ID")));
  EXPECT_TRUE(t.exists(text("현재 버전을 읽을 수 없습니다")));
  EXPECT_TRUE(t.exists(byKey(key("tarvik.update.download_page"))));
  t.tapAt({4, 4});
  settle(t);
  EXPECT_TRUE(closed);
}

struct GoldenCase {
  const char* name;
  TarvikUpdateStatus status;
  int unsaved = 0;
  int running = 0;
};

TEST(TarvikUpdateDialogGolden, EveryStatusAndNotice) {
  engine::ReducedMotion::Scope motion(true);
  const std::vector<GoldenCase> cases{
      {"idle", TarvikUpdateIdle{}},
      {"checking", TarvikUpdateChecking{}},
      {"available", TarvikUpdateAvailable{"1.5.0", 60, false}},
      {"mandatory", TarvikUpdateAvailable{"1.5.0", std::nullopt, true}},
      {"up_to_date", TarvikUpdateUpToDate{}},
      {"blocked", TarvikUpdateBlocked{"2.0.0"}},
      {"fresh_install", TarvikUpdateFreshInstall{"2.0.0"}},
      {"downloading", TarvikUpdateDownloading{1'572'864, 5'242'880}},
      {"downloading_no_total", TarvikUpdateDownloading{512, 0}},
      {"ready", TarvikUpdateReady{false}},
      {"installing", TarvikUpdateInstalling{}},
      {"failed", TarvikUpdateFailed{"이 프로그램 옆에 설치 도우미가 없어 앱 안에서 설치할 수 없습니다. 다운로드 페이지에서 새 "
                                    "버전을 받아 설치하세요.",
                                    false, true}},
      {"failed_interrupted", TarvikUpdateFailed{"지난번 설치는 끝나지 않았고 지금 쓰는 버전은 바뀌지 않았습니다. 다시 "
                                                "시도하면 새 버전을 다시 받을 수 있습니다.",
                                                true, false}},
      {"not_configured", TarvikUpdateNotConfigured{{"패키지 ID"}}},
      {"notice_unsaved", TarvikUpdateReady{true}, 3, 0},
      {"notice_sessions", TarvikUpdateReady{true}, 0, 2},
  };
  for (const GoldenCase& c : cases) {
    for (const Look& look : kLooks) {
      const std::string name = std::string("update_dialog_") + c.name + "_" + look.name;
      SCOPED_TRACE(name);
      engine::WidgetTester t({640, 420});
      DialogHost host(t, look.dark);
      auto session = std::make_shared<ScriptedSession>(c.status);
      host.open(session, [n = c.unsaved] { return n; }, [n = c.running] { return n; });
      if (c.unsaved > 0 || c.running > 0) {
        t.tap(byKey(key("tarvik.update.install")));
        settle(t);
        ASSERT_TRUE(t.exists(byKey(key("tarvik.update.notice"))));
      }
      const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + ".png");
      EXPECT_TRUE(result.matches) << result.message;
    }
  }
}

}  // namespace tarvik::update_dialog_test
