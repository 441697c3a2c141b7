#pragma once

#include "platform/base/hash.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>

namespace tarvik::engine {

/// What a key compares by. Value keys compare their type and value, object keys the
/// identity of an object, global keys (see the widgets layer) the identity of the key.
class KeyImpl {
 public:
  virtual ~KeyImpl() = default;
  virtual bool equals(const KeyImpl& other) const = 0;
  virtual std::size_t hash() const = 0;
  virtual std::string describe() const = 0;
  virtual bool isGlobal() const { return false; }
};

/// A widget's identity among its siblings. A default-constructed key is "no key".
class Key {
 public:
  Key() = default;
  explicit Key(std::shared_ptr<const KeyImpl> impl) : impl_(std::move(impl)) {}

  explicit operator bool() const { return static_cast<bool>(impl_); }
  bool operator==(const Key& other) const {
    if (impl_ == other.impl_) return true;
    if (!impl_ || !other.impl_) return false;
    return impl_->equals(*other.impl_);
  }
  std::size_t hash() const { return impl_ ? impl_->hash() : 0; }
  std::string describe() const { return impl_ ? impl_->describe() : "<no key>"; }
  bool isGlobal() const { return impl_ && impl_->isGlobal(); }
  const KeyImpl* impl() const { return impl_.get(); }

 private:
  std::shared_ptr<const KeyImpl> impl_;
};

namespace detail {
template <class T>
class ValueKeyImpl final : public KeyImpl {
 public:
  explicit ValueKeyImpl(T value) : value_(std::move(value)) {}
  bool equals(const KeyImpl& other) const override {
    auto* o = dynamic_cast<const ValueKeyImpl*>(&other);
    return o && o->value_ == value_;
  }
  std::size_t hash() const override { return platform::hashOf(std::type_index(typeid(T)).hash_code(), value_); }
  std::string describe() const override {
    if constexpr (std::is_convertible_v<T, std::string>) {
      return "[<'" + std::string(value_) + "'>]";
    } else if constexpr (std::is_arithmetic_v<T>) {
      return "[<" + std::to_string(value_) + ">]";
    } else {
      return "[<value>]";
    }
  }
  const T& value() const { return value_; }

 private:
  T value_;
};

class ObjectKeyImpl final : public KeyImpl {
 public:
  explicit ObjectKeyImpl(const void* object) : object_(object) {}
  bool equals(const KeyImpl& other) const override {
    auto* o = dynamic_cast<const ObjectKeyImpl*>(&other);
    return o && o->object_ == object_;
  }
  std::size_t hash() const override { return std::hash<const void*>{}(object_); }
  std::string describe() const override { return "[object]"; }

 private:
  const void* object_;
};
}  // namespace detail

/// A key equal to every other value key of the same type and value.
template <class T>
Key ValueKey(T value) {
  if constexpr (std::is_convertible_v<T, std::string> && !std::is_same_v<std::decay_t<T>, std::string>) {
    return Key(std::make_shared<detail::ValueKeyImpl<std::string>>(std::string(value)));
  } else {
    return Key(std::make_shared<detail::ValueKeyImpl<std::decay_t<T>>>(std::move(value)));
  }
}

/// A key equal to every other object key of the same object (compared by address).
inline Key ObjectKey(const void* object) { return Key(std::make_shared<detail::ObjectKeyImpl>(object)); }

}  // namespace tarvik::engine

template <>
struct std::hash<tarvik::engine::Key> {
  std::size_t operator()(const tarvik::engine::Key& key) const { return key.hash(); }
};
