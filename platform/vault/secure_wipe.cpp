#include "platform/vault/secure_wipe.hpp"

#include <openssl/crypto.h>

namespace tarvik::platform {

void secureWipe(void* data, std::size_t size) {
  if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

void secureWipe(std::string& text) {
  secureWipe(text.data(), text.capacity());
  text.clear();
}

}  // namespace tarvik::platform
