#include "app/contracts/ide_ai_client.hpp"

#include "platform/base/errors.hpp"
#include "platform/crypto/sha256.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <exception>
#include <optional>

namespace tarvik {

std::string newRequestKey() {
  if (sodium_init() < 0) throw platform::StateError("SECURE_RANDOM_UNAVAILABLE");
  std::array<std::uint8_t, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  return platform::toHex(bytes.data(), bytes.size());
}

awaitable<IdeAiReply> IdeAiClient::turn(IdeAiTurn turn, platform::CancelSignal cancel) {
  if (!IdeAiLimits::allows(turn)) throw IdeAiFailure(IdeAiFailureKind::tooLarge);
  std::string key = requestKeyOf_();
  nlohmann::ordered_json request = std::move(turn).toJson();

  std::optional<nlohmann::ordered_json> reply;
  std::exception_ptr failure;
  try {
    reply.emplace(co_await transport_.turn(std::move(cancel), std::move(request), std::move(key)));
  } catch (const IdeAiFailure&) {
    failure = std::current_exception();
  } catch (...) {
    failure = std::make_exception_ptr(IdeAiFailure(IdeAiFailureKind::failed));
  }
  if (failure) std::rethrow_exception(failure);

  try {
    co_return IdeAiReply::fromJson(*reply);
  } catch (const platform::FormatError&) {
    throw IdeAiFailure(IdeAiFailureKind::failed);
  }
}

}  // namespace tarvik
