#pragma once

#include "app/updater/ferrow/core/feed/release_descriptor.hpp"
#include "app/updater/ferrow/core/feed/release_index.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

/// The updater's own version, which a descriptor's "minimumUpdaterVersion" is held against.
inline constexpr std::string_view kUpdaterPackageVersion = "3.2.3";

/// Key id to the base64 text of a 32-byte Ed25519 public key, in configuration order.
using ReleasePublicKeys = std::vector<std::pair<std::string, std::string>>;

/// Ids trimmed; refuses an empty set, blank or repeated ids, and keys that are not strict
/// padded base64 of exactly 32 bytes (`FormatError`).
ReleasePublicKeys normalizeReleasePublicKeys(const ReleasePublicKeys& keys);

/// Pure Ed25519 over `message`; false for any malformed key or signature text.
bool verifyEd25519Signature(const ReleasePublicKeys& keys, const std::optional<ReleaseSignature>& signature,
                            std::string_view message);

/// Checks the index's signature over its canonical bytes. Never throws.
class Ed25519ReleaseIndexSignatureVerifier {
 public:
  /// Throws what `normalizeReleasePublicKeys` throws.
  explicit Ed25519ReleaseIndexSignatureVerifier(const ReleasePublicKeys& keys);
  bool verify(const ReleaseIndex& index) const;

 private:
  ReleasePublicKeys keys_;
};

/// Checks a descriptor's signature over the given bytes, or its canonical bytes. Never throws.
class Ed25519ReleaseSignatureVerifier {
 public:
  explicit Ed25519ReleaseSignatureVerifier(const ReleasePublicKeys& keys);
  bool verify(const ReleaseDescriptor& descriptor, std::optional<std::string_view> message = std::nullopt) const;

 private:
  ReleasePublicKeys keys_;
};

/// Whether a descriptor must be signed, and who checks the signature.
struct ArtifactVerificationPolicy {
  bool requireSignature = true;
  std::function<bool(const ReleaseDescriptor&, std::string_view canonicalBytes)> verifySignature;
};

/// The one policy in use: signature required, checked with the given keys.
ArtifactVerificationPolicy requireEd25519Signature(const ReleasePublicKeys& keys);

/// Applies the artifact policy to a descriptor before it is offered or downloaded.
class ArtifactVerifier {
 public:
  explicit ArtifactVerifier(ArtifactVerificationPolicy policy) : policy_(std::move(policy)) {}
  /// Validates, checks the artifact address and the signature; throws `FormatError`,
  /// `UnsupportedError` or `StateError` with the refusal.
  void verifyDescriptor(const ReleaseDescriptor& descriptor) const;

 private:
  ArtifactVerificationPolicy policy_;
};

/// Schemes "https", "http" and "file"; a web address needs a host.
void verifyArtifactUrl(std::string_view url);

/// Refuses a descriptor whose version, build number, platform or channel differs from
/// the index item that pointed to it (`FormatError`).
void verifyDescriptorMatchesIndexItem(const ReleaseDescriptor& descriptor, const ReleaseIndexItem& item);

/// Trimmed; blank throws `ArgumentError` on "expectedPackageId".
std::string normalizeExpectedPackageId(std::string_view packageId);

/// Refuses a descriptor for another package (`FormatError`).
void verifyDescriptorPackageId(const ReleaseDescriptor& descriptor, std::string_view expectedPackageId);

/// False when the descriptor needs a newer updater than this one.
bool supportsRequiredUpdaterVersion(const ReleaseDescriptor& descriptor);
bool descriptorPolicyAllowsUpdate(const ReleaseDescriptor& descriptor);

}  // namespace tarvik
