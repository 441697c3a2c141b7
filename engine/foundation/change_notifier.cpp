#include "engine/foundation/change_notifier.hpp"

#include "platform/base/errors.hpp"

namespace tarvik::engine {

ChangeNotifier::ChangeNotifier() : shared_(std::make_shared<Shared>()) {}

ChangeNotifier::~ChangeNotifier() {
  for (auto& entry : shared_->entries) entry->removed = true;
  shared_->entries.clear();
  shared_->disposed = true;
}

Subscription ChangeNotifier::addListener(std::function<void()> listener) {
  if (shared_->disposed) throw platform::StateError("DISPOSED", "addListener() on a disposed ChangeNotifier");
  auto entry = std::make_shared<Entry>(Entry{std::move(listener)});
  shared_->entries.push_back(entry);
  std::weak_ptr<Shared> weakShared = shared_;
  std::weak_ptr<Entry> weakEntry = entry;
  return Subscription([weakShared, weakEntry] {
    auto entry = weakEntry.lock();
    if (!entry) return;
    entry->removed = true;
    if (auto shared = weakShared.lock()) {
      auto& list = shared->entries;
      for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == entry) {
          list.erase(it);
          break;
        }
      }
    }
  });
}

bool ChangeNotifier::hasListeners() const { return !shared_->entries.empty(); }

bool ChangeNotifier::disposed() const { return shared_->disposed; }

void ChangeNotifier::dispose() {
  for (auto& entry : shared_->entries) entry->removed = true;
  shared_->entries.clear();
  shared_->disposed = true;
}

void ChangeNotifier::notifyListeners() {
  if (shared_->disposed) throw platform::StateError("DISPOSED", "notifyListeners() on a disposed ChangeNotifier");
  if (shared_->entries.empty()) return;
  // Keep the shared state alive: a listener may destroy this notifier.
  auto keep = shared_;
  auto copy = keep->entries;
  for (auto& entry : copy) {
    if (!entry->removed) entry->callback();
  }
}

}  // namespace tarvik::engine
