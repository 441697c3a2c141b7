#include "platform/vault/secret_service.hpp"

#include "platform/vault/secret_transfer_session.hpp"

#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace tarvik::platform::secret_service {
namespace {

const SecretSchema kSchema = {
    "com.tarvik-hq.tarvik.Credential",
    SECRET_SCHEMA_NONE,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

struct ErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
struct HashTableDeleter {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};

[[noreturn]] void fail(GError* raw, const char* what) {
  std::unique_ptr<GError, ErrorDeleter> error(raw);
  throw SecretServiceError(std::string(what) + ": " + (error && error->message ? error->message : "unknown error"));
}

// Attribute tables borrow the strings; the caller keeps them alive for the call.
std::unique_ptr<GHashTable, HashTableDeleter> attributesOf(const std::string& service, const std::string& account) {
  std::unique_ptr<GHashTable, HashTableDeleter> table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  return table;
}

bool sessionBusConfigured() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
  // The per-user bus that systemd places in the runtime directory.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
  }
  return false;
}

// libsecret keeps entries in its own file instead of the Secret Service when told to, and
// inside a Flatpak sandbox; the transfer session reads only the Secret Service.
bool libsecretUsesTheService() {
  const char* backend = std::getenv("SECRET_BACKEND");
  if (backend != nullptr && *backend != '\0' && std::string_view(backend) != "service") return false;
  std::error_code ec;
  return !std::filesystem::exists("/.flatpak-info", ec);
}

}  // namespace

bool isAvailable() {
  // Without a bus, GLib would try to autolaunch one; never start daemons from here.
  if (!sessionBusConfigured()) return false;
  // The session that lookups use answers the question too, without a second proxy.
  if (transfer::ensureSession()) return true;
  GError* error = nullptr;
  SecretService* service =
      secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  if (error != nullptr) {
    g_error_free(error);
    return false;
  }
  if (service == nullptr) return false;
  g_object_unref(service);
  return true;
}

void store(std::string_view service, std::string_view account, std::string_view label, const std::string& secret) {
  const std::string serviceText(service), accountText(account), labelText(label);
  auto attributes = attributesOf(serviceText, accountText);
  // The value holds the exact bytes (also NULs) in libsecret's secure memory, which it
  // wipes on release.
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  GError* error = nullptr;
  const gboolean ok = secret_password_storev_binary_sync(&kSchema, attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                        labelText.c_str(), value, nullptr, &error);
  secret_value_unref(value);
  if (!ok || error != nullptr) fail(error, "secret_password_store");
}

std::optional<std::string> lookup(std::string_view service, std::string_view account) {
  if (sessionBusConfigured() && libsecretUsesTheService()) {
    if (auto found = transfer::lookup(kSchema.name, service, account)) return std::move(found->secret);
  }
  const std::string serviceText(service), accountText(account);
  auto attributes = attributesOf(serviceText, accountText);
  GError* error = nullptr;
  SecretValue* value = secret_password_lookupv_binary_sync(&kSchema, attributes.get(), nullptr, &error);
  if (error != nullptr) {
    if (value != nullptr) secret_value_unref(value);
    fail(error, "secret_password_lookup");
  }
  if (value == nullptr) return std::nullopt;
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::optional<std::string> result(std::in_place, bytes, length);
  secret_value_unref(value);  // libsecret zeroes its secure memory before freeing it
  return result;
}

void clear(std::string_view service, std::string_view account) {
  const std::string serviceText(service), accountText(account);
  auto attributes = attributesOf(serviceText, accountText);
  GError* error = nullptr;
  secret_password_clearv_sync(&kSchema, attributes.get(), nullptr, &error);
  // FALSE without an error means nothing matched, which is a successful clear.
  if (error != nullptr) fail(error, "secret_password_clear");
}

}  // namespace tarvik::platform::secret_service
