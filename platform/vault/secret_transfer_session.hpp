#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvik::platform::secret_service {

/// Reads secrets straight over the session bus, through one encrypted transfer session per
/// process ("dh-ietf1024-sha256-aes128-cbc-pkcs7": a Diffie-Hellman key agreement, then
/// AES-128 in CBC mode with a key derived by HKDF-SHA256), with OpenSSL doing the arithmetic.
/// A lookup takes two round trips (search, then fetch); the session costs one, once.
///
/// It answers only what it can answer alone: an unlocked entry's secret, or that nothing
/// matches. A locked entry (which needs the service's unlock prompt), a refused or garbled
/// exchange or a session the service forgot gives nothing, and the caller asks libsecret,
/// whose answer and errors stand as before. The session key lives in this process's memory
/// only and is never written anywhere.
namespace transfer {

/// What a direct lookup found.
struct Found {
  /// The stored secret, or nothing when no entry matches.
  std::optional<std::string> secret;
};

/// The secret of the entry of `schema` with these two attributes, or nothing when this
/// path cannot answer (see above). Blocking: run it off the event loop.
std::optional<Found> lookup(std::string_view schema, std::string_view service, std::string_view account);

/// True once a transfer session is open with the service on the session bus (opening one
/// if needed): a Secret Service answers there.
bool ensureSession();

}  // namespace transfer
}  // namespace tarvik::platform::secret_service
