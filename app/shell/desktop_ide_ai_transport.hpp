#pragma once

#include "app/contracts/ide_ai_failure.hpp"
#include "app/contracts/ide_ai_transport.hpp"

#include <exception>

namespace tarvik {

class UnconfiguredCustomerService;

/// AI turns over the cloud client. Whatever a turn throws reaches the caller as an
/// `IdeAiFailure`, never as a transport or API error.
class DesktopIdeAiTransport final : public IdeAiTransport {
 public:
  /// `client` must outlive the transport.
  explicit DesktopIdeAiTransport(UnconfiguredCustomerService& client) : client_(client) {}

  awaitable<nlohmann::ordered_json> turn(platform::CancelSignal cancel, nlohmann::ordered_json request,
                                         std::string requestKey) override;

  /// The failure kind of anything a turn may throw: server codes first, then HTTP
  /// statuses, time-outs, socket and HTTP-client errors; everything else is `failed`.
  static IdeAiFailureKind kindOf(const std::exception_ptr& error);

 private:
  UnconfiguredCustomerService& client_;
};

}  // namespace tarvik
