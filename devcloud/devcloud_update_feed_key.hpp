#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarvik::devcloud {

/// The Ed25519 key that signs the update feed. Its seed lives in one file of devcloud's
/// data folder, made on first use with mode 0600 and refused when anyone else may read
/// it; the secret never leaves this object except as signatures, and is wiped with it.
/// The key id is "release-" and the first 12 bytes of the public key's SHA-256 in hex,
/// the form the client's configuration expects.
class ReleaseSigningKey {
 public:
  /// Reads the key at `path`, or makes one there when the file does not exist. Two
  /// processes making it at once end up with the same key. Throws `FormatError` for a
  /// file that is not a private 32-byte seed, and `std::system_error` for I/O failures.
  static ReleaseSigningKey loadOrCreate(const std::filesystem::path& path);

  ReleaseSigningKey(const ReleaseSigningKey&) = delete;
  ReleaseSigningKey& operator=(const ReleaseSigningKey&) = delete;
  ReleaseSigningKey(ReleaseSigningKey&& other) noexcept;
  ReleaseSigningKey& operator=(ReleaseSigningKey&&) = delete;
  ~ReleaseSigningKey();

  const std::string& keyId() const { return keyId_; }
  /// The public key as padded base64 (44 characters).
  const std::string& publicKey() const { return publicKey_; }
  /// The detached Ed25519 signature of `message`, as padded base64.
  std::string sign(std::string_view message) const;

 private:
  ReleaseSigningKey() = default;

  std::array<unsigned char, 64> secret_{};
  std::string keyId_;
  std::string publicKey_;
};

}  // namespace tarvik::devcloud
