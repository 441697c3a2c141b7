#include "app/contracts/contract_registry.hpp"

#include "platform/base/errors.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace tarvik {

std::string contractTypeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  for (const std::string prefix : {"tarvik::platform::", "tarvik::"}) {
    for (auto at = name.find(prefix); at != std::string::npos; at = name.find(prefix, at)) {
      name.erase(at, prefix.size());
    }
  }
  return name;
}

ContractAlreadyRegisteredError::ContractAlreadyRegisteredError(const std::type_info& contract)
    : std::logic_error("ContractAlreadyRegisteredError: " + contractTypeName(contract) +
                       " 는 이미 등록됐다. 계약마다 구현은 정확히 한 번만 등록한다"),
      contract_(contract) {}

ContractNotRegisteredError::ContractNotRegisteredError(const std::type_info& contract)
    : std::logic_error("ContractNotRegisteredError: " + contractTypeName(contract) +
                       " 가 등록되지 않았다. tarvik_app 부트스트랩의 등록 목록을 확인하라"),
      contract_(contract) {}

void ContractRegistry::store(const std::type_info& type, std::shared_ptr<const void> object) {
  if (!object) throw platform::ArgumentError("object", "비어 있을 수 없다");
  const auto [it, inserted] = entries_.try_emplace(std::type_index(type), std::move(object));
  if (!inserted) throw ContractAlreadyRegisteredError(type);
}

const void* ContractRegistry::find(const std::type_info& type) const {
  const auto it = entries_.find(std::type_index(type));
  if (it == entries_.end()) throw ContractNotRegisteredError(type);
  return it->second.get();
}

}  // namespace tarvik
