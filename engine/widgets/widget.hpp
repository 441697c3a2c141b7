#pragma once

#include "engine/foundation/key.hpp"

#include <concepts>
#include <memory>
#include <type_traits>
#include <vector>

namespace tarvik::engine {

class Element;
using BuildContext = Element;

/// An immutable description of part of the interface. Widgets are values built with
/// designated initializers and shared by reference: `WidgetRef` holds one.
class Widget {
 public:
  explicit Widget(Key key = {}) : key_(std::move(key)) {}
  virtual ~Widget() = default;
  const Key& key() const { return key_; }
  virtual std::unique_ptr<Element> createElement() const = 0;
  /// Whether an element showing `a` may be updated to show `b` (same type and key).
  static bool canUpdate(const Widget& a, const Widget& b) { return typeid(a) == typeid(b) && a.key_ == b.key_; }

 private:
  Key key_;
};

/// A shared, immutable reference to a widget. Any widget value converts to one, so
/// children are written as plain values: `.child = Text("Hi")`.
class WidgetRef {
 public:
  WidgetRef() = default;
  WidgetRef(std::nullptr_t) {}
  template <class T>
    requires std::derived_from<std::remove_cvref_t<T>, Widget> && (!std::is_same_v<std::remove_cvref_t<T>, WidgetRef>)
  WidgetRef(T&& widget) : ptr_(std::make_shared<const std::remove_cvref_t<T>>(std::forward<T>(widget))) {}
  template <class T>
    requires std::derived_from<T, Widget>
  WidgetRef(std::shared_ptr<const T> widget) : ptr_(std::move(widget)) {}
  template <class T>
    requires std::derived_from<T, Widget>
  WidgetRef(std::shared_ptr<T> widget) : ptr_(std::move(widget)) {}

  /// A reference that does not own `widget`, for `createElement`: the element starts with
  /// it and `Element::inflateWidget` swaps in the owning reference before mounting.
  static WidgetRef unowned(const Widget& widget) {
    return WidgetRef(std::shared_ptr<const Widget>(std::shared_ptr<const Widget>{}, &widget));
  }

  explicit operator bool() const { return static_cast<bool>(ptr_); }
  const Widget* get() const { return ptr_.get(); }
  const Widget* operator->() const { return ptr_.get(); }
  const Widget& operator*() const { return *ptr_; }
  bool operator==(const WidgetRef& o) const { return ptr_ == o.ptr_; }
  bool operator==(std::nullptr_t) const { return !ptr_; }
  template <class T>
  const T* as() const {
    return dynamic_cast<const T*>(ptr_.get());
  }

 private:
  std::shared_ptr<const Widget> ptr_;
};

using WidgetList = std::vector<WidgetRef>;

}  // namespace tarvik::engine
