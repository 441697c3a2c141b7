#include "app/agent_team/agent_history_store.hpp"

#include "app/toolchain/process_launcher.hpp"
#include "app/workspace/blob_store.hpp"
#include "app/workspace/parallel_work.hpp"
#include "app/workspace/tarvik_layout.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/serial_lane.hpp"
#include "platform/async/wait_list.hpp"
#include "platform/base/errors.hpp"
#include "platform/fs/temporary_name.hpp"
#include "platform/fs_beneath/beneath_directory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace tarvik {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kHistoryLaneKey = "history";

std::mutex& captureProbeMutex() {
  static std::mutex mutex;
  return mutex;
}
std::function<void(const std::string&)>& captureProbe() {
  static std::function<void(const std::string&)> probe;
  return probe;
}

[[noreturn]] void historyStoreFormat(std::string message) { throw platform::FormatError(std::move(message)); }

/// Parents before children: an event's generation is one more than its parents' latest,
/// and each generation keeps the order of time and id.
std::vector<AgentHistoryEvent> orderedHistory(std::vector<AgentHistoryEvent> events) {
  std::sort(events.begin(), events.end(), [](const AgentHistoryEvent& a, const AgentHistoryEvent& b) {
    if (a.timestamp != b.timestamp) return a.timestamp < b.timestamp;
    return historyCodeUnitLess(a.id, b.id);
  });
  std::unordered_map<std::string, std::size_t> byId;
  for (std::size_t i = 0; i < events.size(); ++i) byId.emplace(events[i].id, i);

  std::vector<std::size_t> waitingFor(events.size(), 0);
  std::vector<std::vector<std::size_t>> children(events.size());
  std::vector<std::size_t> generation(events.size(), 0);
  std::vector<std::size_t> ready;
  for (std::size_t i = 0; i < events.size(); ++i) {
    std::unordered_set<std::string_view> distinct(events[i].parents.begin(), events[i].parents.end());
    bool orphan = false;
    for (const auto parent : distinct) {
      const auto found = byId.find(std::string(parent));
      if (found == byId.end()) {
        orphan = true;
        continue;
      }
      children[found->second].push_back(i);
    }
    // An event with a missing parent never becomes ready.
    waitingFor[i] = orphan ? events.size() + 1 : distinct.size();
    if (waitingFor[i] == 0) ready.push_back(i);
  }
  std::vector<std::size_t> order;
  order.reserve(events.size());
  for (std::size_t head = 0; head < ready.size(); ++head) {
    const auto i = ready[head];
    order.push_back(i);
    for (const auto child : children[i]) {
      generation[child] = std::max(generation[child], generation[i] + 1);
      if (--waitingFor[child] == 0) ready.push_back(child);
    }
  }
  for (const auto i : order) {
    for (const auto& parent : events[i].parents) {
      const auto& other = events[byId.at(parent)];
      if (other.runId != events[i].runId || other.taskId != events[i].taskId) {
        historyStoreFormat("다른 작업의 부모 이력입니다.");
      }
    }
  }
  if (order.size() != events.size()) historyStoreFormat("부모 이력이 없거나 순환 관계입니다.");
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return generation[a] != generation[b] ? generation[a] < generation[b] : a < b; });
  std::vector<AgentHistoryEvent> out;
  out.reserve(events.size());
  for (const auto i : order) out.push_back(std::move(events[i]));
  return out;
}

/// Events decoded by earlier reads, by file name, with the identity of the file each came
/// from. Event files are written once, so a file whose identity is unchanged is not read
/// and decoded again; anything that rewrites one changes its status and is decoded anew.
struct DecodedHistory {
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    bool operator==(const Identity&) const = default;
  };
  struct Entry {
    Identity identity;
    AgentHistoryEvent event;
  };
  std::mutex mutex;
  std::unordered_map<std::string, Entry> byName;

  static Identity of(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec,
            st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec};
  }
};

std::vector<AgentHistoryEvent> readHistoryFolder(const fs::path& folder, DecodedHistory& decoded) {
  std::error_code error;
  const auto status = fs::symlink_status(folder / "events", error);
  if (!fs::exists(status)) return {};
  const auto root = platform::BeneathDirectory::open(folder);
  std::vector<std::string> names;
  for (const auto& entry : root->list("events")) {
    if (entry.type == platform::BeneathEntryType::regular && entry.name.ends_with(".json")) names.push_back(entry.name);
  }
  const auto eventsFd = root->openDirectory("events");
  // A file changed within the file system's clock tick of its last change keeps its time
  // stamps; only files whose change time is older than this read's start are kept decoded,
  // so that any later change shows in their status.
  struct timespec started {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &started);
  const auto startedAt = started.tv_sec * 1'000'000'000LL + started.tv_nsec;
  // Decoding dominates a large store: new files are read and decoded in batches on the
  // shared workers. Any failure fails the whole read.
  constexpr std::size_t kBatch = 64;
  std::vector<AgentHistoryEvent> events(names.size());
  runInParallel((names.size() + kBatch - 1) / kBatch, [&](std::size_t batch) {
    const auto end = std::min(names.size(), (batch + 1) * kBatch);
    for (auto i = batch * kBatch; i < end; ++i) {
      struct stat st {};
      std::optional<DecodedHistory::Identity> identity;
      if (::fstatat(eventsFd.get(), names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
        identity = DecodedHistory::of(st);
        std::lock_guard lock(decoded.mutex);
        const auto known = decoded.byName.find(names[i]);
        if (known != decoded.byName.end() && known->second.identity == *identity) {
          events[i] = known->second.event;
          continue;
        }
      }
      const auto json = Json::parse(root->readFile("events/" + names[i]));
      if (!json.is_object()) historyStoreFormat("잘못된 이력: " + names[i]);
      auto event = AgentHistoryEvent::fromJson(json);
      if (names[i] != event.id + ".json") historyStoreFormat("이력 ID 불일치");
      // The status was taken before the bytes were read: a file changed in between has
      // another status at the next read and is decoded again then.
      if (identity && identity->changed < startedAt) {
        std::lock_guard lock(decoded.mutex);
        decoded.byName.insert_or_assign(names[i], DecodedHistory::Entry{*identity, event});
      }
      events[i] = std::move(event);
    }
  });
  {
    std::lock_guard lock(decoded.mutex);
    const std::unordered_set<std::string> listed(names.begin(), names.end());
    std::erase_if(decoded.byName, [&](const auto& entry) { return !listed.contains(entry.first); });
  }
  return orderedHistory(std::move(events));
}

void publishHistoryEvent(const fs::path& folder, const AgentHistoryEvent& event) {
  fs::create_directories(folder);
  const auto root = platform::BeneathDirectory::open(folder);
  root->createDirectories("events");
  const auto name = "events/" + event.id + ".json";
  const auto text = canonicalHistoryJson(event.toJson());
  if (root->typeOf(name) != platform::BeneathEntryType::absent) {
    if (canonicalHistoryJson(Json::parse(root->readFile(name))) == text) return;
    throw platform::StateError("동일 ID의 이력이 서로 다릅니다: " + event.id);
  }
  // The temporary file takes the platform's unique name, which readers and scans skip.
  root->replaceFile(name, text);
}

bool isLinkError(const std::error_code& code) {
  return code.value() == ELOOP || code.value() == ENOTDIR || code.value() == EXDEV;
}

struct CapturedContent {
  platform::ContentHash hash;
  std::shared_ptr<const std::string> bytes;
};

struct CapturedWorktree {
  AgentHistoryFiles files;
  std::vector<CapturedContent> contents;
};

/// Reads and hashes the listed files through the root's descriptor. Blocks on the disk.
CapturedWorktree readWorktreeFiles(const fs::path& rootPath, const std::vector<std::string>& paths) {
  const auto root = platform::BeneathDirectory::open(rootPath);
  std::function<void(const std::string&)> probe;
  {
    std::lock_guard lock(captureProbeMutex());
    probe = captureProbe();
  }
  const auto throughLink = [](const std::string& path) -> platform::StateError {
    return platform::StateError("링크를 통한 파일은 기록할 수 없습니다: " + path);
  };
  CapturedWorktree out;
  std::set<std::string> seen;
  std::uint64_t total = 0;
  for (const auto& path : paths) {
    if (path == ".tarvik" || path.starts_with(".tarvik/")) continue;
    validateHistoryPath(path);
    std::optional<struct stat> before;
    try {
      before = root->status(path);
    } catch (const fs::filesystem_error& error) {
      if (isLinkError(error.code())) throw throughLink(path);
      throw;
    }
    if (!before) continue;
    if (!S_ISREG(before->st_mode)) throw platform::StateError("일반 파일만 기록할 수 있습니다: " + path);
    total += static_cast<std::uint64_t>(before->st_size);
    if (total > AgentHistoryStore::kMaxBytes || out.files.size() >= AgentHistoryStore::kMaxFiles) {
      throw platform::StateError("체크포인트는 8 MiB / 2,000개 파일까지 지원합니다.");
    }
    if (probe) probe(path);
    platform::UniqueFd fd;
    try {
      fd = root->openAt(path, O_RDONLY | O_NONBLOCK);
    } catch (const fs::filesystem_error& error) {
      if (isLinkError(error.code())) throw throughLink(path);
      if (error.code().value() == ENOENT) throw platform::StateError("기록 중 파일이 변경되었습니다: " + path);
      throw;
    }
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) {
      throw fs::filesystem_error("fstat failed", root->absolute(path), std::error_code(errno, std::system_category()));
    }
    if (!S_ISREG(opened.st_mode)) throw platform::StateError("일반 파일만 기록할 수 있습니다: " + path);
    auto bytes = std::make_shared<std::string>();
    // One byte more than expected shows a file that grew.
    const auto want = static_cast<std::size_t>(before->st_size) + 1;
    bytes->resize(want);
    std::size_t got = 0;
    while (got < want) {
      const auto n = ::read(fd.get(), bytes->data() + got, want - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw fs::filesystem_error("read failed", root->absolute(path), std::error_code(errno, std::system_category()));
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes->resize(got);
    struct stat after {};
    if (::fstat(fd.get(), &after) != 0) {
      throw fs::filesystem_error("fstat failed", root->absolute(path), std::error_code(errno, std::system_category()));
    }
    const bool unchanged = got == static_cast<std::size_t>(before->st_size) && after.st_size == before->st_size &&
                           after.st_mtim.tv_sec == before->st_mtim.tv_sec &&
                           after.st_mtim.tv_nsec == before->st_mtim.tv_nsec && after.st_ino == before->st_ino &&
                           after.st_dev == before->st_dev;
    if (!unchanged) throw platform::StateError("기록 중 파일이 변경되었습니다: " + path);
    auto hash = platform::contentHashOf(*bytes);
    out.files.emplace_back(path, hash.recordForm());
    if (seen.insert(hash.hex()).second) out.contents.push_back({std::move(hash), std::move(bytes)});
  }
  return out;
}

}  // namespace

struct AgentHistoryStore::Core {
  explicit Core(fs::path folder) : folder(std::move(folder)), blobs(TarvikLayout(this->folder)) {}
  fs::path folder;
  BlobStore blobs;
  DecodedHistory decoded;
  platform::SerialLane lane;
  std::size_t queued = 0;
  platform::WaitList settledWaiters;

  /// Runs `task` in the store's lane and counts it until it ends.
  template <class F>
  auto inLane(F task) -> std::invoke_result_t<F> {
    ++queued;
    struct Done {
      Core& core;
      ~Done() {
        if (--core.queued == 0) core.settledWaiters.notifyAll();
      }
    } done{*this};
    co_return co_await lane.run(std::string(kHistoryLaneKey), std::move(task));
  }
};

AgentHistoryStore::AgentHistoryStore(fs::path folder)
    : folder_(std::move(folder)), core_(std::make_shared<Core>(folder_)) {}

AgentHistoryStore::~AgentHistoryStore() = default;

void AgentHistoryStore::setCaptureProbeForTesting(std::function<void(const std::string&)> probe) {
  std::lock_guard lock(captureProbeMutex());
  captureProbe() = std::move(probe);
}

awaitable<std::vector<AgentHistoryEvent>> AgentHistoryStore::read() {
  auto load = [core = core_] { return readHistoryFolder(core->folder, core->decoded); };
  co_return co_await platform::runOffLoop(std::move(load));
}

awaitable<AgentHistoryEvent> AgentHistoryStore::record(Json details, std::optional<AgentHistoryFiles> files,
                                                       std::string kind, std::string label, std::string runId,
                                                       std::string taskId) {
  auto core = core_;
  auto step = [&, core]() -> awaitable<AgentHistoryEvent> {
    auto events = co_await read();
    std::set<std::string> followed;
    for (const auto& event : events) {
      if (event.runId != runId || event.taskId != taskId) continue;
      followed.insert(event.parents.begin(), event.parents.end());
    }
    AgentHistoryEvent event;
    for (const auto& earlier : events) {
      if (earlier.runId == runId && earlier.taskId == taskId && !followed.contains(earlier.id)) {
        event.parents.push_back(earlier.id);
      }
    }
    event.id = newHistoryEventId();
    event.runId = runId;
    event.taskId = taskId;
    event.kind = kind;
    event.label = label;
    event.timestamp = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    event.details = details.is_object() ? details : Json::object();
    event.files = files;
    // Validated exactly as a stored event would be.
    auto checked = AgentHistoryEvent::fromJson(event.toJson());
    auto publish = [folder = core->folder, checked] { publishHistoryEvent(folder, checked); };
    co_await platform::runOffLoop(std::move(publish));
    co_return checked;
  };
  co_return co_await core->inLane(std::move(step));
}

awaitable<void> AgentHistoryStore::serial(std::function<awaitable<void>()> action) {
  auto core = core_;
  co_await core->inLane(std::move(action));
}

awaitable<void> AgentHistoryStore::settled() {
  auto core = core_;
  while (core->queued > 0) co_await core->settledWaiters.wait();
}

awaitable<fs::path> AgentHistoryStore::restoreCopy(AgentHistoryEvent event) {
  auto core = core_;
  auto step = [core, event = std::move(event)]() -> awaitable<fs::path> {
    if (!event.files) throw platform::StateError("파일 체크포인트가 없는 이력입니다.");
    if (event.files->size() > kMaxFiles) throw platform::StateError("체크포인트 파일 수 제한 초과");
    std::vector<std::pair<std::string, std::string>> contents;
    std::uint64_t total = 0;
    for (const auto& [path, value] : *event.files) {
      validateHistoryPath(path);
      if (!value.starts_with("sha256:")) {
        throw platform::ArgumentError("encoded", "`sha256:` 접두사가 필요하다", value);
      }
      const auto hash = platform::ContentHash::fromHex(std::string_view(value).substr(7));
      auto bytes = co_await core->blobs.read(hash);
      total += bytes.size();
      if (total > kMaxBytes) throw platform::StateError("체크포인트 용량 제한 초과");
      contents.emplace_back(path, std::move(bytes));
    }
    auto write = [folder = core->folder, contents = std::move(contents)]() -> fs::path {
      fs::create_directories(folder / "restored");
      const auto root = platform::BeneathDirectory::open(folder / "restored");
      std::string name;
      for (int attempt = 0;; ++attempt) {
        name = "checkpoint-" + platform::uniqueNameTag();
        try {
          root->createDirectory(name, 0700);
          break;
        } catch (const fs::filesystem_error& error) {
          if (error.code().value() != EEXIST || attempt >= 16) throw;
        }
      }
      try {
        for (const auto& [path, bytes] : contents) {
          const auto target = platform::joinRelative(name, path);
          const auto [parent, leaf] = platform::splitParent(target);
          root->createDirectories(parent);
          if (root->typeOf(target) != platform::BeneathEntryType::absent) {
            throw platform::FormatError("복원 경로가 중복됩니다.");
          }
          root->createFile(target, bytes, 0644);
        }
      } catch (...) {
        std::error_code ignored;
        try {
          root->removeTree(name);
        } catch (const std::exception&) {
          fs::remove_all(folder / "restored" / name, ignored);
        }
        throw;
      }
      return folder / "restored" / name;
    };
    co_return co_await platform::runOffLoop(std::move(write));
  };
  co_return co_await core->inLane(std::move(step));
}

awaitable<AgentHistoryFiles> captureAgentFiles(AgentHistoryStore& store, ProcessLauncher& launcher,
                                               std::string worktreePath, std::vector<std::string> gitOptions) {
  auto resolve = [worktreePath] { return fs::canonical(worktreePath); };
  const auto root = co_await platform::runOffLoop(std::move(resolve));

  ProcessLaunchRequest request{.executable = "git", .profile = SandboxProfile::humanTerminal};
  request.arguments = std::move(gitOptions);
  for (const auto* argument : {"ls-files", "-z", "--cached", "--others", "--exclude-standard"}) {
    request.arguments.emplace_back(argument);
  }
  request.workingDirectory = root.string();
  const auto listing = co_await launcher.run(std::move(request));
  if (listing.exitCode != 0) throw platform::StateError("체크포인트 파일 목록을 읽지 못했습니다.");

  std::vector<std::string> paths;
  std::size_t start = 0;
  const auto& out = listing.stdout;
  while (start <= out.size()) {
    const auto end = out.find('\0', start);
    auto piece = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!piece.empty()) paths.push_back(std::move(piece));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::sort(paths.begin(), paths.end(), historyCodeUnitLess);
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());

  auto copy = [root, paths = std::move(paths)] { return readWorktreeFiles(root, paths); };
  auto captured = co_await platform::runOffLoop(std::move(copy));
  auto makeFolder = [folder = store.folder()] { fs::create_directories(folder); };
  co_await platform::runOffLoop(std::move(makeFolder));
  BlobStore blobs{TarvikLayout(store.folder())};
  for (auto& content : captured.contents) {
    co_await blobs.write(content.bytes, content.hash);
  }
  co_return std::move(captured.files);
}

}  // namespace tarvik
