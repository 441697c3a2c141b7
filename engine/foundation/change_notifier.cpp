#include "engine/foundation/change_notifier.hpp"

#include "platform/base/errors.hpp"

#include <algorithm>

namespace tarvik::engine {

void ChangeNotifier::Shared::removeAll() {
  for (auto& entry : entries) entry->removed = true;
  live = 0;
  if (notifying > 0) {
    sweep = true;
  } else {
    entries.clear();
  }
}

void ChangeNotifier::Shared::sweepRemoved() {
  std::erase_if(entries, [](const std::shared_ptr<Entry>& entry) { return entry->removed; });
  sweep = false;
}

ChangeNotifier::ChangeNotifier() : shared_(std::make_shared<Shared>()) {}

ChangeNotifier::~ChangeNotifier() {
  shared_->removeAll();
  shared_->disposed = true;
}

Subscription ChangeNotifier::addListener(std::function<void()> listener) {
  if (shared_->disposed) throw platform::StateError("DISPOSED", "addListener() on a disposed ChangeNotifier");
  auto entry = std::make_shared<Entry>(Entry{std::move(listener)});
  shared_->entries.push_back(entry);
  ++shared_->live;
  std::weak_ptr<Shared> weakShared = shared_;
  std::weak_ptr<Entry> weakEntry = entry;
  return Subscription([weakShared, weakEntry] {
    auto entry = weakEntry.lock();
    if (!entry || entry->removed) return;
    entry->removed = true;
    auto shared = weakShared.lock();
    if (!shared) return;
    --shared->live;
    if (shared->notifying > 0) {
      shared->sweep = true;
      return;
    }
    auto& list = shared->entries;
    if (auto it = std::find(list.begin(), list.end(), entry); it != list.end()) list.erase(it);
  });
}

bool ChangeNotifier::hasListeners() const { return shared_->live > 0; }

bool ChangeNotifier::disposed() const { return shared_->disposed; }

void ChangeNotifier::dispose() {
  shared_->removeAll();
  shared_->disposed = true;
}

void ChangeNotifier::notifyListeners() {
  if (shared_->disposed) throw platform::StateError("DISPOSED", "notifyListeners() on a disposed ChangeNotifier");
  if (shared_->live == 0) return;
  // Keep the shared state alive: a listener may destroy this notifier.
  const std::shared_ptr<Shared> keep = shared_;
  Shared& state = *keep;
  struct Round {
    Shared& state;
    explicit Round(Shared& s) : state(s) { ++state.notifying; }
    ~Round() {
      if (--state.notifying == 0 && state.sweep) state.sweepRemoved();
    }
    Round(const Round&) = delete;
    Round& operator=(const Round&) = delete;
  } round(state);
  // Listeners added during the round sit past `end`; each entry lives on the heap, so the
  // list may grow under a running listener.
  const std::size_t end = state.entries.size();
  for (std::size_t i = 0; i < end && i < state.entries.size(); ++i) {
    Entry& entry = *state.entries[i];
    if (!entry.removed) entry.callback();
  }
}

}  // namespace tarvik::engine
