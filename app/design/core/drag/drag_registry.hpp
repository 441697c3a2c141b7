#pragma once

#include "app/design/core/drag/drag_values.hpp"

#include <any>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tarvik {

/// An immutable map from drag id to value that keeps insertion order. Copies share one
/// entry list; `with` and `without` build a new list, so a map handed out earlier never
/// changes under its reader.
template <class V>
class CoreDragIdMap {
 public:
  using Entry = std::pair<CoreDragId, V>;

  CoreDragIdMap() : entries_(std::make_shared<const std::vector<Entry>>()) {}

  const V* find(const CoreDragId& id) const {
    for (const auto& entry : *entries_) {
      if (entry.first == id) return &entry.second;
    }
    return nullptr;
  }
  bool contains(const CoreDragId& id) const { return find(id) != nullptr; }
  std::size_t size() const { return entries_->size(); }
  bool empty() const { return entries_->empty(); }
  auto begin() const { return entries_->begin(); }
  auto end() const { return entries_->end(); }

  /// The map with `id` set to `value`: in place when the key exists, appended otherwise.
  CoreDragIdMap with(const CoreDragId& id, V value) const {
    auto copy = *entries_;
    bool found = false;
    for (auto& entry : copy) {
      if (entry.first == id) {
        entry.second = std::move(value);
        found = true;
        break;
      }
    }
    if (!found) copy.emplace_back(id, std::move(value));
    return CoreDragIdMap(std::make_shared<const std::vector<Entry>>(std::move(copy)));
  }

  /// The map without `id`, order kept.
  CoreDragIdMap without(const CoreDragId& id) const {
    if (!contains(id)) return *this;
    std::vector<Entry> copy;
    copy.reserve(entries_->size());
    for (const auto& entry : *entries_) {
      if (!(entry.first == id)) copy.push_back(entry);
    }
    return CoreDragIdMap(std::make_shared<const std::vector<Entry>>(std::move(copy)));
  }

 private:
  explicit CoreDragIdMap(std::shared_ptr<const std::vector<Entry>> entries)
      : entries_(std::move(entries)) {}

  std::shared_ptr<const std::vector<Entry>> entries_;
};

using CoreDragRectMap = CoreDragIdMap<CoreDragRect>;

/// Which items and drop zones exist in one drag scope, who registered each, the data each
/// carries and where each was last measured. Owners are compared by identity only.
class CoreDragRegistry {
 public:
  using Owner = const void*;

  explicit CoreDragRegistry(CoreDragDiagnosticsConfig diagnostics = CoreDragDiagnosticsConfig::silent());

  /// Registers or refreshes an item; a different owner replaces the earlier one (the
  /// later registration wins) after a warning to the diagnostics sink.
  void registerItem(const CoreDragId& id, std::any data, Owner owner);
  void registerDropZone(const CoreDragId& id, std::any data, Owner owner);
  /// Forgets the id, its rectangle and its owner, whoever registered it.
  void unregisterItem(const CoreDragId& id);
  void unregisterDropZone(const CoreDragId& id);
  /// Stores the rectangle whether or not the id is registered.
  void measureItem(const CoreDragId& id, CoreDragRect rect);
  void measureDropZone(const CoreDragId& id, CoreDragRect rect);

  bool hasItem(const CoreDragId& id) const { return items_.contains(id); }
  CoreDragRectMap itemRects() const { return itemRects_; }
  CoreDragRectMap dropZoneRects() const { return zoneRects_; }

  const CoreDragIdMap<std::any>& items() const { return items_; }
  const CoreDragIdMap<std::any>& zones() const { return zones_; }
  const CoreDragIdMap<Owner>& itemOwners() const { return itemOwners_; }
  const CoreDragIdMap<Owner>& zoneOwners() const { return zoneOwners_; }
  const CoreDragDiagnosticsConfig& diagnostics() const { return diagnostics_; }

  const std::optional<CoreDragRect>& containerRect() const { return containerRect_; }
  void setContainerRect(std::optional<CoreDragRect> rect) { containerRect_ = rect; }

  void clear();

 private:
  void warnOnOwnerChange(const CoreDragIdMap<Owner>& owners, const CoreDragId& id, Owner owner,
                         const char* kind) const;

  CoreDragDiagnosticsConfig diagnostics_;
  std::optional<CoreDragRect> containerRect_;
  CoreDragIdMap<std::any> items_;
  CoreDragIdMap<std::any> zones_;
  CoreDragIdMap<Owner> itemOwners_;
  CoreDragIdMap<Owner> zoneOwners_;
  CoreDragRectMap itemRects_;
  CoreDragRectMap zoneRects_;
};

struct CoreDragCollisionInput {
  CoreDragId activeId{};
  CoreDragPoint pointer{};
  CoreDragRectMap zoneRects{};
};

struct CoreDragCollisions {
  /// The drop zone under the pointer (edges included) whose centre is nearest to it; of
  /// equally near zones the first registered; never the active item's own id.
  static std::optional<CoreDragId> pointerWithin(const CoreDragCollisionInput& input);
};

}  // namespace tarvik
