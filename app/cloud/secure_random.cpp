#include "app/cloud/secure_random.hpp"

#include "platform/net/secret_string.hpp"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace tarvik {

namespace {
std::string encode(std::string_view data, int variant) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  std::string out(sodium_base64_encoded_len(data.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                    variant);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}
}  // namespace

std::string base64UrlNoPadding(std::string_view data) { return encode(data, sodium_base64_VARIANT_URLSAFE_NO_PADDING); }

std::string base64Standard(std::string_view data) { return encode(data, sodium_base64_VARIANT_ORIGINAL); }

std::string randomUrlSafeText(std::size_t bytes) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  auto text = base64UrlNoPadding(raw);
  platform::wipeString(raw);
  return text;
}

bool isLoginSecretShape(std::string_view text) {
  if (text.size() != 43) return false;
  for (char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace tarvik
