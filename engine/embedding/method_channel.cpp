#include "engine/embedding/method_channel.hpp"

#include "platform/async/awaitable.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

namespace tarvik::engine {

namespace {
std::string errorMessage(const MethodError& e) {
  return "PlatformException(" + e.code + ", " + e.message.value_or("null") + ", " + describe(e.details) + ")";
}

MethodReply decodeReply(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return MethodNotImplemented{};
  try {
    return std::visit([](auto&& v) -> MethodReply { return std::move(v); }, StandardMethodCodec::decodeEnvelope(bytes));
  } catch (const platform::FormatError& e) {
    return MethodError{"bad-reply", e.message(), {}};
  }
}
}  // namespace

PlatformException::PlatformException(MethodError error)
    : std::runtime_error(errorMessage(error)), error_(std::move(error)) {}

MissingPluginException::MissingPluginException(const std::string& channel, const std::string& method)
    : std::runtime_error("No implementation found for method " + method + " on channel " + channel) {}

MethodResult::~MethodResult() {
  if (!answered_ && !reply_.sent()) {
    reply_(StandardMethodCodec::encodeErrorEnvelope("no-reply", "the handler dropped the call without answering", {}));
  }
}

void MethodResult::send(std::vector<std::uint8_t> bytes) {
  if (answered_) throw platform::StateError("REPLY_ALREADY_SENT", "a method call was answered twice");
  answered_ = true;
  reply_(std::move(bytes));
}

void MethodResult::success(const EncodableValue& value) { send(StandardMethodCodec::encodeSuccessEnvelope(value)); }

void MethodResult::error(const std::string& code, const std::optional<std::string>& message,
                         const EncodableValue& details) {
  send(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented() { send({}); }

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

MethodChannel::~MethodChannel() {
  if (handlerSet_) messenger_.setMessageHandler(name_, nullptr);
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
  if (!handler) {
    messenger_.setMessageHandler(name_, nullptr);
    handlerSet_ = false;
    return;
  }
  handlerSet_ = true;
  messenger_.setMessageHandler(
      name_, [name = name_, handler = std::move(handler)](std::vector<std::uint8_t> message, BinaryReply reply) {
        MethodCall call;
        try {
          call = StandardMethodCodec::decodeMethodCall(message);
        } catch (const platform::FormatError& e) {
          platform::logWarning("tarvik.engine.embedding", "channel " + name + ": " + e.message());
          reply(StandardMethodCodec::encodeErrorEnvelope("bad-call", e.message(), {}));
          return;
        }
        handler(call, MethodResult(std::move(reply)));
      });
}

void MethodChannel::invokeMethod(const std::string& method, const EncodableValue& arguments,
                                 std::function<void(MethodReply)> onReply) {
  auto bytes = StandardMethodCodec::encodeMethodCall({method, arguments});
  if (!onReply) {
    messenger_.send(name_, std::move(bytes));
    return;
  }
  messenger_.send(name_, std::move(bytes),
                  [onReply = std::move(onReply)](std::vector<std::uint8_t> reply) { onReply(decodeReply(reply)); });
}

awaitable<EncodableValue> MethodChannel::call(std::string method, EncodableValue arguments) {
  const std::string channel = name_;  // the channel may go away while the call waits
  platform::SharedResult<std::vector<std::uint8_t>> answer;
  auto bytes = StandardMethodCodec::encodeMethodCall({method, arguments});
  messenger_.send(name_, std::move(bytes), [answer](std::vector<std::uint8_t> reply) mutable { answer.set(std::move(reply)); });
  const std::vector<std::uint8_t> reply = co_await answer.get();
  if (reply.empty()) throw MissingPluginException(channel, method);
  MethodEnvelope envelope = StandardMethodCodec::decodeEnvelope(reply);
  if (auto* e = std::get_if<MethodError>(&envelope)) throw PlatformException(std::move(*e));
  co_return std::move(std::get<MethodSuccess>(envelope).value);
}

}  // namespace tarvik::engine
