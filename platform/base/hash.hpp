#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace tarvik::platform {

namespace detail {

inline void hashCombine(std::size_t& seed, std::size_t value) {
  // 64-bit variant of the boost mixing step.
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 12) + (seed >> 4);
}

template <class T>
std::size_t hashOne(const T& value);

template <class T>
struct HashOne {
  std::size_t operator()(const T& value) const {
    if constexpr (std::is_floating_point_v<T>) {
      // Equal doubles hash equal: -0.0 == 0.0.
      return std::hash<T>{}(value == T(0) ? T(0) : value);
    } else if constexpr (std::is_enum_v<T>) {
      return std::hash<std::underlying_type_t<T>>{}(static_cast<std::underlying_type_t<T>>(value));
    } else {
      return std::hash<T>{}(value);
    }
  }
};

template <class T>
struct HashOne<std::optional<T>> {
  std::size_t operator()(const std::optional<T>& value) const {
    return value ? hashOne(*value) * 31 + 1 : 0x51ed27;
  }
};

template <class T, class A>
struct HashOne<std::vector<T, A>> {
  std::size_t operator()(const std::vector<T, A>& values) const {
    std::size_t seed = values.size();
    for (const auto& v : values) hashCombine(seed, hashOne(v));
    return seed;
  }
};

template <class K, class V, class C, class A>
struct HashOne<std::map<K, V, C, A>> {
  std::size_t operator()(const std::map<K, V, C, A>& values) const {
    std::size_t seed = values.size();
    for (const auto& [k, v] : values) {
      hashCombine(seed, hashOne(k));
      hashCombine(seed, hashOne(v));
    }
    return seed;
  }
};

template <class... Ts>
struct HashOne<std::variant<Ts...>> {
  std::size_t operator()(const std::variant<Ts...>& value) const {
    std::size_t seed = value.index();
    std::visit([&](const auto& v) { hashCombine(seed, hashOne(v)); }, value);
    return seed;
  }
};

template <>
struct HashOne<std::monostate> {
  std::size_t operator()(const std::monostate&) const { return 0; }
};

template <class T>
struct HashOne<std::shared_ptr<T>> {
  std::size_t operator()(const std::shared_ptr<T>& value) const {
    return std::hash<const void*>{}(value.get());
  }
};

template <class T>
std::size_t hashOne(const T& value) {
  return HashOne<T>{}(value);
}

}  // namespace detail

/// Hash of a record over its fields in declaration order. Doubles hash so that values
/// that compare equal (0.0 and -0.0) hash equal; optionals, vectors, maps and variants
/// hash element by element; a type with its own `std::hash` uses it.
template <class... Fields>
std::size_t hashOf(const Fields&... fields) {
  std::size_t seed = sizeof...(Fields);
  (detail::hashCombine(seed, detail::hashOne(fields)), ...);
  return seed;
}

}  // namespace tarvik::platform
