#pragma once

// Helpers shared by the feed tests: fixtures from testdata and a signing key made per test.

#include "app/updater/ferrow/core/release_signatures.hpp"
#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <array>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace tarvik::feed_test {

inline std::string readTestFile(const std::string& name) {
  std::ifstream in(std::string(TARVIK_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline nlohmann::ordered_json readTestJson(const std::string& name) {
  return nlohmann::ordered_json::parse(readTestFile(name));
}

inline std::string toBase64(const unsigned char* data, std::size_t size) {
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

/// An Ed25519 key pair made for one test; never stored anywhere.
struct TestSigningKey {
  std::string id = "release-0123456789abcdef01234567";
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey{};

  TestSigningKey() {
    if (sodium_init() < 0) throw platform::StateError("SODIUM_INIT");
    crypto_sign_keypair(publicKey.data(), secretKey.data());
  }
  ~TestSigningKey() { sodium_memzero(secretKey.data(), secretKey.size()); }

  ReleasePublicKeys keys() const { return {{id, toBase64(publicKey.data(), publicKey.size())}}; }

  std::string sign(std::string_view message) const {
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secretKey.data());
    return toBase64(signature.data(), signature.size());
  }

  /// The document with its "signature" made over the canonical bytes that `parse` gives.
  template <typename Record>
  nlohmann::ordered_json signedDocument(nlohmann::ordered_json document, const std::string& algorithm = "ed25519") const {
    // The type is spelled out: inside a template, clang 16 never destroys the value that a
    // braced list assigned to an element replaces.
    document["signature"] = nlohmann::ordered_json{{"algorithm", algorithm}, {"publicKeyId", id}, {"value", ""}};
    const Record unsigned_ = Record::fromJson(document);
    document["signature"]["value"] = sign(unsigned_.canonicalSignatureBytes());
    return document;
  }
};

}  // namespace tarvik::feed_test
