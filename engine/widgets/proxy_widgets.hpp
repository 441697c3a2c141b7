#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>

namespace tarvik::engine {

// Widgets that pass their child through and hook its element: notifications from below,
// dependants of a notifier.

/// Handles notifications of type `T` bubbling from below; return true to stop them.
template <class T>
class NotificationListener final : public ProxyWidget {
 public:
  struct Props {
    Key key{};
    std::function<bool(const T&)> onNotification{};
    WidgetRef child{};
  };
  explicit NotificationListener(Props p) : ProxyWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<Element> createElement() const override {
    return std::make_unique<ListenerElement>(WidgetRef::unowned(*this));
  }
  Props props;

 private:
  class ListenerElement final : public ProxyElement {
   public:
    using ProxyElement::ProxyElement;

   protected:
    bool handleNotification(const Notification& n) override {
      auto* typed = dynamic_cast<const T*>(&n);
      const auto& w = static_cast<const NotificationListener&>(widget());
      return typed && w.props.onNotification && w.props.onNotification(*typed);
    }
  };
};

/// An inherited widget whose dependants rebuild when `notifier` notifies.
template <class T>
class InheritedNotifier : public InheritedNotifierBase {
 public:
  struct Props {
    Key key{};
    T* notifier = nullptr;
    WidgetRef child{};
  };
  explicit InheritedNotifier(Props p) : InheritedNotifierBase(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  Listenable* listenable() const override { return props.notifier; }
  Props props;
};

}  // namespace tarvik::engine
