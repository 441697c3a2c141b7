#include "app/settings/trust_store.hpp"

#include "app/settings/preference_write_lane.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/serial_lane.hpp"
#include "platform/base/errors.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tarvik {

namespace {

constexpr const char* kTrustNotSaved = "저장소 신뢰 설정을 저장하지 못했습니다.";

/// The stored map in stored order; unreadable entries are left out.
using TrustMap = std::vector<WorkspaceTrustRecord>;

/// Decodes the stored text. Text that is not JSON, or JSON that is not an object, is no
/// map at all.
TrustMap decodeTrustMap(const std::optional<std::string>& text) {
  TrustMap map;
  if (!text) return map;
  const auto json = nlohmann::ordered_json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return map;
  for (const auto& [key, value] : json.items()) {
    if (auto record = WorkspaceTrustRecord::fromJson(key, value)) map.push_back(std::move(*record));
  }
  return map;
}

std::string encodeTrustMap(const TrustMap& map) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const auto& record : map) json[record.key] = record.toJson();
  return json.dump();
}

/// The map as readers see it: anything unreadable on the way is no records.
TrustMap readTrustMap(const platform::PreferencesStore& preferences) {
  return decodeTrustMap(preferences.getString(WorkspaceTrustStore::kPreferenceKey));
}

WorkspaceTrustRecord::Instant trustNow() {
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

}  // namespace

engine::ValueNotifier<int>& WorkspaceTrustStore::revision() {
  static engine::ValueNotifier<int> counter(0);
  return counter;
}

awaitable<WorkspaceTrust> WorkspaceTrustStore::trustOf(RepositoryKey key) const {
  const auto found = co_await recordFor(std::move(key));
  co_return found ? found->state : WorkspaceTrust::untrusted;
}

awaitable<std::optional<WorkspaceTrustRecord>> WorkspaceTrustStore::recordFor(RepositoryKey key) const {
  for (auto& record : readTrustMap(*preferences_)) {
    if (record.key == key.value) co_return std::move(record);
  }
  co_return std::nullopt;
}

awaitable<std::vector<WorkspaceTrustRecord>> WorkspaceTrustStore::records() const {
  auto all = readTrustMap(*preferences_);
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.at > b.at; });
  co_return all;
}

awaitable<WorkspaceTrustRecord> WorkspaceTrustStore::record(RepositoryKey key, WorkspaceTrust state,
                                                            TrustReason reason,
                                                            std::optional<std::string> remoteUrl) const {
  // Each write reads, changes and rewrites the whole map and waits for the disk in
  // between: on one lane, two decisions made close together both survive, and a refused
  // write's restore never takes another decision with it.
  auto step = [this, key = std::move(key), state, reason, remoteUrl = std::move(remoteUrl)]() {
    return recordNow(key, state, reason, remoteUrl);
  };
  co_return co_await preferenceWriteLane().run(std::string(kPreferenceKey), std::move(step));
}

awaitable<WorkspaceTrustRecord> WorkspaceTrustStore::recordNow(RepositoryKey key, WorkspaceTrust state,
                                                               TrustReason reason,
                                                               std::optional<std::string> remoteUrl) const {
  const std::string preference(kPreferenceKey);
  if (preferences_->containsKey(preference) && !preferences_->getString(preference)) {
    throw platform::FormatError(preference + " does not hold text");
  }
  auto map = decodeTrustMap(preferences_->getString(preference));
  auto existing = std::find_if(map.begin(), map.end(), [&](const auto& r) { return r.key == key.value; });
  if (!remoteUrl && existing != map.end()) remoteUrl = existing->remote;
  WorkspaceTrustRecord record{.key = key.value,
                              .path = key.path,
                              .state = state,
                              .reason = reason,
                              .at = trustNow(),
                              .remote = std::move(remoteUrl)};
  if (existing != map.end()) {
    *existing = record;
  } else {
    map.push_back(record);
  }
  try {
    co_await writePreferenceOrRestore(*preferences_, preference, encodeTrustMap(map));
  } catch (const std::exception& error) {
    throw platform::StateError(kTrustNotSaved, platform::errorText(error));
  }
  auto& counter = revision();
  counter.setValue(counter.value() + 1);
  co_return record;
}

awaitable<bool> WorkspaceTrustStore::trustCreated(std::string folder) const {
  auto location = co_await resolver_.locate(std::move(folder));
  if (location.key.path != location.realPath) co_return false;
  auto remote = resolver_.remoteUrlOf(location.key);
  co_await record(location.key, WorkspaceTrust::trusted, TrustReason::created, std::move(remote));
  co_return true;
}

awaitable<WorkspaceTrustRecord> WorkspaceTrustStore::decide(std::string folder, WorkspaceTrust state) const {
  auto location = co_await resolver_.locate(std::move(folder));
  auto remote = resolver_.remoteUrlOf(location.key);
  co_return co_await record(location.key, state, TrustReason::cloned, std::move(remote));
}

TrustLookup WorkspaceTrustStore::lookup() const {
  return [store = *this](const RepositoryKey& key) { return store.trustOf(key); };
}

awaitable<std::optional<WorkspaceTrust>> confirmWorkspaceTrust(const WorkspaceTrustStore& store, std::string folder,
                                                               TrustReason reason,
                                                               std::optional<std::string> restrictedNote,
                                                               AskTrust ask) {
  auto location = co_await store.resolver().locate(std::move(folder));
  const auto existing = co_await store.recordFor(location.key);
  if (existing && existing->state == WorkspaceTrust::trusted) co_return WorkspaceTrust::trusted;
  if (existing && !restrictedNote) co_return WorkspaceTrust::untrusted;
  auto remote = store.resolver().remoteUrlOf(location.key);
  TrustQuestion question{location.key.path, remote, std::move(restrictedNote)};
  const auto answer = co_await ask(std::move(question));
  if (!answer) co_return std::nullopt;
  co_await store.record(location.key, *answer, reason, std::move(remote));
  co_return answer;
}

}  // namespace tarvik
