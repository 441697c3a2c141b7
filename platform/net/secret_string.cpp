#include "platform/net/secret_string.hpp"

#include <openssl/crypto.h>

namespace tarvik::platform {

void wipeMemory(void* data, std::size_t size) noexcept {
  if (data != nullptr && size != 0) OPENSSL_cleanse(data, size);
}

void wipeString(std::string& text) noexcept {
  text.resize(text.capacity());
  wipeMemory(text.data(), text.size());
  text.clear();
}

void SecretString::wipe() noexcept {
  value_.resize(value_.capacity());
  wipeMemory(value_.data(), value_.size());
  value_.clear();
}

}  // namespace tarvik::platform
