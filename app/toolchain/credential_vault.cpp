#include "app/toolchain/credential_vault.hpp"

#include "app/toolchain/secret_service_credential_backend.hpp"
#include "platform/base/errors.hpp"
#include "platform/vault/secure_wipe.hpp"

namespace tarvik {

CredentialVaultUnavailable::CredentialVaultUnavailable(std::string message)
    : std::runtime_error("CredentialVaultUnavailable: " + message +
                         ". 자격증명은 OS 자격증명 저장소에만 보관한다 — 평문 파일·워크스페이스·환경변수로 물러서는 "
                         "경로는 없다"),
      message_(std::move(message)) {}

CredentialStoreFailure::CredentialStoreFailure(std::string operation, std::string message)
    : std::runtime_error("CredentialStoreFailure(" + operation + "): " + message),
      operation_(std::move(operation)),
      message_(std::move(message)) {}

OsCredentialVault::OsCredentialVault(std::shared_ptr<CredentialStoreBackend> backend) : backend_(std::move(backend)) {
  if (!backend_) throw platform::ArgumentError("backend", "비어 있을 수 없다");
}

std::shared_ptr<OsCredentialVault> OsCredentialVault::desktop() {
  return std::make_shared<OsCredentialVault>(std::make_shared<SecretServiceCredentialBackend>());
}

awaitable<void> OsCredentialVault::requireStore() {
  const bool available = co_await backend_->isAvailable();
  if (!available) throw CredentialVaultUnavailable(backend_->storeName() + " 을(를) 쓸 수 없다");
}

awaitable<void> OsCredentialVault::store(const CredentialKey& key, std::string secret) {
  platform::WipeOnExit wipeSecret(secret);
  if (secret.empty()) {
    throw platform::ArgumentError("secret", "빈 값을 보관하지 않는다 — 「지우기」와 구분되지 않는다", "<redacted>");
  }
  co_await requireStore();
  co_await backend_->store(key, secret);
  auto readBack = co_await backend_->lookup(key);
  const bool same = readBack && *readBack == secret;
  if (readBack) platform::secureWipe(*readBack);
  if (!same) {
    throw CredentialStoreFailure("store", backend_->storeName() + " 에서 다시 읽은 값이 저장한 값과 다르다");
  }
}

awaitable<std::optional<std::optional<std::string>>> CredentialStoreBackend::lookupIfAvailable(
    const CredentialKey& key) {
  if (!co_await isAvailable()) co_return std::nullopt;
  co_return co_await lookup(key);
}

awaitable<std::optional<std::string>> OsCredentialVault::lookup(const CredentialKey& key) {
  auto found = co_await backend_->lookupIfAvailable(key);
  if (!found) throw CredentialVaultUnavailable(backend_->storeName() + " 을(를) 쓸 수 없다");
  co_return std::move(*found);
}

awaitable<void> OsCredentialVault::clear(const CredentialKey& key) {
  co_await requireStore();
  co_await backend_->clear(key);
}

}  // namespace tarvik
