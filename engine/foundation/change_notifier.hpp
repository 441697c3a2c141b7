#pragma once

#include "platform/async/subscription.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tarvik::engine {

using platform::Subscription;

/// Something that tells its listeners when it changes. `addListener` returns a handle that
/// unregisters the listener when destroyed; keep it as a member of the listening object.
/// Derived interfaces inherit it virtually, so a class that is both a `ChangeNotifier` and
/// a `ValueListenable` is one `Listenable`.
class Listenable {
 public:
  virtual ~Listenable() = default;
  [[nodiscard]] virtual Subscription addListener(std::function<void()> listener) = 0;
};

/// The base of every observable controller. Listeners are called in the order they were
/// added. A listener may add or remove listeners (also itself) while being notified: one
/// added is first called by the next notification, one removed is not called afterwards.
/// A listener may also destroy the notifier. Notifying allocates nothing: the round walks
/// the list as it was when it began, and removals during it only mark their entries until
/// the outermost round ends. After `dispose` the notifier refuses new listeners; handles
/// that outlive the notifier stay safe to destroy.
class ChangeNotifier : public virtual Listenable {
 public:
  ChangeNotifier();
  ~ChangeNotifier() override;
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;

  [[nodiscard]] Subscription addListener(std::function<void()> listener) override;
  bool hasListeners() const;
  bool disposed() const;
  /// Drops every listener; later `addListener` or `notifyListeners` calls throw.
  virtual void dispose();

 protected:
  void notifyListeners();

 private:
  struct Entry {
    std::function<void()> callback;
    bool removed = false;
  };
  struct Shared {
    // Entries stay where they are while a round runs (`notifying` above zero); removals
    // then leave marked entries that the outermost round sweeps out.
    std::vector<std::shared_ptr<Entry>> entries;
    std::size_t live = 0;
    int notifying = 0;
    bool sweep = false;
    bool disposed = false;
    void removeAll();
    void sweepRemoved();
  };
  std::shared_ptr<Shared> shared_;
};

/// A listenable that exposes its current value.
template <class T>
class ValueListenable : public virtual Listenable {
 public:
  virtual const T& value() const = 0;
};

/// Holds one value and notifies only when a new value is not equal to the old one.
template <class T>
class ValueNotifier : public ChangeNotifier, public ValueListenable<T> {
 public:
  explicit ValueNotifier(T value) : value_(std::move(value)) {}
  const T& value() const override { return value_; }
  void setValue(T value) {
    if (value == value_) return;
    value_ = std::move(value);
    notifyListeners();
  }

 private:
  T value_;
};

}  // namespace tarvik::engine
