#include "app/updater/update_app/ferrow_native_side.hpp"

#include "app/updater/update_app/method_channel_ferrow.hpp"
#include "engine/embedding/binary_messenger.hpp"
#include "engine/embedding/method_channel.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tarvik {
namespace {

class AcceptingHelper final : public HelperClient {
 public:
  std::vector<VerifiedNativeInstallRequest> installs;
  NativeInstallTransactionStatus status;
  awaitable<void> installUpdate(VerifiedNativeInstallRequest request) override {
    installs.push_back(std::move(request));
    co_return;
  }
  awaitable<NativeInstallTransactionStatus> resolvePendingInstallTransactionAfterExit(std::string) override {
    co_return status;
  }
};

struct NativeSideFixture {
  platform::EventLoop loop;
  engine::MessengerPair messengers{loop};
  MethodChannelFerrow ferrow{messengers.appSide()};
  int closes = 0;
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

TEST(FerrowNativeSide, WithoutAnInstallHelperEveryHandOffIsRefusedAsUnavailable) {
  NativeSideFixture f;
  UnavailableHelperClient helper;
  FerrowNativeSide native(f.loop.executor(), f.messengers.platformSide(), {"1.4.0", "57"}, helper, [&] { ++f.closes; });

  EXPECT_EQ(f.loop.runUntilComplete(currentVersionInfo(f.ferrow)), DesktopVersionInfo::fromParts("1.4.0", "57"));
  EXPECT_EQ(f.loop.runUntilComplete(f.ferrow.getCurrentVersion()), "57");
  for (int method = 0; method < 2; ++method) {
    try {
      if (method == 0) {
        f.loop.runUntilComplete(f.ferrow.installVerifiedUpdate(kRequest));
      } else {
        f.loop.runUntilComplete(f.ferrow.resolvePendingInstallTransactionAfterExit(kRequest.transactionId));
      }
      ADD_FAILURE() << "method " << method << " was accepted";
    } catch (const engine::PlatformException& error) {
      EXPECT_EQ(error.error().code, "helper-unavailable");
    }
  }
  EXPECT_EQ(f.closes, 0);
}

TEST(FerrowNativeSide, AnAcceptedInstallReachesTheHelperWholeAndClosesTheWindow) {
  NativeSideFixture f;
  AcceptingHelper helper;
  helper.status = {kRequest.transactionId, NativeInstallTransactionState::completed,
                   NativeInstallTransactionResultCode::succeeded};
  FerrowNativeSide native(f.loop.executor(), f.messengers.platformSide(), {"1.4.0", std::nullopt}, helper,
                          [&] { ++f.closes; });

  f.loop.runUntilComplete(f.ferrow.installVerifiedUpdate(kRequest));
  ASSERT_EQ(helper.installs.size(), 1u);
  EXPECT_EQ(helper.installs[0], kRequest);
  EXPECT_EQ(f.closes, 1);
  auto noBuild = kRequest;
  noBuild.updateBuildNumber.reset();
  f.loop.runUntilComplete(f.ferrow.installVerifiedUpdate(noBuild));
  EXPECT_EQ(helper.installs.back(), noBuild);

  EXPECT_EQ(f.loop.runUntilComplete(f.ferrow.resolvePendingInstallTransactionAfterExit(kRequest.transactionId)),
            helper.status);
  EXPECT_EQ(f.loop.runUntilComplete(currentVersionInfo(f.ferrow)), DesktopVersionInfo::fromParts("1.4.0"));

  // A request missing a field never reaches the helper.
  engine::MethodChannel raw(f.messengers.appSide(), "ferrow");
  auto arguments = MethodChannelFerrow::installArguments(kRequest);
  std::get<engine::EncodableMap>(arguments).erase(engine::EncodableValue("stageProvenanceSha256"));
  try {
    f.loop.runUntilComplete(raw.call("installUpdate", arguments));
    ADD_FAILURE() << "an incomplete request was accepted";
  } catch (const engine::PlatformException& error) {
    EXPECT_EQ(error.error().code, "invalid-arguments");
  }
  EXPECT_EQ(helper.installs.size(), 2u);
  EXPECT_EQ(f.closes, 2);
}

}  // namespace
}  // namespace tarvik
