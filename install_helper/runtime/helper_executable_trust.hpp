#pragma once

#include "install_helper/runtime/helper_policy.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::helper {

/// Every failure of the executable checks; carries one fixed message.
class WindowsHelperTrustError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Who signed an executable: the certified publisher name and the SHA-256 of the signer
/// certificate's canonical text.
struct AuthenticodeSigner {
  std::string publisher;
  std::string signerCertificateSha256;
  bool operator==(const AuthenticodeSigner&) const = default;
};

/// An executable's trust, taken from one open descriptor.
struct VerifiedExecutableIdentity {
  bool trusted = false;
  std::string publisher;
  std::string signerCertificateSha256;
  std::string sha256;
  std::string path;  // the descriptor's final path, as /proc/self/fd names it
  bool protectedLocation = false;
  std::uint64_t volumeSerial = 0;
  std::array<std::uint8_t, 16> fileId{};
  bool operator==(const VerifiedExecutableIdentity&) const = default;
};

/// What the sealed policy says of the helper itself.
struct HelperTrustPolicy {
  std::string helperSha256;
  bool portable = false;
  runtime::internal::AllowedSigner helperSigner;
  std::vector<std::string> installRoots;
};

/// The detached signature beside an executable: "<path>.sig", canonical JSON of
///   certificate            {"publisher": name, "signerPublicKey": base64 Ed25519 key}
///   certificateSignature   base64 Ed25519 signature of the certificate's canonical text
///                          by one of the trusted root keys
///   fileSha256             the executable's SHA-256, 64 lower-case hexadecimal digits
///   schemaVersion          1
///   signature              base64 Ed25519 signature of fileSha256's text by the signer key
inline constexpr const char* kSignatureSuffix = ".sig";
inline constexpr std::size_t kMaxSignatureBytes = 65'536;

/// Signer keys whose certificates no longer count, in a list a root key signed, beside the
/// helper's policy: canonical JSON of
///   revokedSignerKeys   base64 Ed25519 signer keys, sorted and unique
///   schemaVersion       1
///   sequence            optional, an integer from 0 (0 when absent): each list the
///                       publisher issues numbers one more than the last, so that an
///                       older list never takes the place of a newer one
///   signature           base64 Ed25519 signature, by one of the root keys, of the
///                       canonical text of the other members
/// The root keys themselves are never revoked here; a policy drops a root key instead.
inline constexpr const char* kSignerRevocationFileName = "ferrow_signer_revocations.json";
inline constexpr std::size_t kMaxSignerRevocationBytes = 1'048'576;

struct SignerRevocationList {
  std::int64_t sequence = 0;
  std::vector<std::string> revokedKeys;  // raw 32-byte keys, in the list's order
  bool operator==(const SignerRevocationList&) const = default;
};

/// "signer revocation list is invalid" for a list that is not canonical, not of this form
/// or not signed by one of `rootKeys`.
SignerRevocationList readSignerRevocationList(std::string_view text, std::span<const std::string> rootKeys);
/// From now on in this process, a signature whose certificate names one of these raw signer
/// keys is untrusted. The helper sets them once, from the list beside its policy, before it
/// judges any executable; an empty list revokes nothing.
void setRevokedSignerKeys(std::vector<std::string> rawKeys);

std::string fileSha256Hex(int fd);
/// The path the kernel gives the open descriptor (after every link on the way).
std::string finalHelperPath(int fd);
/// Trusted only when the signature file is well formed, its certificate is signed by one
/// of `rootKeys` (raw 32-byte Ed25519 keys) and names a signer key that is not revoked, its
/// signature covers `fileSha256` and the publisher is not empty. Never throws for a bad signature: it answers untrusted.
bool verifyAuthenticodeSignature(std::string_view signatureText, std::string_view fileSha256,
                                 std::span<const std::string> rootKeys, AuthenticodeSigner& signer);
/// Every directory from "/" to the executable's own is root-owned, writable by no one
/// else and carries no ACL; a link on the way answers false.
bool isProtectedInstallLocation(std::string_view path);
/// Exact comparison: the root is a shorter prefix followed by "/".
bool isPathWithinRoot(std::string_view path, std::string_view root);

/// Windows forms, kept as logic: "\\?\" dropped, "/" to "\", ASCII letters lower-cased,
/// trailing "\" dropped while longer than 3.
std::string foldWindowsPath(std::string_view path);
bool isWindowsPathWithinRoot(std::string_view path, std::string_view root);

VerifiedExecutableIdentity verifyRetainedHelperHandle(int fd, std::string_view expectedPath,
                                                      std::span<const std::string> rootKeys);
/// Same inode, same bytes and same final path. Never throws.
bool handleMatchesFileIdentity(int fd, const VerifiedExecutableIdentity& identity) noexcept;
bool pathMatchesFileIdentity(std::string_view path, const VerifiedExecutableIdentity& identity) noexcept;
/// Opens without following a final link, takes the identity, then opens the path again and
/// requires the same file.
VerifiedExecutableIdentity openFixedHelperExecutable(std::string_view path, std::span<const std::string> rootKeys);
void verifyHelperTrust(const VerifiedExecutableIdentity& identity, const HelperTrustPolicy& sealed, bool protectedMode);

}  // namespace ferrow::helper
