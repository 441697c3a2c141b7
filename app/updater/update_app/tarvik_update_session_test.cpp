// The update session and service over a signed feed that devcloud's publisher wrote to a
// folder, read through "file" addresses, with the native side of the channel on a
// messenger pair.

#include "app/updater/update_app/tarvik_update_session.hpp"

#include "app/updater/ferrow/ferrow_controller.hpp"
#include "app/updater/ferrow/method_channel_ferrow.hpp"
#include "app/updater/update_app/preferences_update_recovery_store.hpp"
#include "app/updater/update_app/tarvik_update_service.hpp"
#include "devcloud/devcloud_update_feed.hpp"
#include "engine/embedding/binary_messenger.hpp"
#include "ferrow_plugin/ferrow_plugin.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/net/http_client.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

/// The native side's version answers, counted; everything else passes through.
class CountingPlatform final : public FerrowPlatform {
 public:
  explicit CountingPlatform(MethodChannelFerrow& inner) : inner_(inner) {}
  int versionReads = 0;
  awaitable<std::optional<VersionInfoReply>> getCurrentVersionInfo() override {
    ++versionReads;
    co_return co_await inner_.getCurrentVersionInfo();
  }
  awaitable<std::optional<std::string>> getCurrentVersion() override { return inner_.getCurrentVersion(); }
  awaitable<void> installVerifiedUpdate(VerifiedNativeInstallRequest request) override {
    return inner_.installVerifiedUpdate(std::move(request));
  }
  std::unique_ptr<NativeInstallRecovery> nativeInstallRecovery() override { return inner_.nativeInstallRecovery(); }

 private:
  MethodChannelFerrow& inner_;
};

class AcceptingHelperClient final : public ferrow::HelperClient {
 public:
  int installs = 0;
  awaitable<void> installUpdate(ferrow::InstallRequest) override {
    ++installs;
    co_return;
  }
  awaitable<ferrow::TransactionStatus> resolvePendingInstallTransactionAfterExit(std::string) override {
    throw ferrow::HelperClientError("helper-unavailable", "no helper");
    co_return ferrow::TransactionStatus{};
  }
};

class UpdateSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto name = (fs::temp_directory_path() / "tarvik-update-session-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    folder = name;
    fs::create_directories(folder / "release");
    std::ofstream(folder / "release" / "readme.txt") << "Tarvik";
    devcloud::DevCloudUpdateFeed feed(folder / "updates", folder / "release-signing.key",
                                      [] { return std::chrono::system_clock::now(); },
                                      [this] { return "file://" + folder.string() + "/"; });
    devcloud::ReleaseToPublish release;
    release.folder = folder / "release";
    release.version = "1.1.0";
    release.buildNumber = 11;
    published = feed.publish(release);
    preferences = platform::PreferencesStore::openBlocking(loop.executor(), folder / "preferences.json");
    store = std::make_unique<PreferencesUpdateRecoveryStore>(*preferences);
  }
  void TearDown() override {
    session.reset();
    controller.reset();
    fs::remove_all(folder);
  }

  UpdateClientEnvironment environment() {
    UpdateClientEnvironment env;
    env.http = &http;
    env.clock = &clock;
    env.stagingParent = folder / "cache";
    env.registry = &registry;
    return env;
  }

  FerrowUpdateSession& open(UpdateRelaunchCallback relaunch = {}) {
    FerrowControllerServices services;
    services.platform = &platform;
    services.recoveryStore = store.get();
    services.clientEnvironment = environment();
    services.releasePublicKeys = {{published.keyId, published.publicKey}};
    controller = std::make_shared<FerrowController>(published.feedUrl, "tarvik", std::move(services));
    if (!relaunch) {
      relaunch = [](std::function<awaitable<void>()> action) { return action(); };
    }
    session = std::make_unique<FerrowUpdateSession>(loop.executor(), controller, std::move(relaunch));
    return *session;
  }

  void runBoth(awaitable<void> first, awaitable<void> second) {
    int done = 0;
    loop.spawn([](awaitable<void> task, int& count) -> awaitable<void> {
      co_await std::move(task);
      ++count;
    }(std::move(first), done));
    loop.spawn([](awaitable<void> task, int& count) -> awaitable<void> {
      co_await std::move(task);
      ++count;
    }(std::move(second), done));
    auto& context = loop.context();
    while (done < 2) {
      // Work off the loop leaves it idle for a moment; keep it going.
      if (context.stopped()) context.restart();
      context.run_for(std::chrono::milliseconds(10));
    }
  }

  platform::EventLoop loop;
  platform::SystemClock clock{loop.context()};
  platform::HttpClient http{loop.executor(), clock};
  fs::path folder;
  devcloud::PublishedRelease published;
  std::unique_ptr<platform::PreferencesStore> preferences;
  std::unique_ptr<PreferencesUpdateRecoveryStore> store;
  VerifiedStageRegistry registry;
  engine::MessengerPair messengers{loop};
  std::shared_ptr<AcceptingHelperClient> helperClient = std::make_shared<AcceptingHelperClient>();
  AcceptingHelperClient& helper = *helperClient;
  ferrow::FerrowPlugin native{loop.executor(), messengers.platformSide(), {"1.0.0", "10"}, helperClient, [] {}};
  MethodChannelFerrow ferrow{messengers.appSide()};
  CountingPlatform platform{ferrow};
  std::shared_ptr<FerrowController> controller;
  std::unique_ptr<FerrowUpdateSession> session;
};

TEST_F(UpdateSessionTest, OperationsRunOnceAtATimeAndAFinishedDownloadIsKept) {
  auto& updates = open();
  std::vector<TarvikUpdateStatus> statuses;
  auto subscription = updates.addListener([&] { statuses.push_back(updates.status()); });

  runBoth(updates.check(), updates.check());
  EXPECT_EQ(platform.versionReads, 1) << "two checks ran";
  EXPECT_EQ(updates.status(), TarvikUpdateStatus(TarvikUpdateAvailable{"1.1.0", 11, false}));
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.front(), TarvikUpdateStatus(TarvikUpdateChecking{}));

  statuses.clear();
  runBoth(updates.download(), updates.download());
  EXPECT_EQ(updates.status(), TarvikUpdateStatus(TarvikUpdateReady{false}));
  ASSERT_GE(statuses.size(), 2u);
  const auto* first = std::get_if<TarvikUpdateDownloading>(&statuses.front());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->total, published.artifactLength);

  // A check while the download is ready leaves it ready.
  loop.runUntilComplete(updates.check());
  EXPECT_EQ(updates.status(), TarvikUpdateStatus(TarvikUpdateReady{false}));
  EXPECT_EQ(platform.versionReads, 1);

  // The install runs inside the relaunch callback.
  std::vector<std::string> order;
  session.reset();
  auto& withHook = open([&](std::function<awaitable<void>()> action) -> awaitable<void> {
    order.push_back("hook");
    co_await action();
    order.push_back("after");
  });
  loop.runUntilComplete(withHook.check());
  loop.runUntilComplete(withHook.download());
  loop.runUntilComplete(withHook.install());
  EXPECT_EQ(withHook.status(), TarvikUpdateStatus(TarvikUpdateInstalling{}));
  EXPECT_EQ(order, (std::vector<std::string>{"hook", "after"}));
  EXPECT_EQ(helper.installs, 1);
}

TEST_F(UpdateSessionTest, AFailedRecoveryStaysOnScreenForOneCheck) {
  // A marker of an earlier format whose version never came up.
  auto marker = UpdateInstallRecoveryMarker::pendingV3("0.9.0", Microseconds{}, std::nullopt, "tarvik",
                                                       std::string(64, 'a'), "/nowhere", createInstallTransactionId(),
                                                       std::nullopt, "2.0.0");
  marker.transactionId.reset();
  loop.runUntilComplete(store->writePendingInstall(marker));
  auto& updates = open();
  runBoth(updates.recoverPendingInstall(), updates.recoverPendingInstall());
  EXPECT_EQ(platform.versionReads, 1) << "the recovery ran twice";
  EXPECT_EQ(updates.status(),
            TarvikUpdateStatus(TarvikUpdateFailed{
                "다시 시작한 뒤에도 새 버전이 설치되어 있지 않습니다. 다시 시도하거나 다운로드 페이지에서 새 버전을 받으세요.",
                true, true}));

  loop.runUntilComplete(updates.check());
  EXPECT_TRUE(std::get<TarvikUpdateFailed>(updates.status()).interrupted);
  EXPECT_EQ(platform.versionReads, 1);
  loop.runUntilComplete(updates.check());
  EXPECT_EQ(updates.status(), TarvikUpdateStatus(TarvikUpdateAvailable{"1.1.0", 11, false}));

  // Without a fresh-install address the browser is not asked.
  loop.runUntilComplete(updates.openFreshInstall());
  EXPECT_EQ(updates.status(),
            TarvikUpdateStatus(TarvikUpdateFailed{
                "설치 파일을 받을 주소가 없습니다. 다운로드 페이지에서 직접 받으세요.", false, true}));
}

TEST(TarvikUpdateDownloading, FractionIsClampedAndAbsentWithoutATotal) {
  EXPECT_EQ((TarvikUpdateDownloading{5, 0}).fraction(), std::nullopt);
  EXPECT_EQ((TarvikUpdateDownloading{5, -1}).fraction(), std::nullopt);
  EXPECT_EQ((TarvikUpdateDownloading{150, 100}).fraction(), 1.0);
  EXPECT_EQ((TarvikUpdateDownloading{25, 100}).fraction(), 0.25);
}

TEST_F(UpdateSessionTest, TheServiceOpensOneSessionOrAStaticOneWhenSettingsAreMissing) {
  TarvikUpdateConfig config;
  config.feedUrl = "https://127.0.0.1:9/updates/app-archive.json";
  config.releasePublicKeys = {{published.keyId, published.publicKey}};
  TarvikUpdateServiceDependencies dependencies{loop.executor(), &platform, preferences.get(), environment(), {}, {}};
  TarvikUpdateService service(config, DesktopPlatform::linuxDesktop, dependencies);
  std::shared_ptr<TarvikUpdateSession> first, second;
  runBoth([](TarvikUpdateService& s, std::shared_ptr<TarvikUpdateSession>& out) -> awaitable<void> {
    out = co_await s.openSession();
  }(service, first), [](TarvikUpdateService& s, std::shared_ptr<TarvikUpdateSession>& out) -> awaitable<void> {
    out = co_await s.openSession();
  }(service, second));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_NE(dynamic_cast<FerrowUpdateSession*>(first.get()), nullptr);
  loop.runUntilComplete(service.recoverOnLaunch());
  EXPECT_EQ(first->status(), TarvikUpdateStatus(TarvikUpdateIdle{}));
  EXPECT_EQ(loop.runUntilComplete(service.currentVersionLabel()), "1.0.0 (빌드 10)");

  config.linuxPackageId = " ";
  TarvikUpdateService unconfigured(config, DesktopPlatform::linuxDesktop, dependencies);
  const auto fixed = loop.runUntilComplete(unconfigured.openSession());
  EXPECT_EQ(fixed->status(), TarvikUpdateStatus(TarvikUpdateNotConfigured{{"패키지 ID"}}));
  int notified = 0;
  auto subscription = fixed->addListener([&] { ++notified; });
  loop.runUntilComplete(fixed->check());
  loop.runUntilComplete(fixed->download());
  loop.runUntilComplete(fixed->install());
  EXPECT_EQ(fixed->status(), TarvikUpdateStatus(TarvikUpdateNotConfigured{{"패키지 ID"}}));
  EXPECT_EQ(notified, 0);

  // Version labels: build numbers alone and unparsable versions give none.
  struct Case {
    std::optional<DesktopVersionInfo> version;
    bool throws;
    std::optional<std::string> label;
  };
  for (const auto& c : {Case{DesktopVersionInfo::fromParts("1.4.0", "57"), false, "1.4.0 (빌드 57)"},
                        Case{DesktopVersionInfo::fromParts("1.4.0"), false, "1.4.0"},
                        Case{DesktopVersionInfo::fromParts(std::nullopt, "57"), false, std::nullopt},
                        Case{std::nullopt, true, std::nullopt}, Case{std::nullopt, false, std::nullopt}}) {
    TarvikUpdateService labelled(config, DesktopPlatform::linuxDesktop, dependencies,
                                 [c]() -> awaitable<std::optional<DesktopVersionInfo>> {
                                   if (c.throws) DesktopVersionInfo::fromParts("1.4");
                                   co_return c.version;
                                 });
    EXPECT_EQ(loop.runUntilComplete(labelled.currentVersionLabel()), c.label);
  }
}

}  // namespace
}  // namespace tarvik
