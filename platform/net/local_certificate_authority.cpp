#include "platform/net/local_certificate_authority.hpp"

#include "platform/base/errors.hpp"

#include <boost/asio/ip/address.hpp>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <array>

namespace tarvik::platform {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct NamesFree {
  void operator()(GENERAL_NAMES* names) const { GENERAL_NAMES_free(names); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;
using NamesPtr = std::unique_ptr<GENERAL_NAMES, NamesFree>;

[[noreturn]] void authorityFail(const char* step) { throw StateError("TLS_AUTHORITY", step); }

void authorityCheck(int result, const char* step) {
  if (result <= 0) authorityFail(step);
}

KeyPtr authorityNewKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) authorityFail("key generation failed");
  return key;
}

void authoritySetSerial(X509* cert) {
  std::array<unsigned char, 16> bytes{};
  authorityCheck(RAND_bytes(bytes.data(), static_cast<int>(bytes.size())), "random serial failed");
  bytes[0] &= 0x7f;
  bytes[0] |= 0x01;  // positive and never zero
  BIGNUM* number = BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr);
  if (number == nullptr) authorityFail("serial failed");
  ASN1_INTEGER* serial = BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert));
  BN_free(number);
  if (serial == nullptr) authorityFail("serial failed");
}

void authorityAddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) authorityFail("certificate extension failed");
  const int added = X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
  authorityCheck(added, "certificate extension failed");
}

CertPtr authorityNewCertificate(EVP_PKEY* key, std::string_view commonName, std::chrono::hours lifetime) {
  CertPtr cert(X509_new());
  if (!cert) authorityFail("certificate allocation failed");
  authorityCheck(X509_set_version(cert.get(), 2), "certificate version failed");
  authoritySetSerial(cert.get());
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(lifetime.count()) * 3600);
  authorityCheck(X509_set_pubkey(cert.get(), key), "certificate key failed");
  const std::string name(commonName);
  authorityCheck(X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_UTF8,
                                            reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0),
                 "certificate name failed");
  return cert;
}

std::string authorityPemOf(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  authorityCheck(PEM_write_bio_X509(bio.get(), cert), "certificate encoding failed");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

SecretString authorityPemOf(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_secmem()));
  if (!bio) bio.reset(BIO_new(BIO_s_mem()));
  authorityCheck(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr), "key encoding failed");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  SecretString pem(std::string_view(data, static_cast<std::size_t>(size)));
  wipeMemory(data, static_cast<std::size_t>(size));
  return pem;
}

bool authorityIsDnsName(const std::string& name) {
  if (name.empty() || name.size() > 253 || name.front() == '.' || name.back() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
  });
}

void authorityPushName(GENERAL_NAMES* names, int type, ASN1_STRING* value) {
  GENERAL_NAME* name = GENERAL_NAME_new();
  if (name == nullptr) {
    ASN1_STRING_free(value);
    authorityFail("subject name failed");
  }
  GENERAL_NAME_set0_value(name, type, value);
  if (sk_GENERAL_NAME_push(names, name) <= 0) {
    GENERAL_NAME_free(name);
    authorityFail("subject name failed");
  }
}

NamesPtr authoritySubjectNames(const std::vector<std::string>& dnsNames, const std::vector<std::string>& ipAddresses) {
  if (dnsNames.empty() && ipAddresses.empty()) throw ArgumentError("names", "at least one name or address is needed");
  NamesPtr names(sk_GENERAL_NAME_new_null());
  if (!names) authorityFail("subject name failed");
  for (const auto& dns : dnsNames) {
    if (!authorityIsDnsName(dns)) throw ArgumentError("dnsNames", "not a plain host name", dns);
    ASN1_IA5STRING* value = ASN1_IA5STRING_new();
    if (value == nullptr || ASN1_STRING_set(value, dns.data(), static_cast<int>(dns.size())) <= 0) {
      ASN1_IA5STRING_free(value);
      authorityFail("subject name failed");
    }
    authorityPushName(names.get(), GEN_DNS, value);
  }
  for (const auto& text : ipAddresses) {
    boost::system::error_code error;
    const auto address = boost::asio::ip::make_address(text, error);
    if (error) throw ArgumentError("ipAddresses", "not an IP address", text);
    ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
    bool set = false;
    if (value != nullptr && address.is_v4()) {
      const auto bytes = address.to_v4().to_bytes();
      set = ASN1_OCTET_STRING_set(value, bytes.data(), static_cast<int>(bytes.size())) > 0;
    } else if (value != nullptr) {
      const auto bytes = address.to_v6().to_bytes();
      set = ASN1_OCTET_STRING_set(value, bytes.data(), static_cast<int>(bytes.size())) > 0;
    }
    if (!set) {
      ASN1_OCTET_STRING_free(value);
      authorityFail("subject address failed");
    }
    authorityPushName(names.get(), GEN_IPADD, value);
  }
  return names;
}

}  // namespace

struct LocalCertificateAuthority::Impl {
  KeyPtr key;
  CertPtr cert;
  std::string pem;
};

LocalCertificateAuthority::LocalCertificateAuthority(std::string_view commonName, std::chrono::hours lifetime)
    : impl_(std::make_unique<Impl>()) {
  impl_->key = authorityNewKey();
  impl_->cert = authorityNewCertificate(impl_->key.get(), commonName, lifetime);
  X509* cert = impl_->cert.get();
  authorityCheck(X509_set_issuer_name(cert, X509_get_subject_name(cert)), "issuer failed");
  authorityAddExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
  authorityAddExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  authorityAddExtension(cert, cert, NID_subject_key_identifier, "hash");
  authorityCheck(X509_sign(cert, impl_->key.get(), EVP_sha256()), "signing failed");
  impl_->pem = authorityPemOf(cert);
}

LocalCertificateAuthority::~LocalCertificateAuthority() = default;
LocalCertificateAuthority::LocalCertificateAuthority(LocalCertificateAuthority&&) noexcept = default;
LocalCertificateAuthority& LocalCertificateAuthority::operator=(LocalCertificateAuthority&&) noexcept = default;

const std::string& LocalCertificateAuthority::certificatePem() const { return impl_->pem; }

TlsServerIdentity LocalCertificateAuthority::issueServerIdentity(const std::vector<std::string>& dnsNames,
                                                                 const std::vector<std::string>& ipAddresses,
                                                                 std::chrono::hours lifetime) const {
  const auto names = authoritySubjectNames(dnsNames, ipAddresses);
  auto key = authorityNewKey();
  const std::string commonName = dnsNames.empty() ? ipAddresses.front() : dnsNames.front();
  auto cert = authorityNewCertificate(key.get(), commonName, lifetime);
  X509* issuer = impl_->cert.get();
  authorityCheck(X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer)), "issuer failed");
  authorityAddExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
  authorityAddExtension(cert.get(), issuer, NID_key_usage, "critical,digitalSignature");
  authorityAddExtension(cert.get(), issuer, NID_ext_key_usage, "serverAuth");
  authorityAddExtension(cert.get(), issuer, NID_authority_key_identifier, "keyid:always");
  authorityCheck(X509_add1_ext_i2d(cert.get(), NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT),
                 "subject names failed");
  authorityCheck(X509_sign(cert.get(), impl_->key.get(), EVP_sha256()), "signing failed");
  TlsServerIdentity identity;
  identity.certificateChainPem = authorityPemOf(cert.get()) + impl_->pem;
  identity.privateKeyPem = authorityPemOf(key.get());
  return identity;
}

}  // namespace tarvik::platform
