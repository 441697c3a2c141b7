#pragma once

#include "platform/async/awaitable.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::platform {

/// A preferences file that could not be parsed when the store opened. It was moved to
/// `keptAt` untouched and the store started empty.
struct PreferencesCorruption {
  std::filesystem::path keptAt;
  std::string reason;
  bool operator==(const PreferencesCorruption&) const = default;
};

/// The key-value preferences store: one JSON object in one file (by default
/// "preferences.json" in the program's XDG config folder). Reads come from memory. A
/// change applies in memory at once; the awaitable it returns finishes when a file
/// holding that change is on disk (whether or not anyone awaits it, the change is
/// written). Writes are atomic and one at a time, and a burst of changes coalesces into
/// one write of the newest state. A failed write fails the awaitables of the changes it
/// carried; the next change writes again. Loop thread only.
class PreferencesStore {
 public:
  ~PreferencesStore();

  static std::filesystem::path defaultPath();

  /// Loads the store off the loop. A file that is not a JSON object is kept aside (never
  /// overwritten) and reported through `corruption()`; a file that cannot be read at all
  /// fails the open with its error.
  static awaitable<std::unique_ptr<PreferencesStore>> open(std::filesystem::path file);
  /// The same, blocking (for start-up before the loop runs, and tests); writes run on
  /// `executor`.
  static std::unique_ptr<PreferencesStore> openBlocking(boost::asio::any_io_executor executor,
                                                        std::filesystem::path file);

  const std::optional<PreferencesCorruption>& corruption() const { return corruption_; }
  const std::filesystem::path& path() const;

  bool containsKey(std::string_view key) const;
  std::vector<std::string> keys() const;
  /// A value of another type than asked reads as absent.
  std::optional<std::string> getString(std::string_view key) const;
  std::optional<bool> getBool(std::string_view key) const;
  std::optional<std::int64_t> getInt(std::string_view key) const;
  std::optional<double> getDouble(std::string_view key) const;
  std::optional<std::vector<std::string>> getStringList(std::string_view key) const;

  awaitable<void> setString(std::string_view key, std::string value);
  awaitable<void> setBool(std::string_view key, bool value);
  awaitable<void> setInt(std::string_view key, std::int64_t value);
  awaitable<void> setDouble(std::string_view key, double value);
  awaitable<void> setStringList(std::string_view key, std::vector<std::string> value);
  awaitable<void> remove(std::string_view key);

  /// Replaces the values in memory with what the file holds now (empty when there is no
  /// file), after waiting for the write in flight: a change whose write failed is
  /// forgotten. A file that cannot be read or parsed fails the reload and keeps the
  /// values in memory.
  awaitable<void> reload();

 private:
  struct Core;
  explicit PreferencesStore(std::shared_ptr<Core> core);
  awaitable<void> commit();

  std::shared_ptr<Core> core_;
  std::optional<PreferencesCorruption> corruption_;
};

}  // namespace tarvik::platform
