// The updater's native plug-in answering the application's end of the channel, both
// ends on one engine's messenger.

#include "ferrow_plugin/ferrow_plugin.hpp"
#include "ferrow_plugin/ferrow_plugin_c_api.hpp"
#include "ferrow_plugin/install_helper_client.hpp"

#include "app/updater/ferrow/method_channel_ferrow.hpp"
#include "engine/embedding/engine.hpp"
#include "engine/embedding/method_channel.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace ferrow {
namespace {

using namespace tarvik;

class AcceptingHelper final : public HelperClient {
 public:
  std::vector<InstallRequest> installs;
  std::vector<std::string> resolved;
  TransactionStatus status;
  awaitable<void> installUpdate(InstallRequest request) override {
    installs.push_back(std::move(request));
    co_return;
  }
  awaitable<TransactionStatus> resolvePendingInstallTransactionAfterExit(std::string transactionId) override {
    resolved.push_back(std::move(transactionId));
    co_return status;
  }
};

const VerifiedNativeInstallRequest kRequest{.stagingPath = "/cache/ferrow_stage_x",
                                            .expectedPackageId = "tarvik",
                                            .updateVersion = "1.5.0",
                                            .updateBuildNumber = 42,
                                            .platform = "linux",
                                            .channel = "stable",
                                            .expectedArtifactSha256 = std::string(64, 'a'),
                                            .stageProvenanceSha256 = std::string(64, 'b'),
                                            .transactionId = "0f8fad5b-d9cb-469f-a165-70867728950e"};

struct EngineFixture {
  platform::EventLoop loop;
  engine::Engine engine{loop, engine::EngineProject{}};
  MethodChannelFerrow app{engine.appMessenger()};

  template <class T>
  T run(awaitable<T> task) {
    return loop.runUntilComplete(std::move(task));
  }
  /// The error code the call was refused with, or none when it was answered.
  template <class T>
  std::optional<std::string> refusal(awaitable<T> task) {
    try {
      loop.runUntilComplete(std::move(task));
    } catch (const engine::PlatformException& error) {
      return error.error().code;
    }
    return std::nullopt;
  }
};

TEST(FerrowPlugin, RegisteredItAnswersTheBuildsVersionAndRefusesInstallsWithoutAHelper) {
  // The record of refused hand-offs goes to the user's state folder: this test's own.
  std::string pattern = (std::filesystem::temp_directory_path() / "ferrow-plugin-test-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path state = pattern;
  ::setenv("XDG_STATE_HOME", state.c_str(), 1);
  EngineFixture f;
  std::optional<engine::PluginRegistrar> registrar{std::in_place, FerrowPlugin::kRegistrationName, f.engine.messenger(),
                                                   nullptr, f.loop};
  FerrowPluginCApiRegisterWithRegistrar(registrar->handle());

  const std::string build = TARVIK_BUILD_NUMBER;
  const auto expected = DesktopVersionInfo::fromParts(TARVIK_VERSION, build.empty() ? std::nullopt
                                                                                    : std::optional<std::string_view>(build));
  EXPECT_EQ(f.run(currentVersionInfo(f.app)), expected);
  EXPECT_EQ(expected.normalizedVersion, TARVIK_VERSION);
  EXPECT_EQ(f.run(f.app.getCurrentVersion()), build.empty() ? std::nullopt : std::optional<std::string>(build));
  // An install no helper ever saw ended there: cancelled, so the application can settle it.
  const std::string other = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
  EXPECT_EQ(f.refusal(f.app.resolvePendingInstallTransactionAfterExit(kRequest.transactionId)), "helper-unavailable");
  EXPECT_EQ(f.refusal(f.app.installVerifiedUpdate(kRequest)), "helper-unavailable");
  EXPECT_EQ(f.run(f.app.resolvePendingInstallTransactionAfterExit(kRequest.transactionId)),
            (NativeInstallTransactionStatus{kRequest.transactionId, NativeInstallTransactionState::cancelled,
                                            NativeInstallTransactionResultCode::succeeded}));
  EXPECT_TRUE(
      std::filesystem::is_regular_file(state / "tarvik" / "ferrow" / "unsent" / (kRequest.transactionId + ".unsent")));
  // Any other transaction is still the helper's to answer.
  EXPECT_EQ(f.refusal(f.app.resolvePendingInstallTransactionAfterExit(other)), "helper-unavailable");

  // Gone with its registrar: no handler is left on the channel.
  registrar.reset();
  EXPECT_THROW(f.run(f.app.getCurrentVersion()), engine::MissingPluginException);
  std::filesystem::remove_all(state);
}

TEST(FerrowPlugin, AnAcceptedInstallReachesTheHelperWholeAndEndsTheProgram) {
  EngineFixture f;
  auto helper = std::make_shared<AcceptingHelper>();
  helper->status = {kRequest.transactionId, "completed", "succeeded"};
  int ends = 0;
  FerrowPlugin plugin(f.loop.executor(), f.engine.messenger(), {"1.4.0", std::nullopt}, helper, [&] { ++ends; });

  f.run(f.app.installVerifiedUpdate(kRequest));
  ASSERT_EQ(helper->installs.size(), 1u);
  EXPECT_EQ(helper->installs[0],
            (InstallRequest{kRequest.stagingPath, kRequest.expectedPackageId, kRequest.updateVersion, "42",
                            kRequest.platform, kRequest.channel, kRequest.expectedArtifactSha256,
                            kRequest.stageProvenanceSha256, kRequest.transactionId}));
  EXPECT_EQ(ends, 1);
  auto noBuild = kRequest;
  noBuild.updateBuildNumber.reset();
  f.run(f.app.installVerifiedUpdate(noBuild));
  EXPECT_EQ(helper->installs.back().updateBuildNumber, std::nullopt);

  EXPECT_EQ(f.run(f.app.resolvePendingInstallTransactionAfterExit(kRequest.transactionId)),
            (NativeInstallTransactionStatus{kRequest.transactionId, NativeInstallTransactionState::completed,
                                            NativeInstallTransactionResultCode::succeeded}));
  EXPECT_EQ(helper->resolved, std::vector<std::string>{kRequest.transactionId});
  EXPECT_EQ(f.run(currentVersionInfo(f.app)), DesktopVersionInfo::fromParts("1.4.0"));
  EXPECT_EQ(f.run(f.app.getCurrentVersion()), std::nullopt);

  // Requests that are not whole never reach the helper, and nothing ends.
  engine::MethodChannel raw(f.engine.appMessenger(), FerrowPlugin::kChannelName);
  const auto without = [](const char* key) {
    auto arguments = MethodChannelFerrow::installArguments(kRequest);
    std::get<engine::EncodableMap>(arguments).erase(engine::EncodableValue(key));
    return arguments;
  };
  auto badBuild = MethodChannelFerrow::installArguments(kRequest);
  std::get<engine::EncodableMap>(badBuild)[engine::EncodableValue("updateBuildNumber")] = engine::EncodableValue("4x");
  for (const auto& arguments : {without("stageProvenanceSha256"), without("transactionId"), badBuild,
                                engine::EncodableValue(std::string("not a map"))}) {
    EXPECT_EQ(f.refusal(raw.call("installUpdate", arguments)), "invalid-arguments");
  }
  EXPECT_EQ(f.refusal(raw.call("resolvePendingInstallTransactionAfterExit", engine::EncodableValue(engine::EncodableMap{}))),
            "invalid-arguments");
  EXPECT_EQ(helper->installs.size(), 2u);
  EXPECT_EQ(ends, 2);
  EXPECT_THROW(f.run(raw.call("uninstall")), engine::MissingPluginException);
}

TEST(InstallHelperClient, TheHelpersAnswerBecomesTheApplicationsStatus) {
  struct Case {
    HelperTransactionAnswer answer;
    std::string state;
    std::string resultCode;
  };
  for (const Case& c : std::vector<Case>{
           {{"completed", "completed"}, "completed", "succeeded"},
           {{"completed", "relaunchFailure"}, "completed", "succeeded"},
           {{"rolledBack", "rolledBack"}, "rolledBack", "succeeded"},
           {{"rolledBack", "relaunchFailure"}, "rolledBack", "succeeded"},
           {{"targetActivated", "recoveryRequired"}, "prepared", "recoveryRequired"},
           {{"prepared", "recoveryRequired"}, "prepared", "recoveryRequired"},
           // No record: the hand-off never became durable, so the stage can go.
           {{"manualActionRequired", "helperUnavailable"}, "expired", "succeeded"},
           {{"manualActionRequired", "journalCorrupt"}, "manualActionRequired", "rejected"},
           {{"manualActionRequired", "manualActionRequired"}, "manualActionRequired", "rejected"},
           {{"prepared", "packageManagerFailure"}, "manualActionRequired", "rejected"},
       }) {
    const TransactionStatus status = applicationStatusOf(kRequest.transactionId, c.answer);
    EXPECT_EQ(status, (TransactionStatus{kRequest.transactionId, c.state, c.resultCode}))
        << c.answer.state << "/" << c.answer.resultCode;
  }

  // Each mapped status reaches the application as a status it reads.
  EngineFixture f;
  auto helper = std::make_shared<AcceptingHelper>();
  FerrowPlugin plugin(f.loop.executor(), f.engine.messenger(), {"1.4.0", std::nullopt}, helper, [] {});
  helper->status = applicationStatusOf(kRequest.transactionId, {"manualActionRequired", "helperUnavailable"});
  EXPECT_EQ(f.run(f.app.resolvePendingInstallTransactionAfterExit(kRequest.transactionId)),
            (NativeInstallTransactionStatus{kRequest.transactionId, NativeInstallTransactionState::expired,
                                            NativeInstallTransactionResultCode::succeeded}));
  helper->status = applicationStatusOf(kRequest.transactionId, {"targetActivated", "recoveryRequired"});
  EXPECT_EQ(f.run(f.app.resolvePendingInstallTransactionAfterExit(kRequest.transactionId)),
            (NativeInstallTransactionStatus{kRequest.transactionId, NativeInstallTransactionState::prepared,
                                            NativeInstallTransactionResultCode::recoveryRequired}));
}

}  // namespace
}  // namespace ferrow
