#include "app/workspace/blob_store.hpp"

#include "app/workspace/content_hash_forms.hpp"
#include "app/workspace/gzip.hpp"
#include "app/workspace/staged_file.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/fs/temporary_name.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

namespace tarvik {
namespace {

std::string stagingName(const platform::ContentHash& hash) { return hash.hex() + ".tmp-" + platform::uniqueNameTag(); }

[[noreturn]] void throwObjectError(const char* what, const std::filesystem::path& path) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(errno, std::system_category()));
}

/// The staging file of one object, or nothing when the object is stored already. A new
/// fan-out folder is flushed into its parent together with the object's name, at the end:
/// until then nothing names the object, so a crash before it loses nothing; `objects`
/// then holds the objects folder to flush.
std::optional<StagedFile> stageObject(const platform::BeneathDirectory& root, const BlobStore::Object& object,
                                      platform::UniqueFd& objects) {
  const auto& hash = object.hash;
  const auto fanoutRelative = TarvikLayout::objectFanoutDirRelative(hash);
  const auto fanoutPath = root.absolute(fanoutRelative);
  const auto name = hash.hex();
  platform::UniqueFd fanout;
  try {
    fanout = root.openDirectory(fanoutRelative);
  } catch (const std::filesystem::filesystem_error& error) {
    if (error.code().value() != ENOENT) throw;
  }
  if (!fanout) {
    if (!objects) objects = openOrCreateDirectory(root, TarvikLayout::objectsDirRelative());
    const auto leaf = fanoutPath.filename().string();
    if (::mkdirat(objects.get(), leaf.c_str(), 0777) != 0 && errno != EEXIST) {
      throwObjectError("create directory failed", fanoutPath);
    }
    fanout = platform::UniqueFd(::openat(objects.get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fanout) throwObjectError("open failed", fanoutPath);
  }
  struct stat st{};
  if (::fstatat(fanout.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return std::nullopt;
  if (errno != ENOENT) throwObjectError("stat failed", fanoutPath / name);
  const auto staging = stagingName(hash);
  if (object.compressed) return StagedFile(std::move(fanout), staging, *object.compressed, fanoutPath / staging, std::nullopt, 0644);
  return StagedFile(std::move(fanout), staging, gzipCompress(*object.bytes), fanoutPath / staging, std::nullopt, 0644);
}

}  // namespace

BlobIntegrityException::BlobIntegrityException(platform::ContentHash expected, platform::ContentHash actual)
    : std::runtime_error("BlobIntegrityException: blob 내용이 주소와 다르다 (expected: " + expected.recordForm() +
                         ", actual: " + actual.recordForm() + ")"),
      expected_(std::move(expected)),
      actual_(std::move(actual)) {}

BlobStore::BlobStore(TarvikLayout layout)
    : BlobStore(layout, std::make_shared<WorkspaceDirectory>(layout.root())) {}

BlobStore::BlobStore(TarvikLayout layout, std::shared_ptr<WorkspaceDirectory> directory)
    : layout_(std::move(layout)), directory_(std::move(directory)) {}

awaitable<platform::ContentHash> BlobStore::write(std::string bytes) {
  auto shared = std::make_shared<const std::string>(std::move(bytes));
  auto hash = platform::contentHashOf(*shared);
  co_await write(shared, hash);
  co_return hash;
}

awaitable<void> BlobStore::write(std::shared_ptr<const std::string> bytes, platform::ContentHash hash) {
  ObjectList objects;
  objects.push_back({std::move(bytes), std::move(hash), nullptr});
  co_await writeAll(std::move(objects));
}

awaitable<void> BlobStore::writeAll(ObjectList objects) {
  if (objects.empty()) co_return;
  auto work = [this, objects = std::move(objects)] {
    auto batch = stageNow(objects);
    batch.flush();
    batch.rename();
    batch.syncFolders();
  };
  co_await platform::runOffLoop(std::move(work));
}

struct BlobStore::Batch::Entry {
  StagedFile file;
  std::string name;
};

BlobStore::Batch BlobStore::stageNow(const ObjectList& objects) const {
  std::vector<Batch::Entry> entries;
  platform::UniqueFd objectsFolder;
  if (objects.empty()) return Batch(std::move(entries), std::move(objectsFolder), {}, probe_);
  const auto root = directory_->handle();
  for (const auto& object : objects) {
    const auto name = object.hash.hex();
    // One content may come twice (two files with equal bytes).
    if (std::any_of(entries.begin(), entries.end(), [&](const auto& entry) { return entry.name == name; })) continue;
    if (auto staged = stageObject(*root, object, objectsFolder)) entries.push_back({std::move(*staged), name});
  }
  return Batch(std::move(entries), std::move(objectsFolder), root->absolute(TarvikLayout::objectsDirRelative()), probe_);
}

BlobStore::Batch::Batch(std::vector<Entry> entries, platform::UniqueFd objectsFolder, std::filesystem::path objectsPath,
                        CommitProbe probe)
    : entries_(std::move(entries)),
      objectsFolder_(std::move(objectsFolder)),
      objectsPath_(std::move(objectsPath)),
      probe_(std::move(probe)) {}

BlobStore::Batch::Batch(Batch&&) noexcept = default;
BlobStore::Batch::~Batch() = default;

void BlobStore::Batch::flush() const {
  for (const auto& entry : entries_) {
    entry.file.flush();
    if (probe_) probe_("blob.staged");
  }
}

void BlobStore::Batch::rename() {
  for (auto& entry : entries_) entry.file.rename(entry.name);
}

void BlobStore::Batch::syncFolders() const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // Objects of one batch may share a fan-out folder; one flush does for all of them.
    const auto same = [&](const Entry& other) { return other.name.compare(0, 2, entries_[i].name, 0, 2) == 0; };
    if (std::any_of(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(i), same)) continue;
    entries_[i].file.syncFolder();
  }
  if (objectsFolder_ && ::fsync(objectsFolder_.get()) != 0 && errno != EINVAL) throwObjectError("fsync failed", objectsPath_);
}

awaitable<std::string> BlobStore::read(platform::ContentHash hash) {
  auto work = [directory = directory_, hash] {
    const auto root = directory->handle();
    const auto object = TarvikLayout::objectFileRelative(hash);
    if (root->typeOf(object) == platform::BeneathEntryType::absent) {
      throw std::filesystem::filesystem_error("blob 이 없다: " + hash.recordForm(), root->absolute(object),
                                              std::make_error_code(std::errc::no_such_file_or_directory));
    }
    auto bytes = gzipDecompress(root->readFile(object));
    auto actual = platform::contentHashOf(bytes);
    if (actual != hash) throw BlobIntegrityException(hash, actual);
    return bytes;
  };
  co_return co_await platform::runOffLoop(std::move(work));
}

awaitable<void> BlobStore::removeStaleStaging() {
  auto work = [directory = directory_] {
    const auto root = directory->handle();
    const auto objects = TarvikLayout::objectsDirRelative();
    if (root->typeOf(objects) != platform::BeneathEntryType::directory) return;
    for (const auto& fanout : root->list(objects)) {
      if (fanout.type != platform::BeneathEntryType::directory) continue;
      const auto folder = objects + "/" + fanout.name;
      for (const auto& entry : root->list(folder)) {
        if (entry.type == platform::BeneathEntryType::regular && entry.name.find(".tmp-") != std::string::npos) {
          root->removeFile(folder + "/" + entry.name);
        }
      }
    }
  };
  co_await platform::runOffLoop(std::move(work));
}

}  // namespace tarvik
