#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/cancel_signal.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace tarvik {

/// The one way AI turns reach the cloud service (implemented over the cloud API client).
/// Cancelling the signal aborts the call. Failures should be thrown as `IdeAiFailure`.
class IdeAiTransport {
 public:
  virtual ~IdeAiTransport() = default;
  virtual awaitable<nlohmann::ordered_json> turn(platform::CancelSignal cancel, nlohmann::ordered_json request,
                                                 std::string requestKey) = 0;
};

}  // namespace tarvik
