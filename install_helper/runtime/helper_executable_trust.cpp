#include "install_helper/runtime/helper_executable_trust.hpp"

#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/contract_patterns.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/runtime/release_descriptor.hpp"
#include "platform/crypto/sha256.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ferrow::helper {
namespace {

using runtime::internal::JsonValue;

[[noreturn]] void trustFail(const std::string& message) { throw WindowsHelperTrustError(message); }

struct TrustFd {
  int fd = -1;
  explicit TrustFd(int value) : fd(value) {}
  TrustFd(const TrustFd&) = delete;
  TrustFd& operator=(const TrustFd&) = delete;
  ~TrustFd() {
    if (fd >= 0) ::close(fd);
  }
};

bool isValidUtf8Text(std::string_view text) {
  static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int extra = c < 0x80 ? 0 : (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : -1;
    if (extra < 0 || text.size() - i <= static_cast<std::size_t>(extra)) return false;
    char32_t point = extra == 0 ? c : (c & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) {
      const auto n = static_cast<unsigned char>(text[i + k]);
      if ((n & 0xC0) != 0x80) return false;
      point = (point << 6) | (n & 0x3F);
    }
    if (point < kMinimum[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

bool verifyEd25519(std::string_view message, std::string_view signature, std::string_view publicKey) {
  if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     reinterpret_cast<const unsigned char*>(publicKey.data())) == 0;
}

std::string readSignatureFile(const std::string& path) {
  TrustFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.fd < 0) return {};
  struct stat st {};
  if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kMaxSignatureBytes)) return {};
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  if (::pread(fd.fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) return {};
  return text;
}

bool directoryIsProtected(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
         ::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) < 0;
}

std::vector<std::string>& revokedSignerKeys() {
  static std::vector<std::string> keys;
  return keys;
}

}  // namespace

SignerRevocationList readSignerRevocationList(std::string_view text, std::span<const std::string> rootKeys) {
  const auto invalid = [] { trustFail("signer revocation list is invalid"); };
  SignerRevocationList list;
  std::vector<std::string>& revoked = list.revokedKeys;
  try {
    if (text.size() > kMaxSignerRevocationBytes || !runtime::internal::isCanonicalJson(text)) invalid();
    const JsonValue value = runtime::internal::parseJson(text);
    const bool numbered = value.asObject().contains("sequence");
    if (value.asObject().size() != (numbered ? 4u : 3u) || value.at("schemaVersion").asInteger() != 1) invalid();
    if (numbered) list.sequence = value.at("sequence").asInteger();
    if (list.sequence < 0) invalid();
    runtime::internal::JsonObject covered = value.asObject();
    covered.erase("signature");
    const std::string signedText = runtime::internal::serializeCanonicalJson(JsonValue::fromObject(std::move(covered)));
    const std::string signature = runtime::internal::decodeStrictBase64(value.at("signature").asString());
    bool signedByRoot = false;
    for (const std::string& root : rootKeys) signedByRoot = signedByRoot || verifyEd25519(signedText, signature, root);
    if (!signedByRoot) invalid();
    const runtime::internal::JsonArray& keys = value.at("revokedSignerKeys").asArray();
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (i > 0 && !(keys[i - 1].asString() < keys[i].asString())) invalid();
      std::string raw = runtime::internal::decodeStrictBase64(keys[i].asString());
      if (raw.size() != crypto_sign_PUBLICKEYBYTES) invalid();
      revoked.push_back(std::move(raw));
    }
  } catch (const WindowsHelperTrustError&) {
    throw;
  } catch (const std::exception&) {
    invalid();
  }
  return list;
}

void setRevokedSignerKeys(std::vector<std::string> rawKeys) { revokedSignerKeys() = std::move(rawKeys); }

std::string fileSha256Hex(int fd) {
  tarvik::platform::Sha256 hash;
  std::string buffer(65536, '\0');
  off_t offset = 0;
  while (true) {
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) trustFail("helper SHA-256 failed");
    if (got == 0) break;
    hash.update(buffer.data(), static_cast<std::size_t>(got));
    offset += got;
  }
  return tarvik::platform::toHex(hash.finish());
}

std::string finalHelperPath(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string path(4096, '\0');
  const ssize_t n = ::readlink(link.c_str(), path.data(), path.size());
  if (n <= 0) trustFail("final helper path failed");
  if (static_cast<std::size_t>(n) >= path.size()) trustFail("final helper path changed");
  path.resize(static_cast<std::size_t>(n));
  return path;
}

bool verifyAuthenticodeSignature(std::string_view signatureText, std::string_view fileSha256,
                                 std::span<const std::string> rootKeys, AuthenticodeSigner& signer) {
  signer = {};
  try {
    if (!runtime::internal::isCanonicalJson(signatureText)) return false;
    const JsonValue value = runtime::internal::parseJson(signatureText);
    if (value.asObject().size() != 5 || value.at("schemaVersion").asInteger() != 1) return false;
    const JsonValue& certificate = value.at("certificate");
    if (certificate.asObject().size() != 2) return false;
    const std::string certificateText = runtime::internal::serializeCanonicalJson(certificate);
    const std::string publisher = certificate.at("publisher").asString();
    const std::string signerKey = runtime::internal::decodeStrictBase64(certificate.at("signerPublicKey").asString());
    const std::string certificateSignature =
        runtime::internal::decodeStrictBase64(value.at("certificateSignature").asString());
    bool certified = false;
    for (const std::string& root : rootKeys) certified = certified || verifyEd25519(certificateText, certificateSignature, root);
    const std::string& signedDigest = value.at("fileSha256").asString();
    const std::string signature = runtime::internal::decodeStrictBase64(value.at("signature").asString());
    const std::vector<std::string>& revoked = revokedSignerKeys();
    const bool signerRevoked = std::find(revoked.begin(), revoked.end(), signerKey) != revoked.end();
    if (!certified || signerRevoked || signedDigest != fileSha256 || !verifyEd25519(signedDigest, signature, signerKey) ||
        publisher.empty()) {
      return false;
    }
    signer = AuthenticodeSigner{.publisher = publisher, .signerCertificateSha256 = sha256HexOf(certificateText)};
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool isProtectedInstallLocation(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  TrustFd current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (current.fd < 0 || !directoryIsProtected(current.fd)) return false;
  const std::size_t leaf = path.find_last_of('/');
  std::size_t start = 1;
  while (start < leaf) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos || end > leaf) end = leaf;
    const std::string part(path.substr(start, end - start));
    if (part.empty() || part == "." || part == "..") return false;
    TrustFd next(::openat(current.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd < 0 || !directoryIsProtected(next.fd)) return false;
    std::swap(current.fd, next.fd);
    start = end + 1;
  }
  return true;
}

bool isPathWithinRoot(std::string_view path, std::string_view root) {
  return root.size() < path.size() && path.substr(0, root.size()) == root && path[root.size()] == '/';
}

std::string foldWindowsPath(std::string_view path) {
  std::string folded(path.substr(path.rfind("\\\\?\\", 0) == 0 ? 4 : 0));
  for (char& c : folded) {
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  while (folded.size() > 3 && folded.back() == '\\') folded.pop_back();
  return folded;
}

bool isWindowsPathWithinRoot(std::string_view path, std::string_view root) {
  const std::string p = foldWindowsPath(path);
  const std::string r = foldWindowsPath(root);
  return r.size() < p.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '\\';
}

VerifiedExecutableIdentity verifyRetainedHelperHandle(int fd, std::string_view expectedPath,
                                                      std::span<const std::string> rootKeys) {
  if (fd < 0) trustFail("retained helper handle is invalid");
  VerifiedExecutableIdentity identity;
  identity.path = finalHelperPath(fd);
  if (identity.path != expectedPath) trustFail("retained helper path mismatch");
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) trustFail("helper file identity query failed");
  identity.volumeSerial = static_cast<std::uint64_t>(st.st_dev);
  for (int i = 0; i < 8; ++i) identity.fileId[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(st.st_ino) >> (8 * i));
  identity.sha256 = fileSha256Hex(fd);
  AuthenticodeSigner signer;
  identity.trusted =
      verifyAuthenticodeSignature(readSignatureFile(identity.path + kSignatureSuffix), identity.sha256, rootKeys, signer);
  identity.publisher = signer.publisher;
  identity.signerCertificateSha256 = signer.signerCertificateSha256;
  identity.protectedLocation = isProtectedInstallLocation(identity.path);
  if (!handleMatchesFileIdentity(fd, identity)) trustFail("helper replaced during verification");
  return identity;
}

bool handleMatchesFileIdentity(int fd, const VerifiedExecutableIdentity& identity) noexcept {
  if (fd < 0) return false;
  try {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    std::array<std::uint8_t, 16> fileId{};
    for (int i = 0; i < 8; ++i) fileId[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(st.st_ino) >> (8 * i));
    return static_cast<std::uint64_t>(st.st_dev) == identity.volumeSerial && fileId == identity.fileId &&
           fileSha256Hex(fd) == identity.sha256 && finalHelperPath(fd) == identity.path;
  } catch (...) {
    return false;
  }
}

bool pathMatchesFileIdentity(std::string_view path, const VerifiedExecutableIdentity& identity) noexcept {
  try {
    const TrustFd fd(::open(std::string(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return handleMatchesFileIdentity(fd.fd, identity);
  } catch (...) {
    return false;
  }
}

VerifiedExecutableIdentity openFixedHelperExecutable(std::string_view path, std::span<const std::string> rootKeys) {
  const std::string text(path);
  const TrustFd first(::open(text.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (first.fd < 0) trustFail("cannot open fixed helper executable");
  const VerifiedExecutableIdentity identity = verifyRetainedHelperHandle(first.fd, path, rootKeys);
  const TrustFd second(::open(text.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (second.fd < 0 || !handleMatchesFileIdentity(second.fd, identity)) trustFail("helper replaced during verification");
  return identity;
}

void verifyHelperTrust(const VerifiedExecutableIdentity& identity, const HelperTrustPolicy& sealed, bool protectedMode) {
  if (!identity.trusted) trustFail("unsigned or untrusted helper");
  if (sealed.helperSha256 != identity.sha256) trustFail("helper digest mismatch");
  if (sealed.portable) {
    if (protectedMode || sealed.helperSigner.kind != "sha256" || sealed.helperSigner.value != identity.sha256 ||
        !sealed.installRoots.empty()) {
      trustFail("portable helper cannot acquire elevation authority");
    }
    return;
  }
  if (sealed.helperSigner.value.empty() || !isValidUtf8Text(sealed.helperSigner.value)) {
    trustFail("invalid publisher UTF-8");
  }
  if (identity.publisher != sealed.helperSigner.value) trustFail("helper Authenticode publisher mismatch");
  if (protectedMode && !identity.protectedLocation) trustFail("helper is in a user-writable location");
  for (const std::string& root : sealed.installRoots) {
    if (isPathWithinRoot(identity.path, root)) return;
  }
  trustFail("helper is outside sealed install roots");
}

}  // namespace ferrow::helper
