#pragma once

#include "app/contracts/ide_ai_failure.hpp"
#include "app/contracts/ide_ai_reply.hpp"
#include "app/contracts/ide_ai_transport.hpp"
#include "app/contracts/wire/ide_ai_turn.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/cancel_signal.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace tarvik {

/// 32 lower-case hexadecimal digits from 16 bytes of the system's secure random source.
std::string newRequestKey();

/// Sends AI turns: checks the size limits, serialises the turn, hands it with a fresh
/// request key to the transport and parses the reply. Every failure is an `IdeAiFailure`.
/// Keeps no state between turns; any number may be in flight.
class IdeAiClient {
 public:
  explicit IdeAiClient(IdeAiTransport& transport, std::function<std::string()> requestKeyOf = newRequestKey)
      : transport_(transport), requestKeyOf_(std::move(requestKeyOf)) {}

  /// Throws `IdeAiFailure`: `tooLarge` before sending when the turn breaks a limit; the
  /// transport's own kind; `failed` for any other transport error or a malformed reply.
  awaitable<IdeAiReply> turn(IdeAiTurn turn, platform::CancelSignal cancel = {});

 private:
  IdeAiTransport& transport_;
  std::function<std::string()> requestKeyOf_;
};

}  // namespace tarvik
