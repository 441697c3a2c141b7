#include "app/updater/update_app/ferrow_native_side.hpp"

#include "app/updater/ferrow/core/desktop_version_info.hpp"
#include "engine/embedding/method_channel.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/enum_names.hpp"

namespace tarvik {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;

constexpr const char* kInvalidArguments = "invalid-arguments";

class NativeArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

const std::string& nativeText(const EncodableMap& map, const char* key) {
  const auto it = map.find(EncodableValue(key));
  const auto* text = it == map.end() ? nullptr : std::get_if<std::string>(&it->second);
  if (text == nullptr || text->empty()) throw NativeArgumentError(std::string(key) + " must be a non-empty string");
  return *text;
}

const EncodableMap& nativeMap(const EncodableValue& arguments) {
  const auto* map = std::get_if<EncodableMap>(&arguments);
  if (map == nullptr) throw NativeArgumentError("arguments must be a map");
  return *map;
}

VerifiedNativeInstallRequest nativeInstallRequestOf(const EncodableValue& arguments) {
  const auto& map = nativeMap(arguments);
  VerifiedNativeInstallRequest request;
  request.stagingPath = nativeText(map, "stagingPath");
  request.expectedPackageId = nativeText(map, "expectedPackageId");
  request.updateVersion = nativeText(map, "updateVersion");
  request.platform = nativeText(map, "platform");
  request.channel = nativeText(map, "channel");
  request.expectedArtifactSha256 = nativeText(map, "expectedArtifactSha256");
  request.stageProvenanceSha256 = nativeText(map, "stageProvenanceSha256");
  request.transactionId = nativeText(map, "transactionId");
  const auto build = map.find(EncodableValue("updateBuildNumber"));
  if (build != map.end() && !build->second.isNull()) {
    const auto* text = std::get_if<std::string>(&build->second);
    const auto number = text == nullptr ? std::nullopt : parseDecimalInteger(*text);
    if (!number) throw NativeArgumentError("updateBuildNumber must be a decimal string or null");
    request.updateBuildNumber = *number;
  }
  return request;
}

void nativeAnswerFailure(engine::MethodResult& result, const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const HelperClientError& error) {
    result.error(error.code(), std::string(error.what()));
  } catch (const NativeArgumentError& error) {
    result.error(kInvalidArguments, std::string(error.what()));
  } catch (const std::exception& error) {
    result.error("helper-failed", std::string(error.what()));
  }
}

}  // namespace

struct FerrowNativeSide::State {
  State(boost::asio::any_io_executor ex, engine::BinaryMessenger& messenger, FerrowNativeVersion v, HelperClient& h,
        std::function<void()> accepted)
      : executor(std::move(ex)), channel(messenger, "ferrow"), version(std::move(v)), helper(h),
        onInstallAccepted(std::move(accepted)) {}

  boost::asio::any_io_executor executor;
  engine::MethodChannel channel;
  FerrowNativeVersion version;
  HelperClient& helper;
  std::function<void()> onInstallAccepted;
  bool closed = false;
};

namespace {

awaitable<void> nativeInstall(std::shared_ptr<FerrowNativeSide::State> state, EncodableValue arguments,
                              std::shared_ptr<engine::MethodResult> result) {
  std::exception_ptr failure;
  try {
    auto request = nativeInstallRequestOf(arguments);
    co_await state->helper.installUpdate(std::move(request));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    nativeAnswerFailure(*result, failure);
    co_return;
  }
  result->success();
  if (!state->closed && state->onInstallAccepted) state->onInstallAccepted();
}

awaitable<void> nativeResolve(std::shared_ptr<FerrowNativeSide::State> state, EncodableValue arguments,
                              std::shared_ptr<engine::MethodResult> result) {
  std::optional<NativeInstallTransactionStatus> status;
  std::exception_ptr failure;
  try {
    std::string transactionId = nativeText(nativeMap(arguments), "transactionId");
    status = co_await state->helper.resolvePendingInstallTransactionAfterExit(std::move(transactionId));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    nativeAnswerFailure(*result, failure);
    co_return;
  }
  EncodableMap map;
  map[EncodableValue("transactionId")] = EncodableValue(status->transactionId);
  map[EncodableValue("state")] = EncodableValue(std::string(platform::enumValueName(status->state)));
  map[EncodableValue("resultCode")] = EncodableValue(std::string(platform::enumValueName(status->resultCode)));
  result->success(EncodableValue(std::move(map)));
}

}  // namespace

FerrowNativeSide::FerrowNativeSide(boost::asio::any_io_executor executor, engine::BinaryMessenger& messenger,
                                   FerrowNativeVersion version, HelperClient& helper,
                                   std::function<void()> onInstallAccepted)
    : state_(std::make_shared<State>(std::move(executor), messenger, std::move(version), helper,
                                     std::move(onInstallAccepted))) {
  std::weak_ptr<State> weak = state_;
  state_->channel.setMethodCallHandler([weak](const engine::MethodCall& call, engine::MethodResult result) {
    auto state = weak.lock();
    if (!state) return result.notImplemented();
    if (call.method == "getCurrentVersionInfo") {
      EncodableMap map;
      map[EncodableValue("version")] = EncodableValue(state->version.version);
      map[EncodableValue("buildNumber")] =
          state->version.buildNumber ? EncodableValue(*state->version.buildNumber) : EncodableValue();
      return result.success(EncodableValue(std::move(map)));
    }
    if (call.method == "getCurrentVersion") {
      return result.success(state->version.buildNumber ? EncodableValue(*state->version.buildNumber) : EncodableValue());
    }
    auto shared = std::make_shared<engine::MethodResult>(std::move(result));
    if (call.method == "installUpdate") {
      return platform::spawn(state->executor, nativeInstall(state, call.arguments, shared), "tarvik.updater");
    }
    if (call.method == "resolvePendingInstallTransactionAfterExit") {
      return platform::spawn(state->executor, nativeResolve(state, call.arguments, shared), "tarvik.updater");
    }
    shared->notImplemented();
  });
}

FerrowNativeSide::~FerrowNativeSide() {
  state_->closed = true;
  state_->channel.setMethodCallHandler({});
}

}  // namespace tarvik
