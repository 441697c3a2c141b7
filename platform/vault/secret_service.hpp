#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvik::platform {

/// A call to the Secret Service failed; the message is the service's own (it never holds
/// the secret).
class SecretServiceError : public std::runtime_error {
 public:
  explicit SecretServiceError(const std::string& message) : std::runtime_error(message) {}
};

/// The desktop's Secret Service (the keyring daemon on the session bus), through
/// libsecret. Entries are generic passwords of one schema, "com.tarvik-hq.tarvik.Credential",
/// addressed by the two attributes "service" and "account". Lookups and the availability
/// check go through this process's own encrypted transfer session where it can answer
/// (`secret_transfer_session.hpp`), the rest through libsecret. Every call blocks on D-Bus
/// round trips: run it off the event loop.
namespace secret_service {

/// True when a session bus is reachable and a Secret Service answers on it.
bool isAvailable();

/// Stores `secret` (its bytes, as given) in the default collection under a label,
/// replacing an entry with the same attributes.
void store(std::string_view service, std::string_view account, std::string_view label,
           const std::string& secret);

/// The stored secret, or nothing when no entry matches. The caller owns the returned
/// copy and should wipe it when done.
std::optional<std::string> lookup(std::string_view service, std::string_view account);

/// Removes matching entries; a missing entry is not an error.
void clear(std::string_view service, std::string_view account);

}  // namespace secret_service
}  // namespace tarvik::platform
