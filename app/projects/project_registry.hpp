#pragma once

#include "app/contracts/wire/iso_time.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/base/hash.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::platform {
class PreferencesStore;
}

namespace tarvik {

/// How a project came into the list. Stored by name.
enum class ProjectSource { local, cloned, created };

std::string_view projectSourceName(ProjectSource source);
/// The member whose name equals `value`; anything else (absent, other text, not a text)
/// is `local`.
ProjectSource parseProjectSource(const nlohmann::ordered_json& value);
/// "ProjectSource." and the name.
std::string toString(ProjectSource source);

/// One app of the registry. `missing` is computed from the file system, never stored.
struct ProjectEntry {
  std::string path;
  std::optional<std::string> id;
  std::string name;
  ProjectSource source = ProjectSource::local;
  DateTime addedAt;
  std::optional<DateTime> lastOpenedAt;
  bool missing = false;

  bool operator==(const ProjectEntry&) const = default;

  /// A field not given keeps its value, so neither `id` nor `lastOpenedAt` can be cleared.
  ProjectEntry copyWith(std::optional<std::string> newId = std::nullopt, std::optional<std::string> newName = std::nullopt,
                        std::optional<DateTime> newLastOpenedAt = std::nullopt,
                        std::optional<bool> newMissing = std::nullopt) const;

  /// "ProjectEntry(" name ", " path ", " source name [", missing"] ")".
  std::string toString() const;

  nlohmann::ordered_json toJson() const;
  /// Nothing for an element that is not an object, has no non-empty "path", or an "id"
  /// that is neither null nor 48 lower-case hexadecimal digits.
  static std::optional<ProjectEntry> fromJson(const nlohmann::ordered_json& element);
};

/// Where the registry keeps its text: a read by key and a write by key that reports
/// whether the store accepted it.
class ProjectRegistryStorage {
 public:
  virtual ~ProjectRegistryStorage() = default;
  virtual awaitable<std::optional<std::string>> read(std::string key) = 0;
  virtual awaitable<bool> write(std::string key, std::string text) = 0;
};

/// The registry's storage in the program's preferences store (which must outlive it).
std::shared_ptr<ProjectRegistryStorage> preferencesRegistryStorage(platform::PreferencesStore& preferences);

/// The last folder opened in a workspace scope, or nothing.
using LastWorkspaceLookup = std::function<awaitable<std::optional<std::string>>(std::string scope)>;

/// The user's apps of one workspace scope, kept in memory in insertion order and saved
/// whole as one JSON text under "tarvik.projects.v1." and the scope. Saves run one at a
/// time in call order, each writing the list as it was when it was called. Paths are
/// looked up by project-path sameness. Loop thread only; operations keep the registry
/// alive while they run.
class ProjectRegistry : public engine::ChangeNotifier, public std::enable_shared_from_this<ProjectRegistry> {
 public:
  /// Validates the scope (64 lower-case hexadecimal digits, else `ArgumentError` "scope"),
  /// reads the stored list and decodes it. No stored value: an empty registry that takes
  /// the scope's last folder (when there is one) as its first opened entry. A stored value
  /// that is not a list of valid entries with distinct paths fails with `FormatError`
  /// "Invalid scoped project registry" and is left as it is.
  static awaitable<std::shared_ptr<ProjectRegistry>> load(std::string scope,
                                                          std::shared_ptr<ProjectRegistryStorage> storage,
                                                          LastWorkspaceLookup lastWorkspace);

  ~ProjectRegistry() override;

  const std::string& key() const { return key_; }
  std::vector<ProjectEntry> entries() const { return entries_; }
  std::optional<ProjectEntry> find(std::string_view path) const;

  /// Records an opening now; an unlisted path is appended as a `local` entry.
  awaitable<void> markOpened(std::string path);
  /// The listed entry unchanged, or a new entry of `source`.
  awaitable<ProjectEntry> add(std::string path, ProjectSource source);
  /// False when the path was not listed.
  awaitable<bool> remove(std::string path);
  /// True only when the new name was saved; a failed save puts the old name back. A bad
  /// name is an `ArgumentError`; a second rename of one path while one runs a `StateError`.
  awaitable<bool> renameDisplayName(std::string path, std::string name);
  /// Re-checks whether the folder exists; notifies when `missing` changed.
  bool refreshAvailability(std::string_view path);
  /// The project's stable id, created and saved on first use. Calls for one path while
  /// one runs share it.
  platform::SharedResult<std::string> identityFor(std::string_view path);

  void dispose() override;

 private:
  ProjectRegistry(boost::asio::any_io_executor executor, std::string key,
                  std::shared_ptr<ProjectRegistryStorage> storage, std::vector<ProjectEntry> entries);

  std::optional<std::size_t> indexOf(std::string_view path) const;
  ProjectEntry newEntry(const std::string& normalized, ProjectSource source, const DateTime& now) const;
  platform::SharedResult<bool> save();
  awaitable<std::string> identityOperation(std::string normalized);

  boost::asio::any_io_executor executor_;
  std::string key_;
  std::shared_ptr<ProjectRegistryStorage> storage_;
  std::vector<ProjectEntry> entries_;
  platform::SharedResult<bool> saveChain_;
  std::set<std::string> renaming_;
  struct IdentityInFlight {
    std::uint64_t ticket = 0;
    platform::SharedResult<std::string> result;
  };
  std::map<std::string, IdentityInFlight> identities_;
  std::uint64_t nextTicket_ = 0;
  bool disposed_ = false;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::ProjectEntry> {
  std::size_t operator()(const tarvik::ProjectEntry& e) const {
    auto instant = [](const tarvik::DateTime& t) { return std::pair{t.instant.time_since_epoch().count(), t.isUtc}; };
    std::optional<std::int64_t> opened;
    std::optional<bool> openedUtc;
    if (e.lastOpenedAt) {
      opened = e.lastOpenedAt->instant.time_since_epoch().count();
      openedUtc = e.lastOpenedAt->isUtc;
    }
    const auto added = instant(e.addedAt);
    return tarvik::platform::hashOf(e.path, e.id, e.name, e.source, added.first, added.second, opened, openedUtc,
                                    e.missing);
  }
};
