#include "app/toolchain/secret_service_credential_backend.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/vault/secret_service.hpp"

namespace tarvik {
namespace {

namespace secrets = platform::secret_service;

}  // namespace

awaitable<bool> SecretServiceCredentialBackend::isAvailable() {
  auto work = [] { return secrets::isAvailable(); };
  co_return co_await platform::runOffLoop(std::move(work));
}

awaitable<void> SecretServiceCredentialBackend::store(const CredentialKey& key, const std::string& secret) {
  // The secret is borrowed, not copied: the caller's frame outlives the call.
  auto work = [&key, &secret, label = key.targetName()] {
    try {
      secrets::store(key.service(), key.account(), label, secret);
    } catch (const platform::SecretServiceError& e) {
      throw CredentialStoreFailure("store", "Secret Service 키링 저장 실패 (" + std::string(e.what()) + ")");
    }
  };
  co_await platform::runOffLoop(std::move(work));
}

awaitable<std::optional<std::string>> SecretServiceCredentialBackend::lookup(const CredentialKey& key) {
  auto work = [&key] {
    try {
      return secrets::lookup(key.service(), key.account());
    } catch (const platform::SecretServiceError& e) {
      throw CredentialStoreFailure("lookup", "Secret Service 키링 조회 실패 (" + std::string(e.what()) + ")");
    }
  };
  co_return co_await platform::runOffLoop(std::move(work));
}

awaitable<void> SecretServiceCredentialBackend::clear(const CredentialKey& key) {
  auto work = [&key] {
    try {
      secrets::clear(key.service(), key.account());
    } catch (const platform::SecretServiceError& e) {
      throw CredentialStoreFailure("clear", "Secret Service 키링 삭제 실패 (" + std::string(e.what()) + ")");
    }
  };
  co_await platform::runOffLoop(std::move(work));
}

}  // namespace tarvik
