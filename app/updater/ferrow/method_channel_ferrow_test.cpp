#include "app/updater/ferrow/method_channel_ferrow.hpp"

#include "engine/embedding/binary_messenger.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tarvik {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodCall;
using engine::MethodResult;

EncodableValue ferrowMap(std::initializer_list<std::pair<const char*, EncodableValue>> entries) {
  EncodableMap map;
  for (const auto& [key, value] : entries) map[EncodableValue(key)] = value;
  return EncodableValue(std::move(map));
}

struct FerrowChannelFixture {
  platform::EventLoop loop;
  engine::MessengerPair messengers{loop};
  engine::MethodChannel native{messengers.platformSide(), "ferrow"};
  MethodChannelFerrow ferrow{messengers.appSide()};
  std::vector<MethodCall> calls;

  template <typename Handler>
  void answer(Handler handler) {
    native.setMethodCallHandler([this, handler](const MethodCall& call, MethodResult result) {
      calls.push_back(call);
      handler(call, std::move(result));
    });
  }
};

TEST(CurrentVersionInfo, ReadsTheVersionMapOrFallsBackToTheBuildNumber) {
  struct Case {
    const char* name;
    bool hasInfoHandler;
    EncodableValue info;
    EncodableValue version;
    std::optional<DesktopVersionInfo> want;
  };
  const std::vector<Case> cases{
      {"map", true, ferrowMap({{"version", "1.4.0+57"}, {"buildNumber", EncodableValue()}}), "99",
       DesktopVersionInfo::fromParts("1.4.0+57")},
      {"no info handler", false, {}, "57", DesktopVersionInfo::fromParts(std::nullopt, "57")},
      {"null info", true, {}, " 57 ", DesktopVersionInfo::fromParts(std::nullopt, "57")},
      {"blank build", true, {}, "  ", std::nullopt},
      {"null build", true, {}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    FerrowChannelFixture f;
    f.answer([&](const MethodCall& call, MethodResult result) {
      if (call.method == "getCurrentVersionInfo" && !c.hasInfoHandler) return result.notImplemented();
      result.success(call.method == "getCurrentVersionInfo" ? c.info : c.version);
    });
    EXPECT_EQ(f.loop.runUntilComplete(currentVersionInfo(f.ferrow)), c.want) << c.name;
  }
  const auto fallback = DesktopVersionInfo::fromParts(std::nullopt, "57");
  EXPECT_EQ(fallback.buildNumber, 57);
  EXPECT_FALSE(fallback.versionName.has_value());
}

TEST(CurrentVersionInfo, OtherErrorsAndBadVersionsPropagate) {
  FerrowChannelFixture f;
  f.answer([](const MethodCall& call, MethodResult result) {
    if (call.method == "getCurrentVersionInfo") return result.success(ferrowMap({{"version", "1.4"}}));
    result.success("1");
  });
  EXPECT_THROW(f.loop.runUntilComplete(currentVersionInfo(f.ferrow)), platform::FormatError);

  FerrowChannelFixture g;
  g.answer([](const MethodCall&, MethodResult result) { result.error("boom", "native side failed"); });
  EXPECT_THROW(g.loop.runUntilComplete(currentVersionInfo(g.ferrow)), engine::PlatformException);
  EXPECT_EQ(g.calls.size(), 1u) << "an error other than a missing handler selects no fallback";
}

TEST(MethodChannelFerrow, InstallSendsTheNineFieldsWithTheBuildNumberAsText) {
  VerifiedNativeInstallRequest request{.stagingPath = "/tmp/ferrow_stage_x",
                                       .expectedPackageId = "tarvik",
                                       .updateVersion = "1.5.0",
                                       .updateBuildNumber = 42,
                                       .platform = "linux",
                                       .channel = "stable",
                                       .expectedArtifactSha256 = std::string(64, 'a'),
                                       .stageProvenanceSha256 = std::string(64, 'b'),
                                       .transactionId = "t-1"};
  for (const auto build : {std::optional<std::int64_t>(42), std::optional<std::int64_t>()}) {
    request.updateBuildNumber = build;
    FerrowChannelFixture f;
    f.answer([](const MethodCall&, MethodResult result) { result.success(); });
    f.loop.runUntilComplete(f.ferrow.installVerifiedUpdate(request));
    ASSERT_EQ(f.calls.size(), 1u);
    EXPECT_EQ(f.calls[0].method, "installUpdate");
    const auto& args = std::get<EncodableMap>(f.calls[0].arguments);
    EXPECT_EQ(args.size(), 9u);
    EXPECT_EQ(args.at(EncodableValue("updateBuildNumber")), build ? EncodableValue("42") : EncodableValue());
    EXPECT_EQ(args.at(EncodableValue("stageProvenanceSha256")), EncodableValue(std::string(64, 'b')));
    EXPECT_EQ(args.at(EncodableValue("platform")), EncodableValue("linux"));
  }
  FerrowChannelFixture refused;
  refused.answer([](const MethodCall&, MethodResult result) { result.error("rejected", "stage changed"); });
  EXPECT_THROW(refused.loop.runUntilComplete(refused.ferrow.installVerifiedUpdate(request)), engine::PlatformException);
}

TEST(MethodChannelFerrow, StatusDecodingTakesIndexesAndExactNames) {
  using State = NativeInstallTransactionState;
  using Code = NativeInstallTransactionResultCode;
  struct Case {
    EncodableValue reply;
    std::optional<NativeInstallTransactionStatus> want;
    const char* error;
  };
  const std::vector<Case> cases{
      {ferrowMap({{"transactionId", "t"}, {"state", "completed"}, {"resultCode", 2}}),
       NativeInstallTransactionStatus{"t", State::completed, Code::succeeded}, nullptr},
      {ferrowMap({{"transactionId", "t"}, {"state", 3}, {"resultCode", "relaunchFailure"}, {"detail", 5}}),
       NativeInstallTransactionStatus{"t", State::completed, Code::relaunchFailure}, nullptr},
      {ferrowMap({{"transactionId", "t"}, {"state", std::int64_t{7}}, {"resultCode", 0}}),
       NativeInstallTransactionStatus{"t", State::manualActionRequired, Code::none}, nullptr},
      {ferrowMap({{"transactionId", ""}, {"state", 3}, {"resultCode", 2}}), std::nullopt,
       "Native helper status is missing transactionId."},
      {ferrowMap({{"state", 3}, {"resultCode", 2}}), std::nullopt, "Native helper status is missing transactionId."},
      {ferrowMap({{"transactionId", "t"}, {"state", 8}, {"resultCode", 2}}), std::nullopt,
       "Native helper status has an invalid state."},
      {ferrowMap({{"transactionId", "t"}, {"state", "Completed"}, {"resultCode", 2}}), std::nullopt,
       "Native helper status has an invalid state."},
      {ferrowMap({{"transactionId", "t"}, {"state", -1}, {"resultCode", 2}}), std::nullopt,
       "Native helper status has an invalid state."},
      {ferrowMap({{"transactionId", "t"}, {"state", 3}, {"resultCode", 9}}), std::nullopt,
       "Native helper status has an invalid result code."},
      {ferrowMap({{"transactionId", "t"}, {"state", 3}}), std::nullopt,
       "Native helper status has an invalid result code."},
  };
  for (const auto& c : cases) {
    if (c.want) {
      EXPECT_EQ(MethodChannelFerrow::statusFromJson(c.reply), *c.want) << engine::describe(c.reply);
      continue;
    }
    try {
      MethodChannelFerrow::statusFromJson(c.reply);
      ADD_FAILURE() << "accepted " << engine::describe(c.reply);
    } catch (const platform::FormatError& e) {
      EXPECT_EQ(e.message(), c.error);
    }
  }
  EXPECT_EQ(platform::enumToString(State::rolledBack), "NativeInstallTransactionState.rolledBack");
  EXPECT_EQ(platform::enumToString(Code::endpointUnavailable), "NativeInstallTransactionResultCode.endpointUnavailable");
}

TEST(MethodChannelFerrow, ResolvingATransactionChecksTheIdAndTheBinding) {
  FerrowChannelFixture f;
  EncodableValue reply;
  f.answer([&](const MethodCall&, MethodResult result) { result.success(reply); });
  auto recovery = f.ferrow.nativeInstallRecovery();

  try {
    f.loop.runUntilComplete(recovery->resolvePendingInstallTransactionAfterExit(""));
    ADD_FAILURE() << "an empty id was accepted";
  } catch (const platform::ArgumentError& e) {
    EXPECT_EQ(e.name(), "transactionId");
    EXPECT_EQ(e.message(), "must not be empty");
  }
  EXPECT_TRUE(f.calls.empty());

  reply = ferrowMap({{"transactionId", "t-1"}, {"state", "prepared"}, {"resultCode", "accepted"}});
  EXPECT_EQ(f.loop.runUntilComplete(recovery->resolvePendingInstallTransactionAfterExit("t-1")),
            (NativeInstallTransactionStatus{"t-1", NativeInstallTransactionState::prepared,
                                            NativeInstallTransactionResultCode::accepted}));
  ASSERT_EQ(f.calls.size(), 1u);
  EXPECT_EQ(f.calls[0].method, "resolvePendingInstallTransactionAfterExit");
  EXPECT_EQ(f.calls[0].arguments, ferrowMap({{"transactionId", "t-1"}}));

  try {
    f.loop.runUntilComplete(f.ferrow.resolvePendingInstallTransactionAfterExit("t-2"));
    ADD_FAILURE() << "a changed binding was accepted";
  } catch (const platform::FormatError& e) {
    EXPECT_EQ(e.message(), "Native helper changed the transaction binding.");
  }
  reply = EncodableValue();
  try {
    f.loop.runUntilComplete(f.ferrow.resolvePendingInstallTransactionAfterExit("t-1"));
    ADD_FAILURE() << "a null reply was accepted";
  } catch (const platform::StateError& e) {
    EXPECT_EQ(e.message(), "Native helper returned no transaction status.");
  }
}

}  // namespace
}  // namespace tarvik
