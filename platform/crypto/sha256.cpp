#include "platform/crypto/sha256.hpp"

#include "platform/base/errors.hpp"
#include "platform/crypto/content_hash.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace tarvik::platform {

struct Sha256::Impl {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~Impl() { EVP_MD_CTX_free(ctx); }
  void reset() {
    if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) throw std::runtime_error("SHA-256 init failed");
  }
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) { impl_->reset(); }
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) { update(bytes.data(), bytes.size()); }

void Sha256::update(const void* data, std::size_t size) {
  if (size && EVP_DigestUpdate(impl_->ctx, data, size) != 1) throw std::runtime_error("SHA-256 update failed");
}

Sha256Digest Sha256::finish() {
  Sha256Digest out{};
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(impl_->ctx, out.data(), &len) != 1) throw std::runtime_error("SHA-256 final failed");
  impl_->reset();
  return out;
}

Sha256Digest sha256(std::string_view bytes) {
  Sha256Digest out{};
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return out;
}

std::string toHex(const std::uint8_t* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(size * 2, '0');
  for (std::size_t i = 0; i < size; ++i) {
    out[2 * i] = kDigits[data[i] >> 4];
    out[2 * i + 1] = kDigits[data[i] & 0xF];
  }
  return out;
}

bool isContentHashHex(std::string_view hex) {
  if (hex.size() != 64) return false;
  for (char c : hex) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

ContentHash ContentHash::fromHex(std::string_view hex) {
  if (!isContentHashHex(hex)) {
    throw ArgumentError("hex", "must be 64 lower-case hexadecimal digits", std::string(hex));
  }
  return ContentHash(std::string(hex));
}

std::optional<ContentHash> ContentHash::parse(std::string_view recordForm) {
  constexpr std::string_view kPrefix = "sha256:";
  if (!recordForm.starts_with(kPrefix)) return std::nullopt;
  auto hex = recordForm.substr(kPrefix.size());
  if (!isContentHashHex(hex)) return std::nullopt;
  return ContentHash(std::string(hex));
}

ContentHash contentHashOf(std::string_view bytes) { return ContentHash(toHex(sha256(bytes))); }

}  // namespace tarvik::platform
