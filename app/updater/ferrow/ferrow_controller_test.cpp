// The updater's flow against devcloud's signed feed over HTTPS on loopback: check,
// download into a verified stage, the install hand-off over the "ferrow" channel with a
// scripted native side, and the recovery of the pending install after a relaunch.

#include "app/updater/ferrow/ferrow_controller.hpp"

#include "app/toolchain/process_launcher.hpp"
#include "app/updater/ferrow/core/feed_test_support.hpp"
#include "app/updater/ferrow/io/stage_provenance.hpp"
#include "app/updater/ferrow/io/update_stage.hpp"
#include "app/updater/ferrow/method_channel_ferrow.hpp"
#include "app/updater/update_app/preferences_update_recovery_store.hpp"
#include "devcloud/devcloud_server.hpp"
#include "devcloud/devcloud_update_feed.hpp"
#include "engine/embedding/binary_messenger.hpp"
#include "engine/embedding/method_channel.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/fs/atomic_file.hpp"
#include "platform/net/http_client.hpp"
#include "platform/net/local_certificate_authority.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodCall;
using engine::MethodResult;
using nlohmann::ordered_json;

EncodableValue flowMap(std::initializer_list<std::pair<const char*, EncodableValue>> entries) {
  EncodableMap map;
  for (const auto& [key, value] : entries) map[EncodableValue(key)] = value;
  return EncodableValue(std::move(map));
}

std::string flowErrorText(const std::exception_ptr& error) { return error ? platform::errorText(error) : "<none>"; }

awaitable<void> stageOnly(UpdateClient& client, UpdateCheckResult& result) {
  co_await client.downloadVerifyAndStage(result);
}

std::vector<std::string> stageFolders(const fs::path& parent) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(parent, error)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

/// A native side of the "ferrow" channel whose answers a test scripts.
struct ScriptedNativeSide {
  bool noVersion = false;
  std::string version = "1.0.0";
  std::optional<std::string> buildNumber = "10";
  std::optional<std::string> installError;
  /// Keeps the install's answer back until the test gives it.
  bool holdInstall = false;
  std::optional<MethodResult> heldInstall;
  EncodableValue status;
  std::vector<MethodCall> calls;
};

class FerrowFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    auto name = (fs::temp_directory_path() / "tarvik-ferrow-flow-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    folder = name;
    devcloud::DevCloudOptions options;
    options.apiPort = 0;
    options.webPort = 0;
    options.feedPort = 0;
    options.feedTls = authority.issueLoopbackIdentity();
    options.updateFeedDirectory = (folder / "feed").string();
    options.releaseKeyPath = (folder / "release-signing.key").string();
    server = std::make_unique<devcloud::DevCloudServer>(loop.executor(), options);
    server->start();

    fs::create_directories(folder / "release" / "bin");
    std::ofstream(folder / "release" / "readme.txt") << "Tarvik";
    std::ofstream(folder / "release" / "bin" / "tarvik") << "#!/bin/sh\n";
    fs::permissions(folder / "release" / "bin" / "tarvik", fs::perms::owner_all);

    preferences = platform::PreferencesStore::openBlocking(loop.executor(), folder / "preferences.json");
    store = std::make_unique<PreferencesUpdateRecoveryStore>(*preferences);
    native.setMethodCallHandler([this](const MethodCall& call, MethodResult result) {
      script.calls.push_back(call);
      if (script.noVersion && call.method.starts_with("getCurrentVersion")) return result.success();
      if (call.method == "getCurrentVersionInfo") {
        EncodableValue build = script.buildNumber ? EncodableValue(*script.buildNumber) : EncodableValue();
        return result.success(flowMap({{"version", script.version}, {"buildNumber", build}}));
      }
      if (call.method == "installUpdate") {
        if (script.installError) return result.error(*script.installError, "the install helper refused");
        if (script.holdInstall) {
          script.heldInstall.emplace(std::move(result));
          return;
        }
        return result.success();
      }
      if (call.method == "resolvePendingInstallTransactionAfterExit") return result.success(script.status);
      result.notImplemented();
    });
  }

  void TearDown() override {
    controller.reset();
    server->close();
    loop.runUntilComplete(server->drained());
    fs::remove_all(folder);
  }

  devcloud::PublishedRelease publish(std::string version, std::int64_t build, bool mandatory = false) {
    devcloud::ReleaseToPublish release;
    release.folder = folder / "release";
    release.version = std::move(version);
    release.buildNumber = build;
    release.mandatory = mandatory;
    return server->updateFeed().publish(release);
  }

  UpdateClientEnvironment environment() {
    UpdateClientEnvironment env;
    env.http = &http;
    env.clock = &clock;
    env.stagingParent = stagingParent();
    env.registry = &registry;
    env.retryDelay = [](platform::Duration) -> awaitable<void> { co_return; };
    return env;
  }

  FerrowController& makeController(const devcloud::PublishedRelease& published) {
    FerrowControllerServices services;
    services.platform = &ferrow;
    services.recoveryStore = store.get();
    services.clientEnvironment = environment();
    services.releasePublicKeys = {{published.keyId, published.publicKey}};
    controller = std::make_unique<FerrowController>(published.feedUrl, "tarvik", std::move(services));
    subscription = controller->addListener([this] { states.push_back(controller->state()); });
    return *controller;
  }

  template <class T>
  T run(awaitable<T> task) {
    return loop.runUntilComplete(std::move(task));
  }
  std::exception_ptr failureOf(awaitable<void> task) {
    try {
      run(std::move(task));
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }

  fs::path stagingParent() const { return folder / "cache" / "updates"; }
  fs::path artifactOnDisk(const devcloud::PublishedRelease& published) const {
    const std::string marker = "/updates/";
    return folder / "feed" / published.artifactUrl.substr(published.artifactUrl.find(marker) + marker.size());
  }

  platform::EventLoop loop;
  platform::SystemClock clock{loop.context()};
  platform::LocalCertificateAuthority authority{"Tarvik Test Authority"};
  platform::HttpClient http{
      loop.executor(), clock, {.useSystemTrust = false, .extraCertificateAuthorities = authority.certificatePem()}};
  fs::path folder;
  std::unique_ptr<devcloud::DevCloudServer> server;
  std::unique_ptr<platform::PreferencesStore> preferences;
  std::unique_ptr<PreferencesUpdateRecoveryStore> store;
  VerifiedStageRegistry registry;
  engine::MessengerPair messengers{loop};
  engine::MethodChannel native{messengers.platformSide(), "ferrow"};
  MethodChannelFerrow ferrow{messengers.appSide()};
  ScriptedNativeSide script;
  std::unique_ptr<FerrowController> controller;
  platform::Subscription subscription;
  std::vector<UpdateState> states;
};

TEST_F(FerrowFlow, ChecksDownloadsAndHandsTheVerifiedStageToTheNativeSide) {
  publish("1.0.0", 10);
  const auto published = publish("1.1.0", 11);
  auto& flow = makeController(published);

  const auto checked = run(flow.checkForUpdates());
  ASSERT_TRUE(std::holds_alternative<ManualUpdateCheckAvailable>(checked)) << checked.index();
  EXPECT_EQ(std::get<ManualUpdateCheckAvailable>(checked).descriptor.version, "1.1.0");
  EXPECT_FALSE(std::get<ManualUpdateCheckAvailable>(checked).mandatory);
  ASSERT_GE(states.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<UpdateChecking>(states.front()));
  EXPECT_EQ(flow.appVersionLabel(), "1.0.0+10");
  EXPECT_EQ(stageFolders(stagingParent()), std::vector<std::string>{}) << "the check's folder is gone";

  states.clear();
  run(flow.downloadUpdate());
  ASSERT_TRUE(std::holds_alternative<UpdateReadyToInstall>(flow.state()));
  ASSERT_GE(states.size(), 3u);
  std::int64_t last = -1;
  for (std::size_t i = 0; i + 1 < states.size(); ++i) {
    const auto* downloading = std::get_if<UpdateDownloading>(&states[i]);
    ASSERT_NE(downloading, nullptr) << i;
    EXPECT_EQ(downloading->totalBytes, published.artifactLength);
    EXPECT_GE(downloading->receivedBytes, last);
    last = downloading->receivedBytes;
  }
  EXPECT_EQ(last, published.artifactLength);

  const fs::path stage = flow.stageResult()->stagingPath;
  const std::vector<std::string> staged{".ferrow_artifact.zip", ".ferrow_install_identity.json",
                                        ".ferrow_release_manifest.json", ".ferrow_stage_provenance.json", "bin",
                                        "readme.txt"};
  EXPECT_EQ(stageFolders(stage), staged);
  // The install helper replaces the installed folder only with a stage of the same identity.
  EXPECT_EQ(platform::readFileBytes(stage / ".ferrow_install_identity.json"),
            "{\"packageId\":\"" + flow.stageResult()->descriptor.packageId + "\",\"schemaVersion\":1}");
  EXPECT_EQ(stageFolders(stagingParent()), std::vector<std::string>{stage.filename().string()});
  EXPECT_EQ(platform::readFileBytes(stage / ".ferrow_release_manifest.json"),
            releaseManifestBytes(flow.stageResult()->descriptor));
  EXPECT_EQ(fs::status(stage / "bin" / "tarvik").permissions() & fs::perms::all, static_cast<fs::perms>(0755));

  states.clear();
  run(flow.restartApp());
  ASSERT_EQ(states.size(), 2u);
  EXPECT_FALSE(std::get<UpdateInstalling>(states[0]).cleanupReport.has_value());
  EXPECT_TRUE(std::get<UpdateInstalling>(states[1]).cleanupReport.has_value());
  EXPECT_FALSE(flow.holdsInstallLock());
  EXPECT_FALSE(FerrowController::installLockHeld(*store));

  const auto& install = script.calls.back();
  ASSERT_EQ(install.method, "installUpdate");
  const auto& arguments = std::get<EncodableMap>(install.arguments);
  std::vector<std::string> keys;
  for (const auto& [key, value] : arguments) keys.push_back(std::get<std::string>(key));
  EXPECT_EQ(keys, (std::vector<std::string>{"channel", "expectedArtifactSha256", "expectedPackageId", "platform",
                                            "stageProvenanceSha256", "stagingPath", "transactionId",
                                            "updateBuildNumber", "updateVersion"}));
  const auto text = [&](const char* key) { return std::get<std::string>(arguments.at(EncodableValue(key))); };
  EXPECT_EQ(text("platform"), "linux");
  EXPECT_EQ(text("channel"), "stable");
  EXPECT_EQ(text("updateBuildNumber"), "11");
  EXPECT_EQ(text("updateVersion"), "1.1.0");
  EXPECT_EQ(text("expectedArtifactSha256"), published.artifactSha256);
  EXPECT_EQ(text("stagingPath"), stage.string());

  // The marker the relaunched program reads names the same transaction and stage.
  const auto marker = run(store->readPendingInstall());
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->transactionId, text("transactionId"));
  EXPECT_EQ(marker->stageProvenanceSha256, text("stageProvenanceSha256"));
  EXPECT_EQ(marker->stagingPath, stage.string());
  EXPECT_EQ(marker->appVersion, "1.0.0+10");
  EXPECT_EQ(marker->platform, "linux");
  EXPECT_EQ(marker->updateBuildNumber, 11);
  EXPECT_NE(marker->diagnosticsText.value_or("").find("Install handoff pending."), std::string::npos);
  const auto& id = *marker->transactionId;
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);

  // A marker left by this attempt refuses another install in the same run.
  states.clear();
  EXPECT_EQ(flowErrorText(failureOf(flow.restartApp())),
            "Bad state: A pending install must be recovered before another install.");
  EXPECT_TRUE(states.empty());
}

TEST_F(FerrowFlow, ChecksEndInTheStatesOfTheirOutcome) {
  auto published = publish("1.0.0", 10);
  auto& flow = makeController(published);
  // The newest eligible item is the running version.
  EXPECT_TRUE(std::holds_alternative<ManualUpdateCheckUpToDate>(run(flow.checkForUpdates())));
  EXPECT_TRUE(std::holds_alternative<UpdateIdle>(flow.state()));
  EXPECT_EQ(flow.diagnostics().entries().back().message, "No update is available.");

  publish("1.2.0", 12, true);
  const auto mandatory = run(flow.checkForUpdates());
  ASSERT_TRUE(std::holds_alternative<ManualUpdateCheckAvailable>(mandatory));
  EXPECT_TRUE(std::get<ManualUpdateCheckAvailable>(mandatory).mandatory);

  // No version from the native side.
  script.noVersion = true;
  const auto failed = run(flow.checkForUpdates());
  ASSERT_TRUE(std::holds_alternative<ManualUpdateCheckFailed>(failed));
  EXPECT_EQ(flowErrorText(std::get<ManualUpdateCheckFailed>(failed).error), "Bad state: Current app version is unavailable.");
  ASSERT_TRUE(std::holds_alternative<UpdateFailed>(flow.state()));
  std::vector<std::string> messages;
  for (const auto& entry : flow.diagnostics().entries()) messages.push_back(entry.message);
  EXPECT_EQ(messages, (std::vector<std::string>{"Checking for updates from " + published.feedUrl, "Update check failed."}));

  // A changed byte in the index fails its signature.
  script.noVersion = false;
  const auto index = folder / "feed" / "app-archive.json";
  auto bytes = platform::readFileBytes(index);
  bytes[bytes.find("\"1.2.0\"") + 1] = '9';
  platform::atomicReplace(index, bytes);
  const auto tampered = run(flow.checkForUpdates());
  ASSERT_TRUE(std::holds_alternative<ManualUpdateCheckFailed>(tampered));
  EXPECT_EQ(flowErrorText(std::get<ManualUpdateCheckFailed>(tampered).error),
            "app-archive.json signature verification failed.");
  EXPECT_EQ(stageFolders(stagingParent()), std::vector<std::string>{});

  FerrowControllerServices services;
  services.platform = &ferrow;
  services.recoveryStore = store.get();
  services.clientEnvironment = environment();
  services.releasePublicKeys = {{published.keyId, published.publicKey}};
  FerrowController unconfigured(std::nullopt, "tarvik", services);
  const auto noFeed = run(unconfigured.checkForUpdates());
  ASSERT_TRUE(std::holds_alternative<ManualUpdateCheckFailed>(noFeed));
  EXPECT_EQ(flowErrorText(std::get<ManualUpdateCheckFailed>(noFeed).error), "Bad state: App archive URL is not set.");
  EXPECT_TRUE(std::holds_alternative<UpdateFailed>(unconfigured.state()));
  EXPECT_THROW(FerrowController(std::nullopt, "  ", services), platform::ArgumentError);
}

// The feed as devcloud published it, re-signed after a change with a key of the test's.
TEST_F(FerrowFlow, SupportPolicyFreshInstallsAndDescriptorsForOthersDecideTheState) {
  const auto published = publish("1.1.0", 11);
  const auto indexPath = folder / "feed" / "app-archive.json";
  const auto descriptorPath = folder / "feed" / "releases" / "linux" / "stable" / "1.1.0_11" / "release.json";
  const auto servedIndex = ordered_json::parse(platform::readFileBytes(indexPath));
  const auto servedDescriptor = ordered_json::parse(platform::readFileBytes(descriptorPath));
  const feed_test::TestSigningKey key;
  const auto at = [](const char* text) { return parseIsoDateTime(text).instant; };

  struct Case {
    const char* name;
    std::optional<std::pair<std::string, std::string>> policy;  // minimum, enforcedAfter
    bool freshInstall;
    std::function<void(ordered_json&)> changeDescriptor;
    std::string outcome;
    bool flag;  // mandatory, or fresh install required
  };
  const auto keep = [](ordered_json&) {};
  const std::vector<Case> cases{
      {"policy not yet enforced", std::pair{"2.0.0", "2027-01-01T00:00:00Z"}, false, keep, "available", false},
      {"policy enforced", std::pair{"2.0.0", "2026-01-01T00:00:00Z"}, false, keep, "blocked", true},
      {"policy for older versions", std::pair{"1.0.0", "2026-01-01T00:00:00Z"}, false, keep, "available", false},
      {"fresh install, policy enforced", std::pair{"2.0.0", "2026-01-01T00:00:00Z"}, true, keep, "fresh", true},
      {"fresh install, no policy", std::nullopt, true, keep, "fresh", false},
      {"descriptor of another channel", std::nullopt, false, [](ordered_json& d) { d["channel"] = "beta"; }, "idle",
       false},
      {"needs updater 4.0.0", std::nullopt, false, [](ordered_json& d) { d["minimumUpdaterVersion"] = "4.0.0"; }, "idle",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto index = servedIndex;
    index.erase("signature");
    if (c.policy) index["supportPolicy"] = {{"minimumSupportedVersion", c.policy->first}, {"enforcedAfter", c.policy->second}};
    if (c.freshInstall) index["items"][0]["freshInstall"] = {{"downloadUrl", "https://downloads.example/tarvik.zip"}};
    auto descriptor = servedDescriptor;
    descriptor.erase("signature");
    c.changeDescriptor(descriptor);
    platform::atomicReplace(indexPath, key.signedDocument<ReleaseIndex>(index).dump());
    platform::atomicReplace(descriptorPath, key.signedDocument<ReleaseDescriptor>(descriptor).dump());

    FerrowControllerServices services;
    services.platform = &ferrow;
    services.recoveryStore = store.get();
    services.clientEnvironment = environment();
    services.releasePublicKeys = key.keys();
    services.now = [&] { return at("2026-06-01T00:00:00Z"); };
    FerrowController flow(published.feedUrl, "tarvik", services);
    const auto answer = run(flow.checkForUpdates());
    if (c.outcome == "available") {
      ASSERT_TRUE(std::holds_alternative<UpdateAvailable>(flow.state()));
      EXPECT_EQ(std::get<UpdateAvailable>(flow.state()).mandatory, c.flag);
      EXPECT_TRUE(std::holds_alternative<ManualUpdateCheckAvailable>(answer));
    } else if (c.outcome == "blocked") {
      ASSERT_TRUE(std::holds_alternative<UpdateBlockedBySupportPolicy>(flow.state()));
      EXPECT_TRUE(std::holds_alternative<ManualUpdateCheckBlockedBySupportPolicy>(answer));
      // Offered for download all the same, as a mandatory update.
      run(flow.downloadUpdate());
      ASSERT_TRUE(std::holds_alternative<UpdateReadyToInstall>(flow.state()));
      EXPECT_TRUE(std::get<UpdateReadyToInstall>(flow.state()).mandatory);
    } else if (c.outcome == "fresh") {
      ASSERT_TRUE(std::holds_alternative<UpdateFreshInstallRequired>(flow.state()));
      EXPECT_EQ(std::get<UpdateFreshInstallRequired>(flow.state()).required, c.flag);
      EXPECT_TRUE(std::holds_alternative<ManualUpdateCheckFreshInstallRequired>(answer));
      EXPECT_EQ(flowErrorText(failureOf(flow.downloadUpdate())),
                "Bad state: This update must be installed from a fresh download.");
      EXPECT_TRUE(std::holds_alternative<UpdateFreshInstallRequired>(flow.state()));
    } else {
      EXPECT_TRUE(std::holds_alternative<UpdateIdle>(flow.state()));
      EXPECT_TRUE(std::holds_alternative<ManualUpdateCheckUpToDate>(answer));
      EXPECT_EQ(flowErrorText(failureOf(flow.downloadUpdate())), "Bad state: No zip-first update is available.");
    }
  }
}

TEST(DefaultExternalUrlLauncher, OpensOnlyWebAddressesWithTheOpener) {
  class RecordingLauncher final : public ProcessLauncher {
   public:
    std::vector<ProcessLaunchRequest> runs;
    int exitCode = 0;
    awaitable<ProcessRunResult> run(ProcessLaunchRequest request) override {
      runs.push_back(std::move(request));
      co_return ProcessRunResult{exitCode, "out", "no browser"};
    }
    awaitable<std::unique_ptr<LaunchedProcess>> start(ProcessLaunchRequest) override {
      throw platform::StateError("UNUSED");
      co_return nullptr;
    }
    awaitable<std::unique_ptr<PtyHandle>> startPty(PtyLaunchRequest) override {
      throw platform::StateError("UNUSED");
      co_return nullptr;
    }
  };
  platform::EventLoop loop;
  RecordingLauncher launcher;
  try {
    loop.runUntilComplete(defaultExternalUrlLauncher(launcher, "file:///etc/passwd"));
    ADD_FAILURE() << "a file address was opened";
  } catch (const platform::ArgumentError& error) {
    EXPECT_EQ(error.name(), "url");
    EXPECT_EQ(error.message(), "Only http(s) URLs can be opened.");
  }
  EXPECT_TRUE(launcher.runs.empty());

  loop.runUntilComplete(defaultExternalUrlLauncher(launcher, "HTTPS://downloads.example/tarvik.zip"));
  ASSERT_EQ(launcher.runs.size(), 1u);
  EXPECT_EQ(launcher.runs[0].executable, "xdg-open");
  EXPECT_EQ(launcher.runs[0].arguments, std::vector<std::string>{"HTTPS://downloads.example/tarvik.zip"});
  launcher.exitCode = 3;
  try {
    loop.runUntilComplete(defaultExternalUrlLauncher(launcher, "http://127.0.0.1/x"));
    ADD_FAILURE() << "a failing opener passed";
  } catch (const ExternalUrlLaunchError& error) {
    EXPECT_EQ(error.program(), "xdg-open");
    EXPECT_NE(std::string(error.what()).find("out\nno browser"), std::string::npos) << error.what();
  }
}

TEST_F(FerrowFlow, AnArtifactOtherThanTheSignedOneLeavesNoStage) {
  const auto published = publish("1.1.0", 11);
  const auto original = platform::readFileBytes(artifactOnDisk(published));
  auto& flow = makeController(published);
  struct Case {
    const char* name;
    std::function<std::string(std::string)> change;
    std::string error;
  };
  const std::string length = std::to_string(published.artifactLength);
  const std::vector<Case> cases{
      {"one byte more", [](std::string b) { return b + "x"; },
       "Update download from " + published.artifactUrl + " exceeds the " + length + "-byte limit (" +
           std::to_string(published.artifactLength + 1) + " bytes)."},
      {"one byte less", [](std::string b) { return b.substr(0, b.size() - 1); },
       "Artifact length mismatch: expected " + length + ", got " + std::to_string(published.artifactLength - 1)},
      {"one byte different", [](std::string b) { b[b.size() / 2] ^= 0x01; return b; },
       "Artifact SHA-256 mismatch: expected " + published.artifactSha256 + ", got "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::atomicReplace(artifactOnDisk(published), c.change(original));
    ASSERT_TRUE(std::holds_alternative<ManualUpdateCheckAvailable>(run(flow.checkForUpdates())));
    const auto error = flowErrorText(failureOf(flow.downloadUpdate()));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(std::holds_alternative<UpdateFailed>(flow.state()));
    EXPECT_EQ(stageFolders(stagingParent()), std::vector<std::string>{});
    // The result is used up by the failed attempt.
    EXPECT_EQ(flowErrorText(failureOf(flow.downloadUpdate())), "Bad state: Update check result has already been used.");
  }
}

TEST_F(FerrowFlow, CheckResultsAreClaimedOnceByTheClientThatMadeThem) {
  const auto published = publish("1.1.0", 11);
  const ReleasePublicKeys keys{{published.keyId, published.publicKey}};
  const auto running = DesktopVersionInfo::fromParts("1.0.0", "10");
  UpdateClient client(published.feedUrl, running, "tarvik", keys, environment());
  UpdateClient other(published.feedUrl, running, "tarvik", keys, environment());
  auto first = run(client.checkForUpdate());
  ASSERT_TRUE(first);
  auto second = run(client.checkForUpdate());
  ASSERT_TRUE(second);
  auto foreign = run(other.checkForUpdate());
  ASSERT_TRUE(foreign);

  const auto stageFailure = [&](UpdateCheckResult& result) { return flowErrorText(failureOf(stageOnly(client, result))); };
  EXPECT_EQ(stageFailure(*first), "Bad state: Update check result is stale.");
  EXPECT_EQ(stageFailure(*foreign), "Bad state: Update check result was created by a different UpdateClient.");
  EXPECT_EQ(stageFailure(*second), "<none>");
  EXPECT_EQ(stageFailure(*second), "Bad state: Update check result has already been used.");

  // A signed descriptor that needs a newer updater is refused before any stage exists.
  const feed_test::TestSigningKey key;
  auto document = ordered_json::parse(platform::readFileBytes(folder / "feed" / "releases" / "linux" / "stable" /
                                                              "1.1.0_11" / "release.json"));
  document["minimumUpdaterVersion"] = "3.2.4";
  document.erase("signature");
  const auto descriptor = ReleaseDescriptor::fromJson(key.signedDocument<ReleaseDescriptor>(document));
  fs::remove_all(stagingParent());
  UpdateClient signer(published.feedUrl, running, "tarvik", key.keys(), environment());
  UpdateCheckResult newer{signer.owner(), signer.checkGeneration(), false, first->index, first->item, descriptor};
  EXPECT_EQ(flowErrorText(failureOf(stageOnly(signer, newer))),
            "Unsupported operation: release.json requires ferrow 3.2.4 or newer.");
  EXPECT_EQ(stageFolders(stagingParent()), std::vector<std::string>{});
}

TEST_F(FerrowFlow, InstallRefusalsLeaveTheFirstAttemptAndTheStoredMarkerAlone) {
  const auto published = publish("1.1.0", 11);
  auto& flow = makeController(published);
  ASSERT_TRUE(std::holds_alternative<ManualUpdateCheckAvailable>(run(flow.checkForUpdates())));
  run(flow.downloadUpdate());

  // A second hand-off while one runs fails at once; the first goes on. The first waits
  // for its answer until the checks are done, so that it holds the lock throughout.
  script.holdInstall = true;
  bool firstDone = false;
  std::exception_ptr firstFailure;
  auto first = [&]() -> awaitable<void> {
    try {
      co_await flow.restartApp();
    } catch (...) {
      firstFailure = std::current_exception();
    }
    firstDone = true;
  };
  loop.spawn(first());
  auto& context = loop.context();
  const auto step = [&] {
    if (context.stopped()) context.restart();
    context.run_for(std::chrono::milliseconds(1));
  };
  while (!flow.holdsInstallLock() && !firstDone) step();
  ASSERT_TRUE(flow.holdsInstallLock());
  EXPECT_EQ(flowErrorText(failureOf(flow.restartApp())), "Bad state: An install attempt is already in progress.");
  ASSERT_TRUE(flow.holdsInstallLock());
  const auto during = run(flow.checkForUpdates());
  ASSERT_TRUE(std::holds_alternative<ManualUpdateCheckFailed>(during));
  EXPECT_EQ(flowErrorText(std::get<ManualUpdateCheckFailed>(during).error),
            "Bad state: An install attempt is already in progress.");
  // The lock belongs to the store and channel: another controller on the same store waits too.
  FerrowControllerServices services;
  services.platform = &ferrow;
  services.recoveryStore = store.get();
  services.clientEnvironment = environment();
  services.releasePublicKeys = {{published.keyId, published.publicKey}};
  FerrowController other(published.feedUrl, "tarvik", services);
  ASSERT_TRUE(flow.holdsInstallLock());
  const auto otherCheck = run(other.checkForUpdates());
  ASSERT_TRUE(std::holds_alternative<ManualUpdateCheckFailed>(otherCheck));
  EXPECT_EQ(flowErrorText(std::get<ManualUpdateCheckFailed>(otherCheck).error),
            "Bad state: An install attempt is already in progress.");
  EXPECT_EQ(flowErrorText(failureOf(other.restartApp())), "Bad state: An install attempt is already in progress.");
  while (!script.heldInstall && !firstDone) step();
  ASSERT_TRUE(script.heldInstall.has_value());
  std::exchange(script.heldInstall, std::nullopt)->success();
  while (!firstDone) step();
  EXPECT_EQ(flowErrorText(firstFailure), "<none>");
  EXPECT_TRUE(std::holds_alternative<UpdateInstalling>(flow.state()));
}

TEST_F(FerrowFlow, AHandOffTheNativeSideRefusesKeepsTheMarkerForTheNextStart) {
  const auto published = publish("1.1.0", 11);
  auto& flow = makeController(published);
  ASSERT_TRUE(std::holds_alternative<ManualUpdateCheckAvailable>(run(flow.checkForUpdates())));
  run(flow.downloadUpdate());
  script.installError = "helper-unavailable";
  const auto error = flowErrorText(failureOf(flow.restartApp()));
  EXPECT_NE(error.find("helper-unavailable"), std::string::npos) << error;
  ASSERT_TRUE(std::holds_alternative<UpdateFailed>(flow.state()));
  EXPECT_EQ(flow.diagnostics().entries().back().message, "Install failed.");
  EXPECT_TRUE(run(store->readPendingInstall()));
  EXPECT_FALSE(flow.holdsInstallLock());
  EXPECT_EQ(flowErrorText(failureOf(flow.restartApp())),
            "Bad state: A pending install must be recovered before another install.");
}

// A recovery store whose read-back can be changed, to stand for a store that did not keep
// what was written: the first read after a write, or (`always`) every one, as when another
// attempt's marker took the place.
class ChangingRecoveryStore final : public UpdateRecoveryStore {
 public:
  explicit ChangingRecoveryStore(UpdateRecoveryStore& inner) : inner_(inner) {}
  std::function<void(UpdateInstallRecoveryMarker&)> changeReadBack;
  bool always = false;
  awaitable<std::optional<UpdateInstallRecoveryMarker>> readPendingInstall() override {
    auto marker = co_await inner_.readPendingInstall();
    if (marker && changeReadBack && (reads_++ == 0 || always)) changeReadBack(*marker);
    co_return marker;
  }
  awaitable<void> writePendingInstall(UpdateInstallRecoveryMarker marker) override {
    reads_ = 0;
    co_await inner_.writePendingInstall(std::move(marker));
  }
  awaitable<void> clearPendingInstall() override { co_await inner_.clearPendingInstall(); }

 private:
  UpdateRecoveryStore& inner_;
  int reads_ = 0;
};

TEST_F(FerrowFlow, AReadBackDifferingInOneFieldRemovesOnlyThisAttemptsMarker) {
  const auto published = publish("1.1.0", 11);
  struct Case {
    const char* name;
    std::function<void(UpdateInstallRecoveryMarker&)> change;
    bool candidateRemoved;
  };
  const std::vector<Case> cases{
      {"stagingPath", [](UpdateInstallRecoveryMarker& m) { m.stagingPath = *m.stagingPath + "x"; }, true},
      {"updateBuildNumber", [](UpdateInstallRecoveryMarker& m) { m.updateBuildNumber = 12; }, true},
      {"createdAt", [](UpdateInstallRecoveryMarker& m) { m.createdAt += std::chrono::microseconds(1); }, true},
      {"another attempt's", [](UpdateInstallRecoveryMarker& m) { m.transactionId = "0f8fad5b-d9cb-469f-a165-70867728950e"; },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run(store->clearPendingInstall());
    ChangingRecoveryStore changing(*store);
    changing.changeReadBack = c.change;
    changing.always = !c.candidateRemoved;
    FerrowControllerServices services;
    services.platform = &ferrow;
    services.recoveryStore = &changing;
    services.clientEnvironment = environment();
    services.releasePublicKeys = {{published.keyId, published.publicKey}};
    FerrowController flow(published.feedUrl, "tarvik", services);
    ASSERT_TRUE(std::holds_alternative<ManualUpdateCheckAvailable>(run(flow.checkForUpdates())));
    run(flow.downloadUpdate());
    const auto calls = script.calls.size();
    EXPECT_EQ(flowErrorText(failureOf(flow.restartApp())), "Bad state: Recovery marker readback did not match the write.");
    EXPECT_EQ(script.calls.size(), calls) << "nothing reached the native side";
    EXPECT_TRUE(std::holds_alternative<UpdateFailed>(flow.state()));
    EXPECT_EQ(run(store->readPendingInstall()).has_value(), !c.candidateRemoved);
    bool warned = false;
    for (const auto& entry : flow.diagnostics().entries()) warned |= entry.message == "Unclaimed recovery marker cleanup failed.";
    EXPECT_EQ(warned, !c.candidateRemoved);
  }
}

// --- Recovery after a relaunch -------------------------------------------------------------

class FerrowRecovery : public FerrowFlow {
 protected:
  FerrowController& recoveringController() {
    FerrowControllerServices services;
    services.platform = &ferrow;
    services.recoveryStore = store.get();
    services.clientEnvironment = environment();
    services.releasePublicKeys = feed_test::TestSigningKey().keys();
    controller = std::make_unique<FerrowController>(std::nullopt, "tarvik", std::move(services));
    return *controller;
  }

  /// A real stage with one file and its marker, as a download leaves it.
  fs::path makeStage() {
    ensureStagingParentBlocking(stagingParent());
    const auto stage = createOwnedStagingDirectoryBlocking(stagingParent());
    std::ofstream(stage / "readme.txt") << "Tarvik";
    const std::string nonce = stage.filename().string().substr(kStageNamePrefix.size());
    writeStagedUpdateProvenanceBlocking({std::string(64, 'a'), std::string(64, 'b'), nonce, "tarvik"}, stage);
    return stage;
  }

  UpdateInstallRecoveryMarker marker(std::optional<std::string> version, std::optional<std::int64_t> build,
                                     std::string stagingPath, bool withTransaction = true) {
    auto m = UpdateInstallRecoveryMarker::pendingV3("1.0.0+10", Microseconds{std::chrono::seconds(1700000000)}, "pending",
                                                    "tarvik", std::string(64, 'c'), stagingPath,
                                                    createInstallTransactionId(), build, version.value_or("x"));
    m.updateVersion = version;
    if (!withTransaction) m.transactionId.reset();
    return m;
  }

  void answerStatus(const UpdateInstallRecoveryMarker& m, EncodableValue state, EncodableValue code) {
    script.status = flowMap({{"transactionId", m.transactionId.value_or("")}, {"state", state}, {"resultCode", code}});
  }

  std::string failureMessage(const FerrowController& flow) {
    const auto* failed = std::get_if<UpdateFailed>(&flow.state());
    return failed ? flowErrorText(failed->error) : "<not failed>";
  }
};

TEST_F(FerrowRecovery, TheNativeStatusAndTheRunningVersionDecide) {
  const std::string kNotConfirmed = "Bad state: Native helper did not confirm a completed install.";
  struct Case {
    const char* name;
    std::optional<std::string> version;
    std::optional<std::int64_t> build;
    EncodableValue state;
    EncodableValue code;
    std::string outcome;  // "idle", "installing" or the failure
    bool markerKept;
    bool stageKept;
  };
  script.version = "1.4.0";
  script.buildNumber = "57";
  const std::vector<Case> cases{
      {"by both", "1.4.0", 57, "completed", "succeeded", "idle", false, false},
      {"by version", "1.4.0", std::nullopt, "completed", "succeeded", "idle", false, false},
      {"by build", std::nullopt, 57, "completed", "succeeded", "idle", false, false},
      {"by neither", std::nullopt, std::nullopt, "completed", "succeeded",
       "Bad state: Pending install did not complete after relaunch.", true, true},
      {"other build", "1.4.0", 58, "completed", "succeeded",
       "Bad state: Pending install did not complete after relaunch.", true, true},
      {"prepared", "1.4.0", 57, "prepared", "recoveryRequired", "installing", true, true},
      {"rolled back", "1.4.0", 57, "rolledBack", "succeeded", kNotConfirmed, false, false},
      {"cancelled", "1.4.0", 57, "cancelled", "succeeded", kNotConfirmed, false, false},
      {"expired", "1.4.0", 57, "expired", "succeeded", kNotConfirmed, false, false},
      {"rejected", "1.4.0", 57, "completed", "rejected", kNotConfirmed, true, true},
      {"state 8", "1.4.0", 57, EncodableValue(std::int32_t{8}), "succeeded",
       "Bad state: Could not verify native install transaction status.", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto stage = makeStage();
    const auto m = marker(c.version, c.build, (stage / "readme.txt").string());
    run(store->writePendingInstall(m));
    answerStatus(m, c.state, c.code);
    auto& flow = recoveringController();
    run(flow.recoverPendingInstall());
    if (c.outcome == "idle") {
      EXPECT_TRUE(std::holds_alternative<UpdateIdle>(flow.state()));
    } else if (c.outcome == "installing") {
      EXPECT_TRUE(std::holds_alternative<UpdateInstalling>(flow.state()));
    } else {
      EXPECT_EQ(failureMessage(flow), c.outcome);
    }
    EXPECT_EQ(run(store->readPendingInstall()).has_value(), c.markerKept);
    EXPECT_EQ(fs::exists(stage), c.stageKept);
    run(store->clearPendingInstall());
    fs::remove_all(stagingParent());
  }
}

TEST_F(FerrowRecovery, MarkersWithoutATransactionOrStageAndUnreadableOnes) {
  script.version = "1.4.0";
  script.buildNumber = "57";
  // An earlier marker format: the native side is not asked.
  run(store->writePendingInstall(marker("1.4.0", 57, "/nowhere/else", false)));
  auto& flow = recoveringController();
  run(flow.recoverPendingInstall());
  EXPECT_TRUE(std::holds_alternative<UpdateIdle>(flow.state()));
  EXPECT_FALSE(run(store->readPendingInstall()));
  for (const auto& call : script.calls) EXPECT_NE(call.method, "resolvePendingInstallTransactionAfterExit");

  // A staging path outside any stage is left alone and counts as cleaned.
  const auto outside = folder / "elsewhere";
  fs::create_directories(outside);
  const auto m = marker("1.4.0", 57, outside.string());
  answerStatus(m, "completed", "succeeded");
  run(store->writePendingInstall(m));
  auto& second = recoveringController();
  run(second.recoverPendingInstall());
  EXPECT_TRUE(std::holds_alternative<UpdateIdle>(second.state()));
  EXPECT_TRUE(fs::exists(outside));

  // A confirmed install whose stage cannot be deleted (changed since its marker) still
  // clears the marker.
  const auto stage = makeStage();
  std::ofstream(stage / "added.txt") << "changed";
  const auto changed = marker("1.4.0", 57, stage.string());
  answerStatus(changed, "completed", "succeeded");
  run(store->writePendingInstall(changed));
  auto& third = recoveringController();
  run(third.recoverPendingInstall());
  EXPECT_TRUE(std::holds_alternative<UpdateIdle>(third.state()));
  EXPECT_FALSE(run(store->readPendingInstall()));
  EXPECT_TRUE(fs::exists(stage));
  bool warned = false;
  for (const auto& entry : third.diagnostics().entries()) {
    warned |= entry.message == "Completed install left its stage behind; marker cleared.";
  }
  EXPECT_TRUE(warned);

  // Unreadable markers are moved aside and change nothing.
  for (const std::string& text : {std::string("not json"), std::string(R"({"createdAt":"2026-01-01T00:00:00Z",)"
                                                                       R"("packageVersion":"3.2.3","platform":"linux",)"
                                                                       R"("channel":"stable","updateBuildNumber":"57"})")}) {
    SCOPED_TRACE(text);
    run(preferences->setString("tarvik.update.pending_install.stable", text));
    auto& fourth = recoveringController();
    states.clear();
    run(fourth.recoverPendingInstall());
    EXPECT_TRUE(std::holds_alternative<UpdateIdle>(fourth.state()));
    EXPECT_FALSE(preferences->containsKey("tarvik.update.pending_install.stable"));
    EXPECT_EQ(preferences->getString("tarvik.update.pending_install_unreadable.stable"), text);
  }

  // A marker of another channel is ignored and stays.
  auto other = marker("1.4.0", 57, stage.string());
  other.channel = "beta";
  run(preferences->setString("tarvik.update.pending_install.stable", other.encode()));
  EXPECT_FALSE(run(store->readPendingInstall()));
  EXPECT_TRUE(preferences->containsKey("tarvik.update.pending_install.stable"));
}

TEST(UpdateInstallRecoveryMarker, NewMarkersAreCheckedAndTheStoredFormReadsBack) {
  const Microseconds at{std::chrono::microseconds(1700000000123456)};
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const std::string digest(64, 'a');
  const auto marker = UpdateInstallRecoveryMarker::pendingV3("1.0.0+10", at, std::nullopt, " tarvik ", digest,
                                                             "/stage", id, std::nullopt, "1.1.0");
  EXPECT_EQ(marker.expectedPackageId, "tarvik");
  EXPECT_EQ(marker.encode(),
            R"({"createdAt":"2023-11-14T22:13:20.123456Z","packageVersion":"3.2.3","platform":"linux",)"
            R"("channel":"stable","appVersion":"1.0.0+10","updateVersion":"1.1.0","updateBuildNumber":null,)"
            R"("expectedPackageId":"tarvik","stagingPath":"/stage","stageProvenanceSha256":")" +
                digest + R"(","diagnosticsText":null,"transactionId":")" + id + R"("})");
  EXPECT_EQ(UpdateInstallRecoveryMarker::decode(marker.encode()), marker);

  struct Refusal {
    std::string transactionId, packageId, digest, stagingPath, version, name;
  };
  for (const auto& r : {Refusal{"0F8FAD5B-D9CB-469F-A165-70867728950E", "tarvik", digest, "/s", "1", "transactionId"},
                        Refusal{"0f8fad5b-d9cb-469f-c165-70867728950e", "tarvik", digest, "/s", "1", "transactionId"},
                        Refusal{id, " ", digest, "/s", "1", "expectedPackageId"},
                        Refusal{id, "tarvik", digest, "/s", "", "updateVersion"},
                        Refusal{id, "tarvik", digest, " ", "1", "stagingPath"},
                        Refusal{id, "tarvik", std::string(64, 'A'), "/s", "1", "stageProvenanceSha256"}}) {
    try {
      UpdateInstallRecoveryMarker::pendingV3(std::nullopt, at, std::nullopt, r.packageId, r.digest, r.stagingPath,
                                             r.transactionId, std::nullopt, r.version);
      ADD_FAILURE() << r.name;
    } catch (const platform::ArgumentError& error) {
      EXPECT_EQ(error.name(), r.name);
    }
  }
  for (const auto& [text, message] : std::vector<std::pair<std::string, std::string>>{
           {"[]", "Recovery marker must be a JSON object."},
           {R"({"createdAt":"x"})", "Recovery marker is missing packageVersion."},
           {R"({"createdAt":"2026-01-01T00:00:00Z","packageVersion":"3","platform":"linux","channel":"stable","appVersion":5})",
            "Recovery marker appVersion must be a string or null."},
       }) {
    try {
      UpdateInstallRecoveryMarker::decode(text);
      ADD_FAILURE() << text;
    } catch (const platform::FormatError& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
}

}  // namespace
}  // namespace tarvik
