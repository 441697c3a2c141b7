#pragma once

#include "platform/net/secret_string.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::platform {

/// What a TLS server presents: its certificate chain and private key, both PEM.
struct TlsServerIdentity {
  /// The server's certificate followed by the certificates that issued it.
  std::string certificateChainPem;
  SecretString privateKeyPem;
};

/// A certificate authority made in memory for servers on this machine: a fresh P-256 key
/// that never leaves the object and a self-signed authority certificate. Clients trust it
/// by adding `certificatePem` to their own trusted authorities; nothing else does.
class LocalCertificateAuthority {
 public:
  /// Makes a new authority named `commonName`, valid from an hour ago for `lifetime`.
  explicit LocalCertificateAuthority(std::string_view commonName,
                                     std::chrono::hours lifetime = std::chrono::hours(24 * 30));
  ~LocalCertificateAuthority();
  LocalCertificateAuthority(LocalCertificateAuthority&&) noexcept;
  LocalCertificateAuthority& operator=(LocalCertificateAuthority&&) noexcept;

  /// The authority's certificate, PEM.
  const std::string& certificatePem() const;

  /// A server identity signed by this authority, with a key of its own, for the given
  /// host names and IP addresses (at least one of them). Throws `ArgumentError` for a
  /// name that is not a plain DNS name or an address that does not parse.
  TlsServerIdentity issueServerIdentity(const std::vector<std::string>& dnsNames,
                                        const std::vector<std::string>& ipAddresses,
                                        std::chrono::hours lifetime = std::chrono::hours(24 * 30)) const;

  /// A server identity for "localhost" and 127.0.0.1.
  TlsServerIdentity issueLoopbackIdentity() const { return issueServerIdentity({"localhost"}, {"127.0.0.1"}); }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvik::platform
