#include "app/agent/llm_provider.hpp"

#include "platform/base/errors.hpp"

#include <set>

namespace tarvik {
namespace {

std::string providerIdList(const std::vector<std::shared_ptr<LlmProvider>>& providers) {
  std::string out = "[";
  for (std::size_t i = 0; i < providers.size(); ++i) {
    if (i > 0) out += ", ";
    out += providers[i]->id();
  }
  return out + "]";
}

}  // namespace

LlmProviderRegistry::LlmProviderRegistry(std::vector<std::shared_ptr<LlmProvider>> providers)
    : providers_(std::move(providers)) {
  std::set<std::string> ids;
  for (const auto& provider : providers_) {
    if (!ids.insert(provider->id()).second) {
      throw platform::ArgumentError("providers", "프로바이더 id 가 중복된다 — 선택지가 같은 값을 두 번 들 수 없다",
                                    providerIdList(providers_));
    }
  }
  if (providers_.empty()) {
    throw platform::ArgumentError("providers", "프로바이더가 1개 이상 있어야 세션을 시작할 수 있다", "[]");
  }
}

std::shared_ptr<LlmProvider> LlmProviderRegistry::byId(const std::string& id) const {
  for (const auto& provider : providers_) {
    if (provider->id() == id) return provider;
  }
  return nullptr;
}

std::vector<AgentProvider> LlmProviderRegistry::describe() const {
  std::vector<AgentProvider> out;
  for (const auto& provider : providers_) out.push_back(provider->describe());
  return out;
}

}  // namespace tarvik
