#include "app/toolchain/credential_key.hpp"

#include "platform/base/errors.hpp"

namespace tarvik {

CredentialKey CredentialKey::raw(std::string service, std::string account) {
  if (!service.starts_with(kNamespace)) {
    throw platform::ArgumentError("service", "`com.tarvik-hq.tarvik` 네임스페이스 밖이다 — 다른 앱의 항목과 섞인다",
                                  service);
  }
  if (account.empty()) throw platform::ArgumentError("account", "비어 있을 수 없다");
  return CredentialKey(std::move(service), std::move(account));
}

}  // namespace tarvik
