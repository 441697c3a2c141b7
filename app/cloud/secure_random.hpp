#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvik {

/// `bytes` bytes from the secure random source, base64url without "=" padding
/// (32 bytes give 43 characters, 24 bytes give 32).
std::string randomUrlSafeText(std::size_t bytes);

/// Base64url without padding of `data`.
std::string base64UrlNoPadding(std::string_view data);
/// Standard base64 with padding of `data`.
std::string base64Standard(std::string_view data);

/// True for exactly 43 characters of [A-Za-z0-9_-]: the shape of a sign-in state,
/// verifier or link token.
bool isLoginSecretShape(std::string_view text);

}  // namespace tarvik
