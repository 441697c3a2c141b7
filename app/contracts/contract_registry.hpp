#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace tarvik {

/// Readable name of a type ("ProcessLauncher"; namespaces of our own are left out).
std::string contractTypeName(const std::type_info& type);

/// A contract type was registered a second time. The first registration stays in place.
class ContractAlreadyRegisteredError : public std::logic_error {
 public:
  explicit ContractAlreadyRegisteredError(const std::type_info& contract);
  std::type_index contract() const { return contract_; }

 private:
  std::type_index contract_;
};

/// A contract type was asked for that nobody registered.
class ContractNotRegisteredError : public std::logic_error {
 public:
  explicit ContractNotRegisteredError(const std::type_info& contract);
  std::type_index contract() const { return contract_; }

 private:
  std::type_index contract_;
};

/// The process-wide services that feature code shares, keyed by their contract type. The
/// composition root fills it once at start-up; each contract is registered exactly once and
/// nothing is ever removed or replaced. Types compare exactly: an object registered under
/// one type is not found under a base or a derived type. Loop thread only.
///
///   registry.registerContract<ProcessLauncher>(std::make_shared<DesktopProcessLauncher>());
///   ProcessLauncher& launcher = registry.get<ProcessLauncher>();
class ContractRegistry {
 public:
  ContractRegistry() = default;
  ContractRegistry(const ContractRegistry&) = delete;
  ContractRegistry& operator=(const ContractRegistry&) = delete;

  /// Stores `object` under `T`; the registry shares its ownership. Throws
  /// `ContractAlreadyRegisteredError` when `T` already holds an object (the first stays),
  /// and `ArgumentError` for a null object.
  template <class T>
  void registerContract(std::shared_ptr<T> object) {
    using Contract = std::remove_cv_t<T>;
    store(typeid(Contract), std::shared_ptr<const void>(std::move(object)));
  }

  /// The object registered under exactly `T`. Throws `ContractNotRegisteredError` otherwise.
  template <class T>
  T& get() const {
    using Contract = std::remove_cv_t<T>;
    return *static_cast<Contract*>(const_cast<void*>(find(typeid(Contract))));
  }

 private:
  void store(const std::type_info& type, std::shared_ptr<const void> object);
  const void* find(const std::type_info& type) const;

  std::unordered_map<std::type_index, std::shared_ptr<const void>> entries_;
};

}  // namespace tarvik
