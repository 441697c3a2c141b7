#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

namespace tarvik::platform {

/// Names of an enumeration whose values run 0, 1, 2, ... in declaration order.
/// Specialise beside the enumeration:
///
///   template <> struct EnumNames<SandboxProfile> {
///     static constexpr std::string_view type = "SandboxProfile";
///     static constexpr std::array<std::string_view, 2> values{"agent", "humanTerminal"};
///   };
template <class E>
struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
  EnumNames<E>::type;
  EnumNames<E>::values;
};

/// The value's name alone ("agent").
template <NamedEnum E>
constexpr std::string_view enumValueName(E value) {
  const auto index = static_cast<std::size_t>(value);
  const auto& names = EnumNames<E>::values;
  return index < names.size() ? names[index] : std::string_view("?");
}

/// The printed form of an enumeration value: its type name, ".", and the value name.
template <NamedEnum E>
std::string enumToString(E value) {
  std::string out(EnumNames<E>::type);
  out += '.';
  out += enumValueName(value);
  return out;
}

/// The value whose name is `name`, if any.
template <NamedEnum E>
constexpr std::optional<E> enumFromName(std::string_view name) {
  const auto& names = EnumNames<E>::values;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<E>(i);
  }
  return std::nullopt;
}

/// Every value in declaration order.
template <NamedEnum E>
constexpr auto enumValues() {
  std::array<E, EnumNames<E>::values.size()> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<E>(i);
  return out;
}

}  // namespace tarvik::platform

namespace tarvik {
template <platform::NamedEnum E>
std::ostream& operator<<(std::ostream& out, E value) {
  return out << platform::enumToString(value);
}
}  // namespace tarvik
