#include "app/projects/project_registry.hpp"

#include "app/projects/project_path_rules.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/prefs/preferences_store.hpp"
#include "platform/text/utf8.hpp"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<std::string_view, 3> kSourceNames{"local", "cloned", "created"};
constexpr std::string_view kInvalidRegistry = "Invalid scoped project registry";
constexpr std::size_t kMaxDisplayNameCodePoints = 80;

bool folderExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

bool isLowerHex(std::string_view text, std::size_t length) {
  return text.size() == length &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

DateTime epochUtc() { return DateTime{Microseconds{}, true}; }

std::optional<DateTime> readInstant(const Json& element, const char* key) {
  auto it = element.find(key);
  if (it == element.end() || !it->is_string()) return std::nullopt;
  try {
    return parseIsoDateTime(it->get<std::string>());
  } catch (const platform::FormatError&) {
    return std::nullopt;
  }
}

std::string trimmedName(std::string_view name) {
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!name.empty() && isBlank(name.front())) name.remove_prefix(1);
  while (!name.empty() && isBlank(name.back())) name.remove_suffix(1);
  return std::string(name);
}

bool isValidDisplayName(const std::string& name) {
  if (name.empty() || !platform::isValidUtf8(name)) return false;
  if (platform::codePointLength(name) > kMaxDisplayNameCodePoints) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x1F || byte == 0x7F;
  });
}

std::string newIdentity() {
  if (sodium_init() < 0) throw platform::StateError("RANDOM_UNAVAILABLE");
  std::array<unsigned char, 24> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(48);
  for (auto byte : bytes) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
  return out;
}

awaitable<bool> writeAfter(platform::SharedResult<bool> previous, std::shared_ptr<ProjectRegistryStorage> storage,
                           std::string key, std::string text) {
  try {
    co_await previous.get();
  } catch (...) {
    platform::ignoreFailure("tarvik.projects.registry", "an earlier save's outcome does not decide this one");
  }
  bool written = false;
  try {
    written = co_await storage->write(std::move(key), std::move(text));
  } catch (...) {
    written = false;
  }
  co_return written;
}

class PreferencesRegistryStorage final : public ProjectRegistryStorage {
 public:
  explicit PreferencesRegistryStorage(platform::PreferencesStore& preferences) : preferences_(preferences) {}

  awaitable<std::optional<std::string>> read(std::string key) override { co_return preferences_.getString(key); }

  awaitable<bool> write(std::string key, std::string text) override {
    try {
      co_await preferences_.setString(key, std::move(text));
    } catch (...) {
      co_return false;
    }
    co_return true;
  }

 private:
  platform::PreferencesStore& preferences_;
};

}  // namespace

std::string_view projectSourceName(ProjectSource source) { return kSourceNames[static_cast<std::size_t>(source)]; }

ProjectSource parseProjectSource(const Json& value) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    for (std::size_t i = 0; i < kSourceNames.size(); ++i) {
      if (text == kSourceNames[i]) return static_cast<ProjectSource>(i);
    }
  }
  return ProjectSource::local;
}

std::string toString(ProjectSource source) { return "ProjectSource." + std::string(projectSourceName(source)); }

ProjectEntry ProjectEntry::copyWith(std::optional<std::string> newId, std::optional<std::string> newName,
                                    std::optional<DateTime> newLastOpenedAt, std::optional<bool> newMissing) const {
  ProjectEntry out = *this;
  if (newId) out.id = std::move(newId);
  if (newName) out.name = std::move(*newName);
  if (newLastOpenedAt) out.lastOpenedAt = newLastOpenedAt;
  if (newMissing) out.missing = *newMissing;
  return out;
}

std::string ProjectEntry::toString() const {
  return "ProjectEntry(" + name + ", " + path + ", " + std::string(projectSourceName(source)) +
         (missing ? ", missing" : "") + ")";
}

Json ProjectEntry::toJson() const {
  Json out = Json::object();
  out["path"] = path;
  if (id) out["id"] = *id;
  out["name"] = name;
  out["source"] = projectSourceName(source);
  out["addedAt"] = formatIsoDateTime(addedAt.toUtc());
  if (lastOpenedAt) out["lastOpenedAt"] = formatIsoDateTime(lastOpenedAt->toUtc());
  return out;
}

std::optional<ProjectEntry> ProjectEntry::fromJson(const Json& element) {
  if (!element.is_object()) return std::nullopt;
  auto path = element.find("path");
  if (path == element.end() || !path->is_string() || path->get_ref<const std::string&>().empty()) return std::nullopt;
  ProjectEntry entry;
  entry.path = path->get<std::string>();
  if (auto id = element.find("id"); id != element.end() && !id->is_null()) {
    if (!id->is_string() || !isLowerHex(id->get_ref<const std::string&>(), 48)) return std::nullopt;
    entry.id = id->get<std::string>();
  }
  auto name = element.find("name");
  entry.name = (name != element.end() && name->is_string() && !name->get_ref<const std::string&>().empty())
                   ? name->get<std::string>()
                   : entry.path;
  auto source = element.find("source");
  entry.source = source == element.end() ? ProjectSource::local : parseProjectSource(*source);
  entry.addedAt = readInstant(element, "addedAt").value_or(epochUtc());
  entry.lastOpenedAt = readInstant(element, "lastOpenedAt");
  return entry;
}

std::shared_ptr<ProjectRegistryStorage> preferencesRegistryStorage(platform::PreferencesStore& preferences) {
  return std::make_shared<PreferencesRegistryStorage>(preferences);
}

ProjectRegistry::ProjectRegistry(boost::asio::any_io_executor executor, std::string key,
                                 std::shared_ptr<ProjectRegistryStorage> storage, std::vector<ProjectEntry> entries)
    : executor_(std::move(executor)), key_(std::move(key)), storage_(std::move(storage)), entries_(std::move(entries)) {
  for (auto& entry : entries_) entry.missing = !folderExists(entry.path);
  saveChain_.set(true);
}

ProjectRegistry::~ProjectRegistry() = default;

awaitable<std::shared_ptr<ProjectRegistry>> ProjectRegistry::load(std::string scope,
                                                                  std::shared_ptr<ProjectRegistryStorage> storage,
                                                                  LastWorkspaceLookup lastWorkspace) {
  if (!isLowerHex(scope, 64)) throw platform::ArgumentError("scope", "Invalid scope", scope);
  auto executor = co_await boost::asio::this_coro::executor;
  std::string key = "tarvik.projects.v1." + scope;
  auto stored = co_await storage->read(key);
  if (!stored) {
    std::shared_ptr<ProjectRegistry> registry(new ProjectRegistry(executor, key, storage, {}));
    std::optional<std::string> last;
    if (lastWorkspace) last = co_await lastWorkspace(scope);
    if (last) co_await registry->markOpened(*last);
    co_return registry;
  }
  Json decoded;
  try {
    decoded = Json::parse(*stored);
  } catch (const Json::parse_error& error) {
    throw platform::FormatError(error.what());
  }
  if (!decoded.is_array()) throw platform::FormatError(std::string(kInvalidRegistry));
  std::vector<ProjectEntry> kept;
  for (const auto& element : decoded) {
    auto entry = ProjectEntry::fromJson(element);
    if (!entry) break;
    const bool duplicate = std::any_of(kept.begin(), kept.end(),
                                       [&](const ProjectEntry& other) { return isSameProjectPath(other.path, entry->path); });
    if (duplicate) break;
    kept.push_back(std::move(*entry));
  }
  if (kept.size() != decoded.size()) throw platform::FormatError(std::string(kInvalidRegistry));
  co_return std::shared_ptr<ProjectRegistry>(new ProjectRegistry(executor, key, storage, std::move(kept)));
}

std::optional<std::size_t> ProjectRegistry::indexOf(std::string_view path) const {
  const std::string normalized = normalizeProjectPath(path);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (isSameProjectPath(entries_[i].path, normalized)) return i;
  }
  return std::nullopt;
}

std::optional<ProjectEntry> ProjectRegistry::find(std::string_view path) const {
  auto index = indexOf(path);
  if (!index) return std::nullopt;
  return entries_[*index];
}

ProjectEntry ProjectRegistry::newEntry(const std::string& normalized, ProjectSource source, const DateTime& now) const {
  ProjectEntry entry;
  entry.path = normalized;
  entry.name = projectNameOf(normalized);
  entry.source = source;
  entry.addedAt = now;
  entry.missing = !folderExists(normalized);
  return entry;
}

platform::SharedResult<bool> ProjectRegistry::save() {
  Json list = Json::array();
  for (const auto& entry : entries_) list.push_back(entry.toJson());
  auto previous = saveChain_;
  saveChain_ = platform::SharedResult<bool>::start(executor_, writeAfter(previous, storage_, key_, list.dump()));
  return saveChain_;
}

awaitable<void> ProjectRegistry::markOpened(std::string path) {
  auto self = shared_from_this();
  const auto now = DateTime::nowUtc();
  if (auto index = indexOf(path)) {
    entries_[*index] = entries_[*index].copyWith(std::nullopt, std::nullopt, now, false);
  } else {
    auto entry = newEntry(normalizeProjectPath(path), ProjectSource::local, now);
    entry.lastOpenedAt = now;
    entries_.push_back(std::move(entry));
  }
  if (!disposed_) notifyListeners();
  auto saved = save();
  co_await saved.get();
}

awaitable<ProjectEntry> ProjectRegistry::add(std::string path, ProjectSource source) {
  auto self = shared_from_this();
  if (auto index = indexOf(path)) co_return entries_[*index];
  auto entry = newEntry(normalizeProjectPath(path), source, DateTime::nowUtc());
  entries_.push_back(entry);
  if (!disposed_) notifyListeners();
  auto saved = save();
  co_await saved.get();
  co_return entry;
}

awaitable<bool> ProjectRegistry::remove(std::string path) {
  auto self = shared_from_this();
  auto index = indexOf(path);
  if (!index) co_return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*index));
  if (!disposed_) notifyListeners();
  auto saved = save();
  co_await saved.get();
  co_return true;
}

awaitable<bool> ProjectRegistry::renameDisplayName(std::string path, std::string name) {
  auto self = shared_from_this();
  const std::string trimmed = trimmedName(name);
  if (!isValidDisplayName(trimmed)) {
    throw platform::ArgumentError("name", "앱 이름은 제어 문자 없이 1~80자로 입력해 주세요.");
  }
  const std::string normalized = normalizeProjectPath(path);
  if (renaming_.contains(normalized)) throw platform::StateError("이름을 저장하고 있습니다.");
  renaming_.insert(normalized);
  struct Unmark {
    ProjectRegistry& registry;
    std::string path;
    ~Unmark() { registry.renaming_.erase(path); }
  } unmark{*this, normalized};

  auto index = indexOf(normalized);
  if (!index) co_return false;
  const std::string previousName = entries_[*index].name;
  entries_[*index] = entries_[*index].copyWith(std::nullopt, trimmed);
  auto saved = save();
  const bool ok = co_await saved.get();
  index = indexOf(normalized);
  const bool stillOurs = index && entries_[*index].name == trimmed;
  if (ok) {
    if (!stillOurs) co_return false;
    if (!disposed_) notifyListeners();
    co_return true;
  }
  if (stillOurs) {
    entries_[*index] = entries_[*index].copyWith(std::nullopt, previousName);
    auto restored = save();
    co_await restored.get();
  }
  co_return false;
}

bool ProjectRegistry::refreshAvailability(std::string_view path) {
  auto index = indexOf(path);
  if (!index) return folderExists(normalizeProjectPath(path));
  const bool exists = folderExists(entries_[*index].path);
  if (exists == entries_[*index].missing) {
    entries_[*index] = entries_[*index].copyWith(std::nullopt, std::nullopt, std::nullopt, !exists);
    if (!disposed_) notifyListeners();
  }
  return exists;
}

platform::SharedResult<std::string> ProjectRegistry::identityFor(std::string_view path) {
  std::string normalized = normalizeProjectPath(path);
  if (auto it = identities_.find(normalized); it != identities_.end()) return it->second.result;
  const auto ticket = ++nextTicket_;
  auto task = [](std::shared_ptr<ProjectRegistry> self, std::string key, std::uint64_t mine) -> awaitable<std::string> {
    struct Forget {
      ProjectRegistry& registry;
      std::string key;
      std::uint64_t ticket;
      ~Forget() {
        auto it = registry.identities_.find(key);
        if (it != registry.identities_.end() && it->second.ticket == ticket) registry.identities_.erase(it);
      }
    } forget{*self, key, mine};
    std::string id = co_await self->identityOperation(key);
    co_return id;
  };
  auto result = platform::SharedResult<std::string>::start(executor_, task(shared_from_this(), normalized, ticket));
  identities_[normalized] = IdentityInFlight{ticket, result};
  return result;
}

awaitable<std::string> ProjectRegistry::identityOperation(std::string normalized) {
  auto index = indexOf(normalized);
  if (disposed_ || !index || !folderExists(entries_[*index].path)) {
    throw platform::StateError("PROJECT_IDENTITY_UNAVAILABLE");
  }
  if (!entries_[*index].id) {
    std::string id;
    do {
      id = newIdentity();
    } while (std::any_of(entries_.begin(), entries_.end(), [&](const ProjectEntry& e) { return e.id == id; }));
    entries_[*index] = entries_[*index].copyWith(id);
    notifyListeners();
  }
  const std::string id = *entries_[*index].id;
  if (std::count_if(entries_.begin(), entries_.end(), [&](const ProjectEntry& e) { return e.id == id; }) != 1) {
    throw platform::StateError("PROJECT_IDENTITY_CONFLICT");
  }
  auto saved = save();
  const bool ok = co_await saved.get();
  if (!ok) throw platform::StateError("PROJECT_IDENTITY_NOT_SAVED");
  index = indexOf(normalized);
  if (disposed_ || !index || entries_[*index].id != id || !folderExists(entries_[*index].path)) {
    throw platform::StateError("PROJECT_IDENTITY_CHANGED");
  }
  co_return id;
}

void ProjectRegistry::dispose() {
  disposed_ = true;
  ChangeNotifier::dispose();
}

}  // namespace tarvik
