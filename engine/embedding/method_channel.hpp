#pragma once

#include "engine/embedding/binary_messenger.hpp"
#include "engine/embedding/standard_codec.hpp"
#include "platform/async/awaitable_fwd.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace tarvik::engine {

/// Nobody implements the method (no handler on the channel, or the handler said so).
struct MethodNotImplemented {
  bool operator==(const MethodNotImplemented&) const = default;
};

using MethodReply = std::variant<MethodSuccess, MethodError, MethodNotImplemented>;

/// A call answered with an error by the other side.
class PlatformException : public std::runtime_error {
 public:
  explicit PlatformException(MethodError error);
  const MethodError& error() const { return error_; }

 private:
  MethodError error_;
};

/// A call that nobody implements.
class MissingPluginException : public std::runtime_error {
 public:
  MissingPluginException(const std::string& channel, const std::string& method);
};

/// The answer to one incoming method call: success, an error or not implemented,
/// exactly once (a second answer throws StateError REPLY_ALREADY_SENT). A result dropped
/// without an answer answers with the error "no-reply", so the caller never waits for
/// ever.
class MethodResult {
 public:
  explicit MethodResult(BinaryReply reply) : reply_(std::move(reply)) {}
  MethodResult(MethodResult&&) noexcept = default;
  MethodResult& operator=(MethodResult&&) noexcept = default;
  ~MethodResult();

  void success(const EncodableValue& value = {});
  void error(const std::string& code, const std::optional<std::string>& message = std::nullopt,
             const EncodableValue& details = {});
  void notImplemented();
  bool answered() const { return answered_; }

 private:
  void send(std::vector<std::uint8_t> bytes);
  BinaryReply reply_;
  bool answered_ = false;
};

using MethodCallHandler = std::function<void(const MethodCall& call, MethodResult result)>;

/// A named channel of method calls with the standard method codec, on either end of a
/// messenger. A channel that set a call handler removes it when destroyed.
class MethodChannel {
 public:
  MethodChannel(BinaryMessenger& messenger, std::string name);
  ~MethodChannel();
  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  const std::string& name() const { return name_; }
  /// Handles the calls from the other end; an empty handler removes it.
  void setMethodCallHandler(MethodCallHandler handler);
  /// Calls `method`; `onReply`, when given, hears the answer once. A reply that cannot
  /// be decoded arrives as the error "bad-reply".
  void invokeMethod(const std::string& method, const EncodableValue& arguments = {},
                    std::function<void(MethodReply)> onReply = nullptr);
  /// Calls `method` and waits for the value; PlatformException for an error answer,
  /// MissingPluginException when nobody implements it, FormatError for a reply that
  /// cannot be decoded.
  awaitable<EncodableValue> call(std::string method, EncodableValue arguments = {});

 private:
  BinaryMessenger& messenger_;
  std::string name_;
  bool handlerSet_ = false;
};

}  // namespace tarvik::engine
