#pragma once
// Test support: a release descriptor in normalized form and a fixed Ed25519 test key.

#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/release_descriptor.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ferrow::runtime::internal::testing {

struct TestSigningKey {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey{};

  explicit TestSigningKey(unsigned char seedByte) {
    if (sodium_init() < 0) std::abort();
    std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
    seed.fill(seedByte);
    crypto_sign_seed_keypair(publicKey.data(), secretKey.data(), seed.data());
  }

  std::string publicKeyBytes() const { return std::string(publicKey.begin(), publicKey.end()); }

  std::string signatureBase64(const std::string& message) const {
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secretKey.data());
    std::string out(sodium_base64_ENCODED_LEN(signature.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), signature.data(), signature.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.find('\0'));
    return out;
  }
};

inline std::string base64OfBytes(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.find('\0'));
  return out;
}

/// A signer revocation list naming `revoked` (base64 keys, written in the given order),
/// signed by `root`; with `sequence`, numbered so.
inline std::string signerRevocationListText(const TestSigningKey& root, const std::vector<std::string>& revoked,
                                            std::optional<std::int64_t> sequence = std::nullopt) {
  JsonArray keys;
  for (const std::string& key : revoked) keys.push_back(JsonValue::fromString(key));
  JsonObject list;
  list["revokedSignerKeys"] = JsonValue::fromArray(std::move(keys));
  list["schemaVersion"] = JsonValue::fromInteger(1);
  if (sequence) list["sequence"] = JsonValue::fromInteger(*sequence);
  const std::string covered = serializeCanonicalJson(JsonValue::fromObject(list));
  list["signature"] = JsonValue::fromString(root.signatureBase64(covered));
  return serializeCanonicalJson(JsonValue::fromObject(std::move(list)));
}

/// A linux zip descriptor with every member written in normalized form.
inline JsonObject validDescriptorMembers() {
  JsonObject artifact;
  artifact["kind"] = JsonValue::fromString("zip");
  artifact["url"] = JsonValue::fromString("https://releases.example/ferrow-1.3.0.zip");
  artifact["sha256"] = JsonValue::fromString(std::string(64, 'e'));
  artifact["length"] = JsonValue::fromInteger(1024);
  JsonObject install;
  install["strategy"] = JsonValue::fromString("directoryReplace");
  JsonObject signature;
  signature["algorithm"] = JsonValue::fromString("ed25519");
  signature["publicKeyId"] = JsonValue::fromString("release-2026");
  signature["value"] = JsonValue::fromString("");
  JsonObject descriptor;
  descriptor["schemaVersion"] = JsonValue::fromInteger(3);
  descriptor["packageId"] = JsonValue::fromString("ferrow.app");
  descriptor["appName"] = JsonValue::fromString("Ferrow");
  descriptor["version"] = JsonValue::fromString("1.3.0");
  descriptor["buildNumber"] = JsonValue::fromInteger(43);
  descriptor["platform"] = JsonValue::fromString("linux");
  descriptor["channel"] = JsonValue::fromString("stable");
  descriptor["artifact"] = JsonValue::fromObject(std::move(artifact));
  descriptor["install"] = JsonValue::fromObject(std::move(install));
  descriptor["signature"] = JsonValue::fromObject(std::move(signature));
  descriptor["minimumUpdaterVersion"] = JsonValue::fromString("1.0.0");
  descriptor["generatedAt"] = JsonValue::fromString("2026-12-01T10:00:00.000Z");
  return descriptor;
}

/// The members signed with the key: the signature value covers the text with an empty value.
inline std::string signedDescriptorText(JsonObject members, const TestSigningKey& key) {
  const std::string covered = serializeCanonicalJson(JsonValue::fromObject(members));
  auto signature = members.find("signature");
  if (signature != members.end())
    signature->second.object["value"] = JsonValue::fromString(key.signatureBase64(covered));
  return serializeCanonicalJson(JsonValue::fromObject(std::move(members)));
}

}  // namespace ferrow::runtime::internal::testing
