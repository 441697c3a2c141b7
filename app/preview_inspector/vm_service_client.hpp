#pragma once

#include "platform/async/awaitable_fwd.hpp"
#include "platform/async/subscription.hpp"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace boost::asio {
class any_io_executor;
}

namespace tarvik {

/// The VM service answered a request with a JSON-RPC error. A client whose connection has
/// ended fails every request with the message "Service connection disposed".
class VmServiceRpcError : public std::runtime_error {
 public:
  VmServiceRpcError(int code, std::string message)
      : std::runtime_error(message), code_(code), message_(std::move(message)) {}
  int code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  int code_;
  std::string message_;
};

/// The VM service answered with a sentinel: the isolate (or object) is gone or collected.
class VmServiceSentinel : public std::runtime_error {
 public:
  explicit VmServiceSentinel(std::string kind) : std::runtime_error("Sentinel " + kind), kind_(std::move(kind)) {}
  const std::string& kind() const { return kind_; }

 private:
  std::string kind_;
};

inline constexpr std::string_view kVmServiceConnectionDisposed = "Service connection disposed";

struct VmIsolateRef {
  std::string id;
  std::string name;
};

struct VmIsolateInfo {
  std::string id;
  std::vector<std::string> extensionRpcs;
};

/// One event of the "Extension" or "Isolate" stream.
struct VmServiceEvent {
  std::string streamId;
  std::string kind;
  /// "extensionKind" of an extension event.
  std::string extensionKind;
  /// "extensionRPC" of a ServiceExtensionAdded event.
  std::string extensionRpc;
};

using VmServiceArguments = std::vector<std::pair<std::string, std::string>>;

/// A client of the Dart VM service protocol: the few requests the preview inspector
/// makes, its two event streams and the end of the connection. Loop thread only.
class VmServiceClient {
 public:
  virtual ~VmServiceClient() = default;

  virtual awaitable<std::vector<VmIsolateRef>> getVm() = 0;
  /// Throws `VmServiceSentinel` for a sentinel answer, `VmServiceRpcError` for an error.
  virtual awaitable<VmIsolateInfo> getIsolate(std::string isolateId) = 0;
  virtual awaitable<void> streamListen(std::string streamId) = 0;
  /// Calls a service extension with text arguments; answers the JSON text of the reply's
  /// "result" object.
  virtual awaitable<std::string> callServiceExtension(std::string method, std::string isolateId,
                                                      VmServiceArguments arguments) = 0;

  /// Events of the streams listened to, in arrival order.
  virtual platform::Subscription listenEvents(std::function<void(const VmServiceEvent&)> onEvent) = 0;
  /// Called once when the connection has ended, whoever ended it.
  virtual platform::Subscription listenDone(std::function<void()> onDone) = 0;

  virtual awaitable<void> close() = 0;
};

/// Opens a WebSocket connection to a VM service at a "ws" address.
awaitable<std::shared_ptr<VmServiceClient>> openWebSocketVmServiceClient(boost::asio::any_io_executor executor,
                                                                        std::string uri);

}  // namespace tarvik
