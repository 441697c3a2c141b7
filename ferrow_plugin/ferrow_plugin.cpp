#include "ferrow_plugin/ferrow_plugin.hpp"

#include "engine/embedding/method_channel.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/task_set.hpp"

#include <algorithm>
#include <stdexcept>

namespace ferrow {

using tarvik::awaitable;
using tarvik::engine::EncodableMap;
using tarvik::engine::EncodableValue;
using tarvik::engine::MethodResult;

namespace {

constexpr const char* kInvalidArguments = "invalid-arguments";
constexpr const char* kLogger = "ferrow.plugin";

const EncodableMap& argumentMap(const EncodableValue& arguments) {
  const auto* map = std::get_if<EncodableMap>(&arguments);
  if (map == nullptr) throw std::invalid_argument("arguments must be a map");
  return *map;
}

const std::string& argumentText(const EncodableMap& map, const char* key) {
  const auto it = map.find(EncodableValue(key));
  const auto* text = it == map.end() ? nullptr : std::get_if<std::string>(&it->second);
  if (text == nullptr || text->empty()) throw std::invalid_argument(std::string(key) + " must be a non-empty string");
  return *text;
}

bool isDecimal(const std::string& text) {
  return !text.empty() && text.size() <= 18 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void answerFailure(MethodResult& result, const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const HelperClientError& error) {
    // A refusal the helper explained carries its reason code as the details.
    result.error(error.code(), std::string(error.what()),
                 error.reason().empty() ? EncodableValue() : EncodableValue(error.reason()));
  } catch (const std::invalid_argument& error) {
    result.error(kInvalidArguments, std::string(error.what()));
  } catch (const std::exception& error) {
    result.error("helper-failed", std::string(error.what()));
  }
}

EncodableValue textOrNull(const std::optional<std::string>& text) { return text ? EncodableValue(*text) : EncodableValue(); }

}  // namespace

NativeVersion buildVersion() {
  std::string build = TARVIK_BUILD_NUMBER;
  return {TARVIK_VERSION, build.empty() ? std::nullopt : std::optional<std::string>(std::move(build))};
}

InstallRequest FerrowPlugin::installRequestOf(const EncodableValue& arguments) {
  const auto& map = argumentMap(arguments);
  InstallRequest request;
  request.stagingPath = argumentText(map, "stagingPath");
  request.expectedPackageId = argumentText(map, "expectedPackageId");
  request.updateVersion = argumentText(map, "updateVersion");
  request.platform = argumentText(map, "platform");
  request.channel = argumentText(map, "channel");
  request.expectedArtifactSha256 = argumentText(map, "expectedArtifactSha256");
  request.stageProvenanceSha256 = argumentText(map, "stageProvenanceSha256");
  request.transactionId = argumentText(map, "transactionId");
  const auto build = map.find(EncodableValue("updateBuildNumber"));
  if (build != map.end() && !build->second.isNull()) {
    const auto* text = std::get_if<std::string>(&build->second);
    if (text == nullptr || !isDecimal(*text)) throw std::invalid_argument("updateBuildNumber must be a decimal string or null");
    request.updateBuildNumber = *text;
  }
  return request;
}

struct FerrowPlugin::State {
  State(boost::asio::any_io_executor ex, tarvik::engine::BinaryMessenger& messenger, NativeVersion v,
        std::shared_ptr<HelperClient> h, std::function<void()> accepted)
      : executor(std::move(ex)), channel(messenger, kChannelName), version(std::move(v)), helper(std::move(h)),
        onInstallAccepted(std::move(accepted)), forwards(executor, std::string(kLogger)) {}

  boost::asio::any_io_executor executor;
  tarvik::engine::MethodChannel channel;
  NativeVersion version;
  std::shared_ptr<HelperClient> helper;
  std::function<void()> onInstallAccepted;
  bool closed = false;
  /// The calls forwarded to the install helper. Each holds this state and answers its call,
  /// also after the plug-in has gone.
  tarvik::platform::TaskSet forwards;
};

namespace {

awaitable<void> forwardInstall(std::shared_ptr<FerrowPlugin::State> state, EncodableValue arguments,
                               std::shared_ptr<MethodResult> result) {
  std::exception_ptr failure;
  try {
    auto request = FerrowPlugin::installRequestOf(arguments);
    co_await state->helper->installUpdate(std::move(request));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    answerFailure(*result, failure);
    co_return;
  }
  result->success();
  if (!state->closed && state->onInstallAccepted) state->onInstallAccepted();
}

awaitable<void> forwardResolve(std::shared_ptr<FerrowPlugin::State> state, EncodableValue arguments,
                               std::shared_ptr<MethodResult> result) {
  std::optional<TransactionStatus> status;
  std::exception_ptr failure;
  try {
    std::string transactionId = argumentText(argumentMap(arguments), "transactionId");
    status = co_await state->helper->resolvePendingInstallTransactionAfterExit(std::move(transactionId));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    answerFailure(*result, failure);
    co_return;
  }
  EncodableMap map;
  map[EncodableValue("transactionId")] = EncodableValue(status->transactionId);
  map[EncodableValue("state")] = EncodableValue(status->state);
  map[EncodableValue("resultCode")] = EncodableValue(status->resultCode);
  result->success(EncodableValue(std::move(map)));
}

}  // namespace

FerrowPlugin::FerrowPlugin(boost::asio::any_io_executor executor, tarvik::engine::BinaryMessenger& messenger,
                           NativeVersion version, std::shared_ptr<HelperClient> helper,
                           std::function<void()> onInstallAccepted)
    : state_(std::make_shared<State>(std::move(executor), messenger, std::move(version), std::move(helper),
                                     std::move(onInstallAccepted))) {
  std::weak_ptr<State> weak = state_;
  state_->channel.setMethodCallHandler([weak](const tarvik::engine::MethodCall& call, MethodResult result) {
    auto state = weak.lock();
    if (!state) return result.notImplemented();
    if (call.method == "getCurrentVersionInfo") {
      EncodableMap map;
      map[EncodableValue("version")] = EncodableValue(state->version.version);
      map[EncodableValue("buildNumber")] = textOrNull(state->version.buildNumber);
      return result.success(EncodableValue(std::move(map)));
    }
    if (call.method == "getCurrentVersion") return result.success(textOrNull(state->version.buildNumber));
    auto shared = std::make_shared<MethodResult>(std::move(result));
    if (call.method == "installUpdate") {
      return state->forwards.spawn(forwardInstall(state, call.arguments, shared));
    }
    if (call.method == "resolvePendingInstallTransactionAfterExit") {
      return state->forwards.spawn(forwardResolve(state, call.arguments, shared));
    }
    shared->notImplemented();
  });
}

FerrowPlugin::~FerrowPlugin() {
  state_->closed = true;
  state_->channel.setMethodCallHandler({});
}

}  // namespace ferrow
