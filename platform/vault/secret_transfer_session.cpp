#include "platform/vault/secret_transfer_session.hpp"

#include "platform/vault/secure_wipe.hpp"

#include <gio/gio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvik::platform::secret_service::transfer {
namespace {

constexpr const char* kBusName = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";
constexpr const char* kAlgorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";
constexpr std::size_t kPrimeBytes = 128;
constexpr std::size_t kKeyBytes = 16;
constexpr std::size_t kBlockBytes = 16;

struct BignumDeleter {
  void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
struct BnCtxDeleter {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct VariantDeleter {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Bignum = std::unique_ptr<BIGNUM, BignumDeleter>;
using Variant = std::unique_ptr<GVariant, VariantDeleter>;

/// The session the service keeps for this process: its object path and the agreed key.
struct Session {
  GDBusConnection* bus = nullptr;  // the shared session bus connection, held
  std::string path;
  std::array<unsigned char, kKeyBytes> key{};
};

std::mutex sessionMutex;
std::optional<Session> openSession;

void forget(Session& session) {
  secureWipe(session.key.data(), session.key.size());
  if (session.bus != nullptr) g_object_unref(session.bus);
  session.bus = nullptr;
}

void forgetOpenSession() {
  if (!openSession) return;
  forget(*openSession);
  openSession.reset();
}

Variant call(GDBusConnection* bus, const char* path, const char* interface, const char* method, GVariant* parameters,
             const char* replyType) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, kBusName, path, interface, method, parameters,
                                                G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (error != nullptr) g_error_free(error);
  return Variant(reply);
}

std::vector<unsigned char> bytesOf(const BIGNUM* n) {
  std::vector<unsigned char> bytes(static_cast<std::size_t>(BN_num_bytes(n)));
  BN_bn2bin(n, bytes.data());
  return bytes;
}

// HKDF-SHA256 without salt or info over the shared value padded to the prime's length: the
// pseudo-random key is HMAC(zeros, shared), the key the first bytes of HMAC(that, 0x01).
bool deriveKey(const std::array<unsigned char, kPrimeBytes>& shared, std::array<unsigned char, kKeyBytes>& key) {
  std::array<unsigned char, crypto_auth_hmacsha256_BYTES> pseudoRandom{}, expanded{};
  const std::array<unsigned char, crypto_auth_hmacsha256_BYTES> zeroSalt{};
  crypto_auth_hmacsha256_state state;
  const unsigned char counter = 1;
  const bool ok =
      crypto_auth_hmacsha256_init(&state, zeroSalt.data(), zeroSalt.size()) == 0 &&
      crypto_auth_hmacsha256_update(&state, shared.data(), shared.size()) == 0 &&
      crypto_auth_hmacsha256_final(&state, pseudoRandom.data()) == 0 &&
      crypto_auth_hmacsha256_init(&state, pseudoRandom.data(), pseudoRandom.size()) == 0 &&
      crypto_auth_hmacsha256_update(&state, &counter, 1) == 0 && crypto_auth_hmacsha256_final(&state, expanded.data()) == 0;
  if (ok) std::copy_n(expanded.begin(), key.size(), key.begin());
  secureWipe(pseudoRandom.data(), pseudoRandom.size());
  secureWipe(expanded.data(), expanded.size());
  secureWipe(&state, sizeof state);
  return ok;
}

std::optional<Session> negotiate() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (error != nullptr) g_error_free(error);
  if (bus == nullptr) return std::nullopt;
  Session session;
  session.bus = bus;

  std::unique_ptr<BN_CTX, BnCtxDeleter> context(BN_CTX_new());
  Bignum prime(BN_get_rfc2409_prime_1024(nullptr));
  Bignum generator(BN_new());
  Bignum own(BN_secure_new());
  Bignum ownPublic(BN_new());
  // The private exponent: as many random bits as the prime has, from the system's source.
  std::array<unsigned char, kPrimeBytes> random{};
  const bool seeded = sodium_init() >= 0;
  if (seeded) randombytes_buf(random.data(), random.size());
  const bool made = seeded && own && BN_bin2bn(random.data(), static_cast<int>(random.size()), own.get()) != nullptr;
  secureWipe(random.data(), random.size());
  if (!made || !context || !prime || !generator || !ownPublic || BN_set_word(generator.get(), 2) != 1 ||
      BN_cmp(own.get(), prime.get()) >= 0) {
    forget(session);
    return std::nullopt;
  }
  BN_set_flags(own.get(), BN_FLG_CONSTTIME);
  if (BN_is_zero(own.get()) || BN_is_one(own.get()) ||
      BN_mod_exp(ownPublic.get(), generator.get(), own.get(), prime.get(), context.get()) != 1) {
    forget(session);
    return std::nullopt;
  }
  const auto publicBytes = bytesOf(ownPublic.get());
  GVariant* input = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, publicBytes.data(), publicBytes.size(), 1);
  auto reply = call(bus, kServicePath, kServiceInterface, "OpenSession", g_variant_new("(sv)", kAlgorithm, input), "(vo)");
  if (!reply) {
    forget(session);
    return std::nullopt;
  }
  Variant output;
  {
    GVariant* o = nullptr;
    const gchar* path = nullptr;
    g_variant_get(reply.get(), "(v&o)", &o, &path);
    output.reset(o);
    session.path = path;
  }
  gsize peerLength = 0;
  const void* peerBytes = g_variant_is_of_type(output.get(), G_VARIANT_TYPE_BYTESTRING)
                              ? g_variant_get_fixed_array(output.get(), &peerLength, 1)
                              : nullptr;
  Bignum peer(peerBytes ? BN_bin2bn(static_cast<const unsigned char*>(peerBytes), static_cast<int>(peerLength), nullptr)
                        : nullptr);
  Bignum limit(BN_dup(prime.get()));
  Bignum shared(BN_secure_new());
  // A peer value outside 2 … p-2 would pin the shared value to a few known numbers.
  const bool usable = peer && limit && shared && BN_sub_word(limit.get(), 1) == 1 &&
                      BN_cmp(peer.get(), BN_value_one()) > 0 && BN_cmp(peer.get(), limit.get()) < 0;
  std::array<unsigned char, kPrimeBytes> sharedBytes{};
  const bool agreed = usable && BN_mod_exp(shared.get(), peer.get(), own.get(), prime.get(), context.get()) == 1 &&
                      BN_bn2binpad(shared.get(), sharedBytes.data(), static_cast<int>(sharedBytes.size())) ==
                          static_cast<int>(sharedBytes.size()) &&
                      deriveKey(sharedBytes, session.key);
  secureWipe(sharedBytes.data(), sharedBytes.size());
  if (!agreed) {
    // The service keeps the session until we close it or leave the bus.
    call(bus, session.path.c_str(), "org.freedesktop.Secret.Session", "Close", nullptr, "()");
    forget(session);
    return std::nullopt;
  }
  return session;
}

/// The open session, opening one when there is none or the bus went away. Under sessionMutex.
Session* currentSession() {
  if (openSession && g_dbus_connection_is_closed(openSession->bus)) forgetOpenSession();
  if (!openSession) openSession = negotiate();
  return openSession ? &*openSession : nullptr;
}

std::optional<std::string> decrypt(const std::array<unsigned char, kKeyBytes>& key, GVariant* iv, GVariant* value) {
  gsize ivLength = 0, length = 0;
  const auto* ivBytes = static_cast<const unsigned char*>(g_variant_get_fixed_array(iv, &ivLength, 1));
  const auto* bytes = static_cast<const unsigned char*>(g_variant_get_fixed_array(value, &length, 1));
  if (ivLength != kBlockBytes || length == 0 || length % kBlockBytes != 0) return std::nullopt;
  std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> context(EVP_CIPHER_CTX_new());
  if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key.data(), ivBytes) != 1) {
    return std::nullopt;
  }
  std::string plain(length + kBlockBytes, '\0');
  int written = 0, tail = 0;
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  // The final step checks the PKCS#7 padding: a wrong key or a garbled value fails there.
  if (EVP_DecryptUpdate(context.get(), out, &written, bytes, static_cast<int>(length)) != 1 ||
      EVP_DecryptFinal_ex(context.get(), out + written, &tail) != 1) {
    secureWipe(plain);
    return std::nullopt;
  }
  secureWipe(plain.data() + written + tail, plain.size() - static_cast<std::size_t>(written + tail));
  plain.resize(static_cast<std::size_t>(written + tail));
  return plain;
}

// These calls run on pool threads that live as long as the process: OpenSSL's state for the
// thread (its error queue) is let go when the call ends, not kept until the thread exits.
struct ThreadStateRelease {
  ThreadStateRelease() = default;
  ThreadStateRelease(const ThreadStateRelease&) = delete;
  ThreadStateRelease& operator=(const ThreadStateRelease&) = delete;
  ~ThreadStateRelease() { OPENSSL_thread_stop(); }
};

}  // namespace

bool ensureSession() {
  ThreadStateRelease release;
  std::lock_guard lock(sessionMutex);
  return currentSession() != nullptr;
}

std::optional<Found> lookup(std::string_view schema, std::string_view service, std::string_view account) {
  const std::string schemaText(schema), serviceText(service), accountText(account);
  ThreadStateRelease release;
  std::lock_guard lock(sessionMutex);
  Session* session = currentSession();
  if (session == nullptr) return std::nullopt;

  GVariantBuilder attributes;
  g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
  g_variant_builder_add(&attributes, "{ss}", "account", accountText.c_str());
  g_variant_builder_add(&attributes, "{ss}", "service", serviceText.c_str());
  g_variant_builder_add(&attributes, "{ss}", "xdg:schema", schemaText.c_str());
  auto found = call(session->bus, kServicePath, kServiceInterface, "SearchItems",
                    g_variant_new("(a{ss})", &attributes), "(aoao)");
  if (!found) return std::nullopt;
  Variant unlocked(g_variant_get_child_value(found.get(), 0));
  Variant locked(g_variant_get_child_value(found.get(), 1));
  if (g_variant_n_children(unlocked.get()) == 0) {
    if (g_variant_n_children(locked.get()) == 0) return Found{};
    return std::nullopt;  // unlocking may prompt: libsecret does that
  }
  const gchar* item = nullptr;
  g_variant_get_child(unlocked.get(), 0, "&o", &item);
  const std::string itemPath(item);

  const gchar* items[] = {itemPath.c_str()};
  auto secrets = call(session->bus, kServicePath, kServiceInterface, "GetSecrets",
                      g_variant_new("(@aoo)", g_variant_new_objv(items, 1), session->path.c_str()),
                      "(a{o(oayays)})");
  if (!secrets) {
    // Most likely the service no longer knows the session; the next call opens another.
    forgetOpenSession();
    return std::nullopt;
  }
  Variant map(g_variant_get_child_value(secrets.get(), 0));
  Variant entry(g_variant_lookup_value(map.get(), itemPath.c_str(), G_VARIANT_TYPE("(oayays)")));
  if (!entry) return std::nullopt;
  Variant iv(g_variant_get_child_value(entry.get(), 1));
  Variant value(g_variant_get_child_value(entry.get(), 2));
  auto plain = decrypt(session->key, iv.get(), value.get());
  if (!plain) return std::nullopt;
  return Found{std::move(plain)};
}

}  // namespace tarvik::platform::secret_service::transfer
