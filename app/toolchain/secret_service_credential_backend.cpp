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

namespace {

std::optional<std::string> lookupEntry(const CredentialKey& key) {
  try {
    return secrets::lookup(key.service(), key.account());
  } catch (const platform::SecretServiceError& e) {
    throw CredentialStoreFailure("lookup", "Secret Service 키링 조회 실패 (" + std::string(e.what()) + ")");
  }
}

}  // namespace

awaitable<std::optional<std::string>> SecretServiceCredentialBackend::lookup(const CredentialKey& key) {
  auto work = [&key] { return lookupEntry(key); };
  co_return co_await platform::runOffLoop(std::move(work));
}

awaitable<std::optional<std::optional<std::string>>> SecretServiceCredentialBackend::lookupIfAvailable(
    const CredentialKey& key) {
  // One trip to the pool: the program's start reads its stored session this way while the
  // loop is busy with the first frames, and a second trip would wait for the loop between.
  auto work = [&key]() -> std::optional<std::optional<std::string>> {
    if (!secrets::isAvailable()) return std::nullopt;
    return lookupEntry(key);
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
