#include "platform/prefs/preferences_store.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/wait_list.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"
#include "platform/fs/atomic_file.hpp"
#include "platform/paths/xdg.hpp"
#include "platform/text/utf8.hpp"

#include <boost/asio/this_coro.hpp>
#include <nlohmann/json.hpp>

#include <ctime>

namespace tarvik::platform {

namespace {

constexpr std::size_t kMaxPreferencesBytes = 16 * 1024 * 1024;

std::filesystem::path asideName(const std::filesystem::path& file) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  auto candidate = file;
  candidate += std::string(".corrupt-") + stamp;
  for (int n = 2; std::filesystem::exists(candidate); ++n) {
    candidate = file;
    candidate += std::string(".corrupt-") + stamp + "-" + std::to_string(n);
  }
  return candidate;
}

// The file is JSON, which holds only UTF-8 text: a change that could not be written is
// refused before it touches the values in memory.
void requireUtf8(std::string_view name, std::string_view text) {
  if (!isValidUtf8(text)) throw ArgumentError(std::string(name), "is not valid UTF-8 text");
}

}  // namespace

struct PreferencesStore::Core : std::enable_shared_from_this<Core> {
  explicit Core(boost::asio::any_io_executor executor) : executor(std::move(executor)) {}
  boost::asio::any_io_executor executor;
  std::filesystem::path path;
  nlohmann::ordered_json values = nlohmann::ordered_json::object();
  std::uint64_t version = 0;  // of the newest change in memory
  std::uint64_t written = 0;  // of the newest change on disk
  std::uint64_t failedUpTo = 0;
  std::exception_ptr failure;
  bool writing = false;
  WaitList settled;
  // The write loop. It holds this core, so the last changes reach the disk after the
  // store has gone.
  TaskSet writer{executor, "tarvik.preferences"};

  void scheduleWrite() {
    if (writing) return;
    writing = true;
    writer.spawn(writeLoop(shared_from_this()));
  }

  static awaitable<void> writeLoop(std::shared_ptr<Core> self) {
    // The loop's own end destroys this frame without resuming it. The waiters hold the
    // core that holds them, so they are woken (with operation_aborted) to let both go.
    struct Settle {
      Core& core;
      ~Settle() {
        if (!core.writing) return;  // ended normally and woke them already
        core.writing = false;
        core.settled.failAll(
            std::make_exception_ptr(boost::system::system_error(boost::asio::error::operation_aborted)));
      }
    } settle{*self};
    while (self->written < self->version) {
      const auto target = self->version;
      try {
        std::string text = self->values.dump(2) + "\n";
        auto write = [path = self->path, text = std::move(text)] {
          std::filesystem::create_directories(path.parent_path());
          atomicReplace(path, text, {.newFileMode = 0600, .beforeRename = {}});
        };
        co_await runOffLoop(std::move(write));
        self->written = target;
      } catch (...) {
        self->failure = std::current_exception();
        self->failedUpTo = target;
        logError("tarvik.preferences", "writing " + self->path.string() + " failed: " + errorText(self->failure));
        break;
      }
    }
    self->writing = false;
    self->settled.notifyAll();
  }
};

PreferencesStore::PreferencesStore(std::shared_ptr<Core> core) : core_(std::move(core)) {}

PreferencesStore::~PreferencesStore() = default;

const std::filesystem::path& PreferencesStore::path() const { return core_->path; }

std::filesystem::path PreferencesStore::defaultPath() { return applicationConfigDirectory() / "preferences.json"; }

std::unique_ptr<PreferencesStore> PreferencesStore::openBlocking(boost::asio::any_io_executor executor,
                                                                 std::filesystem::path file) {
  auto core = std::make_shared<Core>(std::move(executor));
  core->path = std::move(file);
  std::unique_ptr<PreferencesStore> store(new PreferencesStore(core));
  std::error_code ec;
  if (!std::filesystem::exists(core->path, ec)) return store;
  const std::string text = readFileBytes(core->path, kMaxPreferencesBytes);
  std::string reason;
  try {
    auto parsed = nlohmann::ordered_json::parse(text);
    if (parsed.is_object()) {
      core->values = std::move(parsed);
      return store;
    }
    reason = "the file does not hold a JSON object";
  } catch (const nlohmann::json::parse_error& e) {
    reason = e.what();
  }
  const auto aside = asideName(core->path);
  std::filesystem::rename(core->path, aside);
  store->corruption_ = PreferencesCorruption{aside, reason};
  logError("tarvik.preferences",
           "preferences file " + core->path.string() + " is corrupt (" + reason + "); kept as " + aside.string());
  return store;
}

awaitable<std::unique_ptr<PreferencesStore>> PreferencesStore::open(std::filesystem::path file) {
  auto executor = co_await boost::asio::this_coro::executor;
  auto load = [executor, file = std::move(file)] { return openBlocking(executor, file); };
  co_return co_await runOffLoop(std::move(load));
}

bool PreferencesStore::containsKey(std::string_view key) const { return core_->values.contains(key); }

std::vector<std::string> PreferencesStore::keys() const {
  std::vector<std::string> out;
  for (const auto& item : core_->values.items()) out.push_back(item.key());
  return out;
}

namespace {
template <class R, class F>
std::optional<R> lookup(const nlohmann::ordered_json& values, std::string_view key, F read) {
  auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  return read(*it);
}
}  // namespace

std::optional<std::string> PreferencesStore::getString(std::string_view key) const {
  return lookup<std::string>(core_->values, key, [](const auto& v) -> std::optional<std::string> {
    if (!v.is_string()) return std::nullopt;
    return v.template get<std::string>();
  });
}

std::optional<bool> PreferencesStore::getBool(std::string_view key) const {
  return lookup<bool>(core_->values, key, [](const auto& v) -> std::optional<bool> {
    if (!v.is_boolean()) return std::nullopt;
    return v.template get<bool>();
  });
}

std::optional<std::int64_t> PreferencesStore::getInt(std::string_view key) const {
  return lookup<std::int64_t>(core_->values, key, [](const auto& v) -> std::optional<std::int64_t> {
    if (!v.is_number_integer()) return std::nullopt;
    return v.template get<std::int64_t>();
  });
}

std::optional<double> PreferencesStore::getDouble(std::string_view key) const {
  return lookup<double>(core_->values, key, [](const auto& v) -> std::optional<double> {
    if (!v.is_number()) return std::nullopt;
    return v.template get<double>();
  });
}

std::optional<std::vector<std::string>> PreferencesStore::getStringList(std::string_view key) const {
  return lookup<std::vector<std::string>>(
      core_->values, key, [](const auto& v) -> std::optional<std::vector<std::string>> {
        if (!v.is_array()) return std::nullopt;
        std::vector<std::string> out;
        for (const auto& item : v) {
          if (!item.is_string()) return std::nullopt;
          out.push_back(item.template get<std::string>());
        }
        return out;
      });
}

awaitable<void> PreferencesStore::setString(std::string_view key, std::string value) {
  requireUtf8("key", key);
  requireUtf8("value", value);
  core_->values[std::string(key)] = std::move(value);
  return commit();
}
awaitable<void> PreferencesStore::setBool(std::string_view key, bool value) {
  requireUtf8("key", key);
  core_->values[std::string(key)] = value;
  return commit();
}
awaitable<void> PreferencesStore::setInt(std::string_view key, std::int64_t value) {
  requireUtf8("key", key);
  core_->values[std::string(key)] = value;
  return commit();
}
awaitable<void> PreferencesStore::setDouble(std::string_view key, double value) {
  requireUtf8("key", key);
  core_->values[std::string(key)] = value;
  return commit();
}
awaitable<void> PreferencesStore::setStringList(std::string_view key, std::vector<std::string> value) {
  requireUtf8("key", key);
  for (const auto& item : value) requireUtf8("value", item);
  core_->values[std::string(key)] = std::move(value);
  return commit();
}
awaitable<void> PreferencesStore::remove(std::string_view key) {
  core_->values.erase(std::string(key));
  return commit();
}

awaitable<void> PreferencesStore::reload() {
  auto core = core_;
  auto read = [path = core->path]() -> nlohmann::ordered_json {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return nlohmann::ordered_json::object();
    auto parsed = nlohmann::ordered_json::parse(readFileBytes(path, kMaxPreferencesBytes));
    if (!parsed.is_object()) throw FormatError("the preferences file does not hold a JSON object");
    return parsed;
  };
  for (;;) {
    while (core->writing) co_await core->settled.wait();
    const auto version = core->version;
    auto values = co_await runOffLoop(read);
    // A change made while the file was read is newer than what was read: read again once
    // its write is done.
    if (core->version != version || core->writing) continue;
    core->values = std::move(values);
    core->written = version;
    core->failedUpTo = 0;
    core->failure = nullptr;
    co_return;
  }
}

awaitable<void> PreferencesStore::commit() {
  // Runs eagerly up to here: the change is counted and its write scheduled even when the
  // caller drops the returned awaitable.
  auto core = core_;
  const auto mine = ++core->version;
  core->scheduleWrite();
  return [](std::shared_ptr<Core> core, std::uint64_t mine) -> awaitable<void> {
    for (;;) {
      if (core->written >= mine) co_return;
      if (!core->writing && core->failedUpTo >= mine) std::rethrow_exception(core->failure);
      if (!core->writing) core->scheduleWrite();
      co_await core->settled.wait();
    }
  }(std::move(core), mine);
}

}  // namespace tarvik::platform
