#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarvik::platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

/// Incremental SHA-256 (OpenSSL, hardware-accelerated where the CPU offers it).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::string_view bytes);
  void update(const void* data, std::size_t size);
  /// Ends the hash; the object is reset and can hash again.
  Sha256Digest finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

Sha256Digest sha256(std::string_view bytes);
std::string toHex(const std::uint8_t* data, std::size_t size);
inline std::string toHex(const Sha256Digest& digest) { return toHex(digest.data(), digest.size()); }

}  // namespace tarvik::platform
