#include "app/updater/ferrow/core/release_signatures.hpp"

#include "app/updater/ferrow/core/feed/feed_fields.hpp"
#include "platform/base/errors.hpp"

#include <sodium.h>

#include <algorithm>

namespace tarvik {
namespace {

bool signatureIsStrictBase64(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  const auto isAlphabet = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
  };
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    if (!isAlphabet(text[i])) return false;
  }
  return true;
}

std::optional<std::vector<unsigned char>> signatureDecodeBase64(std::string_view text) {
  if (sodium_init() < 0) return std::nullopt;
  std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::string signatureBuildText(const std::optional<std::int64_t>& n) { return n ? std::to_string(*n) : "null"; }

}  // namespace

ReleasePublicKeys normalizeReleasePublicKeys(const ReleasePublicKeys& keys) {
  if (keys.empty()) throw platform::FormatError("Release public keys must contain at least one key.");
  ReleasePublicKeys out;
  for (const auto& [rawId, key] : keys) {
    std::string id = trimText(rawId);
    if (id.empty()) throw platform::FormatError("Release public key ids must not be blank.");
    if (std::any_of(out.begin(), out.end(), [&](const auto& entry) { return entry.first == id; })) {
      throw platform::FormatError("Duplicate release public key id: " + id + ".");
    }
    if (key != trimText(key) || !signatureIsStrictBase64(key)) {
      throw platform::FormatError("Release public key " + id + " must be strict base64.");
    }
    const auto decoded = signatureDecodeBase64(key);
    if (!decoded || decoded->size() != crypto_sign_PUBLICKEYBYTES) {
      throw platform::FormatError("Release public key " + id + " must decode to 32 bytes.");
    }
    out.emplace_back(std::move(id), key);
  }
  return out;
}

bool verifyEd25519Signature(const ReleasePublicKeys& keys, const std::optional<ReleaseSignature>& signature,
                            std::string_view message) {
  try {
    if (!signature || signature->algorithm != "ed25519") return false;
    const std::string id = trimText(signature->publicKeyId);
    const std::string value = trimText(signature->value);
    if (id.empty() || value.empty()) return false;
    const auto entry = std::find_if(keys.begin(), keys.end(), [&](const auto& e) { return e.first == id; });
    if (entry == keys.end() || entry->second.empty()) return false;
    const auto key = signatureDecodeBase64(entry->second);
    const auto bytes = signatureDecodeBase64(value);
    if (!key || !bytes || key->size() != crypto_sign_PUBLICKEYBYTES || bytes->size() != crypto_sign_BYTES) return false;
    return crypto_sign_verify_detached(bytes->data(), reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key->data()) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

Ed25519ReleaseIndexSignatureVerifier::Ed25519ReleaseIndexSignatureVerifier(const ReleasePublicKeys& keys)
    : keys_(normalizeReleasePublicKeys(keys)) {}

bool Ed25519ReleaseIndexSignatureVerifier::verify(const ReleaseIndex& index) const {
  try {
    return verifyEd25519Signature(keys_, index.signature, index.canonicalSignatureBytes());
  } catch (const std::exception&) {
    return false;
  }
}

Ed25519ReleaseSignatureVerifier::Ed25519ReleaseSignatureVerifier(const ReleasePublicKeys& keys)
    : keys_(normalizeReleasePublicKeys(keys)) {}

bool Ed25519ReleaseSignatureVerifier::verify(const ReleaseDescriptor& descriptor,
                                             std::optional<std::string_view> message) const {
  try {
    if (message) return verifyEd25519Signature(keys_, descriptor.signature, *message);
    return verifyEd25519Signature(keys_, descriptor.signature, descriptor.canonicalSignatureBytes());
  } catch (const std::exception&) {
    return false;
  }
}

ArtifactVerificationPolicy requireEd25519Signature(const ReleasePublicKeys& keys) {
  auto verifier = std::make_shared<const Ed25519ReleaseSignatureVerifier>(keys);
  return {true, [verifier](const ReleaseDescriptor& descriptor, std::string_view bytes) {
            return verifier->verify(descriptor, bytes);
          }};
}

void ArtifactVerifier::verifyDescriptor(const ReleaseDescriptor& descriptor) const {
  descriptor.validate();
  verifyArtifactUrl(descriptor.artifact.url);
  if (policy_.requireSignature && (!descriptor.signature || isBlank(descriptor.signature->value))) {
    throw platform::StateError("release.json signature is required in production mode.");
  }
  if (descriptor.signature && descriptor.signature->algorithm != "ed25519") {
    throw platform::StateError("Unsupported release.json signature algorithm: " + descriptor.signature->algorithm);
  }
  if (!policy_.verifySignature || !policy_.verifySignature(descriptor, descriptor.canonicalSignatureBytes())) {
    throw platform::StateError("release.json signature verification failed.");
  }
}

void verifyArtifactUrl(std::string_view url) {
  const auto parts = feedAddressParts(url);
  if (parts.scheme != "https" && parts.scheme != "http" && parts.scheme != "file") {
    throw platform::UnsupportedError("Unsupported update URL scheme: " + parts.scheme);
  }
  if (parts.scheme != "file" && parts.host.empty()) {
    throw platform::FormatError("Artifact URL must be exact and absolute: " + std::string(url));
  }
}

void verifyDescriptorMatchesIndexItem(const ReleaseDescriptor& descriptor, const ReleaseIndexItem& item) {
  const auto mismatch = [](std::string_view field, const std::string& expected, const std::string& got) {
    throw platform::FormatError("release.json " + std::string(field) + " does not match app-archive.json: expected " +
                                expected + ", got " + got + ".");
  };
  if (descriptor.version != item.version) mismatch("version", item.version, descriptor.version);
  if (descriptor.buildNumber != item.buildNumber) {
    mismatch("buildNumber", signatureBuildText(item.buildNumber), signatureBuildText(descriptor.buildNumber));
  }
  if (descriptor.platform != item.platform) mismatch("platform", item.platform, descriptor.platform);
  if (descriptor.channel != item.channel) mismatch("channel", item.channel, descriptor.channel);
}

std::string normalizeExpectedPackageId(std::string_view packageId) {
  std::string id = trimText(packageId);
  if (id.empty()) throw platform::ArgumentError("expectedPackageId", "must not be blank", std::string(packageId));
  return id;
}

void verifyDescriptorPackageId(const ReleaseDescriptor& descriptor, std::string_view expectedPackageId) {
  const std::string got = trimText(descriptor.packageId);
  if (got != expectedPackageId) {
    throw platform::FormatError("release.json packageId does not match expected package identity: expected " +
                                std::string(expectedPackageId) + ", got " + got + ".");
  }
}

bool supportsRequiredUpdaterVersion(const ReleaseDescriptor& descriptor) {
  const std::string minimum = trimText(descriptor.minimumUpdaterVersion);
  if (minimum.empty()) return true;
  return compareDesktopVersions(DesktopVersionInfo::fromParts(kUpdaterPackageVersion),
                                DesktopVersionInfo::fromParts(minimum)) >= 0;
}

bool descriptorPolicyAllowsUpdate(const ReleaseDescriptor& descriptor) { return supportsRequiredUpdaterVersion(descriptor); }

}  // namespace tarvik
