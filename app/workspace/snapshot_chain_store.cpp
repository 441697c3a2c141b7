#include "app/workspace/snapshot_chain_store.hpp"

#include "app/workspace/parallel_work.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>
#include <unordered_set>

namespace tarvik {
namespace {

using platform::BeneathDirectory;
using platform::BeneathEntryType;

[[noreturn]] void throwErrno(const char* what, const std::filesystem::path& path) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(errno, std::system_category()));
}

/// Reads the complete lines of a chain file, numbered from 1; the text after the last
/// line end (a torn append) is left out.
std::vector<std::pair<std::size_t, std::string>> completeLinesOf(const BeneathDirectory& root, const std::string& relative) {
  std::vector<std::pair<std::size_t, std::string>> lines;
  std::string bytes;
  try {
    bytes = root.readFile(relative);
  } catch (const std::filesystem::filesystem_error& error) {
    if (error.code().value() == ENOENT) return lines;
    throw;
  }
  std::size_t start = 0;
  std::size_t number = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n' && bytes[i] != '\r') continue;
    lines.emplace_back(++number, bytes.substr(start, i - start));
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  for (const auto& [n, line] : lines) {
    if (!platform::isValidUtf8(line)) {
      throw platform::FormatError(root.absolute(relative).string() + ":" + std::to_string(n) +
                                  " — UTF-8 이 아니다");
    }
  }
  return lines;
}

std::string trimmed(const std::string& line) {
  const auto first = line.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = line.find_last_not_of(" \t\r\n\f\v");
  return line.substr(first, last - first + 1);
}

std::vector<SnapshotRecord> readChain(const BeneathDirectory& root, const std::string& relative, bool skipHeader) {
  std::vector<SnapshotRecord> records;
  const auto display = root.absolute(relative).string();
  for (const auto& [number, raw] : completeLinesOf(root, relative)) {
    if (skipHeader && number == 1) continue;
    const auto line = trimmed(raw);
    if (line.empty()) continue;
    const auto where = display + ":" + std::to_string(number);
    Json json;
    try {
      json = Json::parse(line);
    } catch (const Json::parse_error& error) {
      throw platform::FormatError(where + " — JSON 이 아니다: " + error.what());
    }
    if (!json.is_object()) throw platform::FormatError(where + " — 레코드가 객체가 아니다");
    records.push_back(SnapshotRecord::fromJson(json, where));
  }
  return records;
}

std::vector<SnapshotRecord> sortedTaskChain(const BeneathDirectory& root, const std::string& taskId) {
  const auto relative = TarvikLayout::taskChainFileRelative(taskId);
  auto records = readChain(root, relative, false);
  std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.seq < b.seq; });
  std::unordered_set<std::string> ids;
  std::set<std::int64_t> seqs;
  const auto display = root.absolute(relative).string();
  for (const auto& r : records) {
    if (!ids.insert(r.snapshotId).second) throw platform::FormatError(display + " — snapshot_id 가 두 번 있다: " + r.snapshotId);
    if (!seqs.insert(r.seq).second) throw platform::FormatError(display + " — seq 가 두 번 있다: " + std::to_string(r.seq));
  }
  return records;
}

bool holds(const std::vector<SnapshotRecord>& records, const std::string& id) {
  return std::any_of(records.begin(), records.end(), [&](const auto& r) { return r.snapshotId == id; });
}

/// An open chain file, ready for an append: a torn final line is cut off, and a new (or
/// emptied) file gets `header` first.
class ChainAppender {
 public:
  ChainAppender(const BeneathDirectory& root, const std::string& relative) : path_(root.absolute(relative)) {
    const auto [parent, leaf] = platform::splitParent(relative);
    parent_ = openOrCreateDirectory(root, parent);
    const std::string name(leaf);
    fd_ = platform::UniqueFd(::openat(parent_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd_) {
      created_ = true;
      return;
    }
    if (errno != EEXIST) throwErrno("create chain failed", path_);
    fd_ = platform::UniqueFd(::openat(parent_.get(), name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!fd_) throwErrno("open chain failed", path_);
    struct stat st{};
    if (::fstat(fd_.get(), &st) != 0) throwErrno("stat failed", path_);
    if (!S_ISREG(st.st_mode)) {
      errno = EISDIR;
      throwErrno("chain is not a file", path_);
    }
    end_ = static_cast<std::size_t>(st.st_size);
    cutTornTail();
    start_ = end_;
  }

  bool empty() const { return end_ == 0; }

  void write(const std::string& bytes) {
    const auto from = end_;
    std::string_view rest = bytes;
    while (!rest.empty()) {
      const ssize_t n = ::pwrite(fd_.get(), rest.data(), rest.size(), static_cast<off_t>(end_));
      if (n < 0) {
        if (errno == EINTR) continue;
        throwErrno("append failed", path_);
      }
      rest.remove_prefix(static_cast<std::size_t>(n));
      end_ += static_cast<std::size_t>(n);
    }
    // Only a head start for `sync`, which is what makes the line durable.
    ::sync_file_range(fd_.get(), static_cast<off_t>(from), static_cast<off_t>(end_ - from), SYNC_FILE_RANGE_WRITE);
  }

  void sync() {
    if (::fdatasync(fd_.get()) != 0) throwErrno("fsync failed", path_);
    if (created_ && ::fsync(parent_.get()) != 0 && errno != EINVAL) throwErrno("fsync failed", path_.parent_path());
  }

  /// Takes back what this append wrote: a file it created is removed, any other is cut
  /// back to where the append began. False when that failed.
  bool undo() noexcept {
    if (created_) {
      const auto name = path_.filename().string();
      return ::unlinkat(parent_.get(), name.c_str(), 0) == 0 || errno == ENOENT;
    }
    if (end_ == start_) return true;
    if (::ftruncate(fd_.get(), static_cast<off_t>(start_)) != 0) return false;
    end_ = start_;
    return ::fdatasync(fd_.get()) == 0;
  }

 private:
  void cutTornTail() {
    if (end_ == 0) return;
    // Find the last line end; everything after it is a torn append.
    std::size_t keep = 0;
    std::size_t position = end_;
    char buffer[4096];
    while (position > 0) {
      const std::size_t chunk = std::min(position, sizeof buffer);
      position -= chunk;
      const ssize_t n = ::pread(fd_.get(), buffer, chunk, static_cast<off_t>(position));
      if (n != static_cast<ssize_t>(chunk)) throwErrno("read chain failed", path_);
      bool found = false;
      for (std::size_t i = chunk; i-- > 0;) {
        if (buffer[i] == '\n' || buffer[i] == '\r') {
          keep = position + i + 1;
          found = true;
          break;
        }
      }
      if (found) break;
    }
    if (keep == end_) return;
    if (::ftruncate(fd_.get(), static_cast<off_t>(keep)) != 0) throwErrno("truncate chain failed", path_);
    end_ = keep;
  }

  std::filesystem::path path_;
  platform::UniqueFd parent_;
  platform::UniqueFd fd_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool created_ = false;
};

struct ChainWrite {
  std::string relative;
  std::optional<std::string> header;
};

/// Writes `line` to every chain, then flushes them all. When any chain cannot take it (a
/// full disk, say), the line is taken back from those that did: a step is in all of its
/// chains or in none, so a step whose files are then put back is shown nowhere.
void appendLineTo(const BeneathDirectory& root, const std::vector<ChainWrite>& chains, const std::string& line,
                  const CommitProbe& probe) {
  std::vector<std::unique_ptr<ChainAppender>> open;
  try {
    for (const auto& chain : chains) {
      open.push_back(std::make_unique<ChainAppender>(root, chain.relative));
      auto& appender = *open.back();
      if (appender.empty() && chain.header) {
        appender.write(*chain.header + line);
      } else {
        appender.write(line);
      }
      if (probe) probe("chain.appended");
    }
    // Their writeback already under way, the files share one commit of the file
    // system's journal: the first flush waits for it and the others find it done.
    runInParallel(open.size(), [&](std::size_t i) { open[i]->sync(); });
  } catch (...) {
    // What cannot be taken back here is a partial step that recovery drops when it finds
    // the step's files as they were (`dropStep`).
    for (auto& appender : open) appender->undo();
    throw;
  }
}

/// Removes the lines of step `id` from one chain: trailing ones by cutting the file short
/// (which needs no free space), others by rewriting the chain whole. A version chain left
/// with only its header is removed.
void dropLinesOf(const BeneathDirectory& root, const std::string& relative, const std::string& id, bool versionChain) {
  std::string bytes;
  try {
    bytes = root.readFile(relative);
  } catch (const std::filesystem::filesystem_error& error) {
    if (error.code().value() == ENOENT) return;
    throw;
  }
  std::string kept;
  std::size_t keptLines = 0;
  std::optional<std::size_t> firstDropped;
  bool keptAfterDrop = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    const auto raw = std::string_view(bytes).substr(start, i + 1 - start);
    const auto line = trimmed(std::string(raw));
    bool drop = false;
    if (!line.empty() && !(versionChain && keptLines == 0 && start == 0)) {
      const auto json = Json::parse(line, nullptr, false);
      drop = json.is_object() && json.contains("snapshot_id") && json["snapshot_id"] == id;
    }
    if (drop) {
      if (!firstDropped) firstDropped = start;
    } else {
      if (firstDropped) keptAfterDrop = true;
      kept += raw;
      ++keptLines;
    }
    start = i + 1;
  }
  if (!firstDropped) return;
  if (versionChain && keptLines <= 1) {
    root.removeFile(relative);
    return;
  }
  if (!keptAfterDrop) {
    const auto [parent, leaf] = platform::splitParent(relative);
    const auto folder = root.openDirectory(parent);
    const std::string name(leaf);
    platform::UniqueFd fd(::openat(folder.get(), name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) throwErrno("open chain failed", root.absolute(relative));
    // The torn tail after the last line end goes too; the next append would cut it anyway.
    if (::ftruncate(fd.get(), static_cast<off_t>(*firstDropped)) != 0 || ::fdatasync(fd.get()) != 0) {
      throwErrno("truncate chain failed", root.absolute(relative));
    }
    return;
  }
  root.replaceFile(relative, kept);
}

std::string headerOf(const std::string& path, const PathKeyNormalizer& normalizer) {
  Json header = Json::object();
  header["path"] = path;
  header["normalized"] = normalizer.normalize(path);
  header["folded"] = normalizer.foldsCase();
  return compactJson(header) + "\n";
}

/// The chains a step's line goes to: its task's, then the version chain of each of its paths.
std::vector<ChainWrite> chainWritesOf(const SnapshotChainStore& store, const SnapshotRecord& record) {
  std::vector<ChainWrite> chains{{TarvikLayout::taskChainFileRelative(record.taskId), std::nullopt}};
  for (const auto& path : store.chainPathsOf(record)) {
    chains.push_back({TarvikLayout::pathChainFileRelative(store.normalizer().keyOf(path)), headerOf(path, store.normalizer())});
  }
  return chains;
}

}  // namespace

std::string PathState::toString() const {
  if (notRegular) return "PathState.notRegular";
  if (!hash) return "PathState.absent";
  return "PathState(" + hash->recordForm() + ")";
}

SnapshotChainStore::SnapshotChainStore(TarvikLayout layout, PathKeyNormalizer normalizer)
    : SnapshotChainStore(layout, normalizer, std::make_shared<WorkspaceDirectory>(layout.root())) {}

SnapshotChainStore::SnapshotChainStore(TarvikLayout layout, PathKeyNormalizer normalizer,
                                       std::shared_ptr<WorkspaceDirectory> directory)
    : layout_(std::move(layout)), normalizer_(normalizer), directory_(std::move(directory)) {}

std::vector<std::string> SnapshotChainStore::chainPathsOf(const SnapshotRecord& record) const {
  std::vector<std::string> paths{record.path};
  if (record.prev && normalizer_.keyOf(*record.prev) != normalizer_.keyOf(record.path)) paths.push_back(*record.prev);
  return paths;
}

awaitable<void> SnapshotChainStore::append(SnapshotRecord record) {
  auto work = [directory = directory_, chains = chainWritesOf(*this, record), line = compactJson(record.toJson()) + "\n",
               probe = probe_] { appendLineTo(*directory->handle(), chains, line, probe); };
  co_await platform::runOffLoop(std::move(work));
}

void SnapshotChainStore::appendNow(const SnapshotRecord& record) const {
  appendLineTo(*directory_->handle(), chainWritesOf(*this, record), compactJson(record.toJson()) + "\n", probe_);
}

awaitable<void> SnapshotChainStore::appendMissing(SnapshotRecord record) {
  const auto taskChain = TarvikLayout::taskChainFileRelative(record.taskId);
  const auto line = compactJson(record.toJson()) + "\n";
  auto work = [this, record, taskChain, line] {
    const auto root = directory_->handle();
    std::vector<ChainWrite> chains;
    if (!holds(sortedTaskChain(*root, record.taskId), record.snapshotId)) chains.push_back({taskChain, std::nullopt});
    for (const auto& path : chainPathsOf(record)) {
      const auto chain = TarvikLayout::pathChainFileRelative(normalizer_.keyOf(path));
      if (!holds(readChain(*root, chain, true), record.snapshotId)) chains.push_back({chain, headerOf(path, normalizer_)});
    }
    if (!chains.empty()) appendLineTo(*root, chains, line, probe_);
  };
  co_await platform::runOffLoop(std::move(work));
}

awaitable<void> SnapshotChainStore::dropStep(SnapshotRecord record) {
  auto work = [this, record] {
    const auto root = directory_->handle();
    dropLinesOf(*root, TarvikLayout::taskChainFileRelative(record.taskId), record.snapshotId, false);
    for (const auto& path : chainPathsOf(record)) {
      dropLinesOf(*root, TarvikLayout::pathChainFileRelative(normalizer_.keyOf(path)), record.snapshotId, true);
    }
  };
  co_await platform::runOffLoop(std::move(work));
}

awaitable<bool> SnapshotChainStore::isFullyRecorded(SnapshotRecord record) {
  auto work = [this, record] {
    const auto root = directory_->handle();
    if (!holds(readChain(*root, TarvikLayout::taskChainFileRelative(record.taskId), false), record.snapshotId)) return false;
    for (const auto& path : chainPathsOf(record)) {
      const auto chain = TarvikLayout::pathChainFileRelative(normalizer_.keyOf(path));
      if (!holds(readChain(*root, chain, true), record.snapshotId)) return false;
    }
    return true;
  };
  co_return co_await platform::runOffLoop(std::move(work));
}

awaitable<std::vector<SnapshotRecord>> SnapshotChainStore::versionsOf(std::string relativePath) {
  const auto chain = TarvikLayout::pathChainFileRelative(normalizer_.keyOf(relativePath));
  auto work = [directory = directory_, chain] { return readChain(*directory->handle(), chain, true); };
  co_return co_await platform::runOffLoop(std::move(work));
}

awaitable<std::vector<SnapshotRecord>> SnapshotChainStore::snapshotsOfTask(std::string taskId) {
  TarvikLayout::taskChainFileRelative(taskId);
  auto work = [directory = directory_, taskId] { return sortedTaskChain(*directory->handle(), taskId); };
  co_return co_await platform::runOffLoop(std::move(work));
}

awaitable<std::optional<SnapshotRecord>> SnapshotChainStore::globalLastSnapshotOf(std::string relativePath) {
  auto versions = co_await versionsOf(std::move(relativePath));
  if (versions.empty()) co_return std::nullopt;
  co_return std::move(versions.back());
}

bool exactSpellingExists(const platform::BeneathDirectory& root, const std::string& relative) {
  std::string current;
  std::size_t start = 0;
  while (start <= relative.size()) {
    const auto slash = relative.find('/', start);
    const auto name = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const auto entries = root.list(current);
    if (std::none_of(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; })) return false;
    current = platform::joinRelative(current, name);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

awaitable<PathState> probePathState(std::shared_ptr<platform::BeneathDirectory> root, std::string relative, bool exact) {
  auto look = [root, relative, exact] {
    BeneathEntryType type = BeneathEntryType::absent;
    try {
      type = root->typeOf(relative);
    } catch (const std::filesystem::filesystem_error& error) {
      // A file or a link where a folder of the path should be: the path is occupied by
      // something that is not the file, which is neither its old nor its new state.
      if (error.code().value() == ENOTDIR || error.code().value() == ELOOP) return 1;
      throw;
    }
    if (type == BeneathEntryType::absent) return 0;
    if (type != BeneathEntryType::regular) return 1;
    if (exact && !exactSpellingExists(*root, relative)) return 0;
    return 2;
  };
  const int kind = co_await platform::runOffLoop(std::move(look));
  if (kind == 0) co_return PathState::absent();
  if (kind == 1) co_return PathState::notRegularEntry();
  const auto bytes = co_await readFileWithRetry(root, relative);
  co_return PathState{false, platform::contentHashOf(bytes)};
}

}  // namespace tarvik
