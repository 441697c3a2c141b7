#pragma once

// Field rules shared by the style records' `merge`: the later layer's set fields win, and
// nested style records merge field by field.
//
// A style record lists its fields once, in declaration order, as member pointers:
//
//   struct CoreGapStyle {
//     std::optional<double> gap{};
//     std::optional<double> crossGap{};
//     static constexpr auto fields() { return std::tuple(&CoreGapStyle::gap,
//     &CoreGapStyle::crossGap); } CoreGapStyle merge(const std::optional<CoreGapStyle>& other)
//     const { return mergeFields(*this, other); } bool operator==(const CoreGapStyle&) const =
//     default;
//   };
//   template <> struct std::hash<tarvik::CoreGapStyle> : tarvik::FieldHash<tarvik::CoreGapStyle>
//   {};
//
// `mergeFields` then applies the rule of each field's kind, and `FieldHash` hashes the fields
// in that order. A compile-time check refuses a list that leaves a field out.

#include "platform/base/hash.hpp"

#include <algorithm>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>

namespace tarvik {

/// `other` when it is set, else `mine`: the rule for colours, numbers, durations,
/// enumeration values, flags, radii, insets, state layers and whole shadow lists.
template <class T>
std::optional<T> laterWins(const std::optional<T>& mine, const std::optional<T>& other) {
  return other ? other : mine;
}

/// The rule for a nested style record: the one that is set, or both merged with `other`
/// winning field by field.
template <class T>
std::optional<T> mergeNested(const std::optional<T>& mine, const std::optional<T>& other) {
  if (!mine) return other;
  if (!other) return mine;
  return mine->merge(*other);
}

/// A component style record: one operation, `merge`, in which the later layer wins.
template <class T>
concept CoreStyle = requires(const T& a, const std::optional<T>& b) {
  { a.merge(b) } -> std::same_as<T>;
};

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsDuration : std::false_type {};
template <class R, class P>
struct IsDuration<std::chrono::duration<R, P>> : std::true_type {};

template <class M>
struct MemberType;
template <class R, class C>
struct MemberType<R C::*> {
  using type = R;
};

/// A field type that merges field by field rather than being replaced whole.
template <class U>
concept NestedRecord = requires(const U& a) {
  { a.merge(a) } -> std::same_as<U>;
};

template <class F>
F mergeField(const F& mine, const F& other) {
  if constexpr (IsOptional<F>::value) {
    if constexpr (NestedRecord<typename F::value_type>) {
      return mergeNested(mine, other);
    } else {
      return laterWins(mine, other);
    }
  } else {
    // A required field always takes the later layer's value.
    return other;
  }
}

template <class F>
decltype(auto) hashableField(const F& field) {
  if constexpr (IsDuration<F>::value) {
    return field.count();
  } else if constexpr (IsOptional<F>::value) {
    if constexpr (IsDuration<typename F::value_type>::value) {
      using Rep = typename F::value_type::rep;
      return field ? std::optional<Rep>(field->count()) : std::optional<Rep>();
    } else {
      return (field);
    }
  } else {
    return (field);
  }
}

/// True when laying the listed members out in order gives exactly the record's size: a
/// list that leaves a field out (or reorders fields of different sizes) fails.
template <class T>
consteval bool fieldsCoverRecord() {
  constexpr auto members = T::fields();
  if constexpr (std::tuple_size_v<decltype(members)> == 0) {
    return std::is_empty_v<T>;
  } else {
    std::size_t offset = 0;
    std::size_t align = 1;
    auto place = [&](std::size_t size, std::size_t alignment) {
      offset = (offset + alignment - 1) / alignment * alignment + size;
      align = std::max(align, alignment);
    };
    std::apply(
        [&](auto... member) {
          (place(sizeof(typename MemberType<decltype(member)>::type),
                 alignof(typename MemberType<decltype(member)>::type)),
           ...);
        },
        members);
    return (offset + align - 1) / align * align == sizeof(T);
  }
}

}  // namespace detail

/// `other` layered over `mine`, field by field: a set optional field of `other` replaces
/// `mine`'s (whole lists of shadow layers included); nested style records merge by their
/// own `merge`; required fields take `other`'s value.
template <class T>
T mergeFields(const T& mine, const T& other) {
  static_assert(detail::fieldsCoverRecord<T>(),
                "fields() must list every field of the record in declaration order");
  T out{mine};
  std::apply(
      [&](auto... member) {
        ((out.*member = detail::mergeField(mine.*member, other.*member)), ...);
      },
      T::fields());
  return out;
}

/// `mine` itself when `other` is absent.
template <class T>
T mergeFields(const T& mine, const std::optional<T>& other) {
  return other ? mergeFields(mine, *other) : mine;
}

/// The hash of a record over its listed fields in order.
template <class T>
std::size_t hashFields(const T& value) {
  static_assert(detail::fieldsCoverRecord<T>(),
                "fields() must list every field of the record in declaration order");
  return std::apply(
      [&](auto... member) { return platform::hashOf(detail::hashableField(value.*member)...); },
      T::fields());
}

/// Base of the `std::hash` specialisation of a record that lists its fields.
template <class T>
struct FieldHash {
  std::size_t operator()(const T& value) const { return hashFields(value); }
};

}  // namespace tarvik
