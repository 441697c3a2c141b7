#include "app/workspace/blob_store.hpp"

#include "app/workspace/content_hash_forms.hpp"
#include "app/workspace/gzip.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/fs/temporary_name.hpp"
#include "platform/fs/write_all.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace tarvik {
namespace {

std::string stagingName(const platform::ContentHash& hash) { return hash.hex() + ".tmp-" + platform::uniqueNameTag(); }

[[noreturn]] void throwObjectError(const char* what, const std::filesystem::path& path) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(errno, std::system_category()));
}

void writeObject(const platform::BeneathDirectory& root, const std::string& bytes, const platform::ContentHash& hash,
                 const CommitProbe& probe) {
  const auto fanoutRelative = TarvikLayout::objectFanoutDirRelative(hash);
  const auto fanoutPath = root.absolute(fanoutRelative);
  const auto name = hash.hex();
  platform::UniqueFd fanout;
  try {
    fanout = root.openDirectory(fanoutRelative);
  } catch (const std::filesystem::filesystem_error& error) {
    if (error.code().value() != ENOENT) throw;
  }
  // A new fan-out folder is flushed into its parent together with the object's name, at
  // the end: until then nothing names the object, so a crash before it loses nothing.
  platform::UniqueFd objects;
  if (fanout) {
    struct stat st{};
    if (::fstatat(fanout.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return;
    if (errno != ENOENT) throwObjectError("stat failed", fanoutPath / name);
  } else {
    objects = openOrCreateDirectory(root, TarvikLayout::objectsDirRelative());
    const auto leaf = fanoutPath.filename().string();
    if (::mkdirat(objects.get(), leaf.c_str(), 0777) != 0 && errno != EEXIST) {
      throwObjectError("create directory failed", fanoutPath);
    }
    fanout = platform::UniqueFd(::openat(objects.get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fanout) throwObjectError("open failed", fanoutPath);
    struct stat st{};
    if (::fstatat(fanout.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return;
  }
  const auto compressed = gzipCompress(bytes);
  const auto staging = stagingName(hash);
  platform::UniqueFd fd(::openat(fanout.get(), staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd) throwObjectError("create staging file failed", fanoutPath / staging);
  try {
    platform::writeAll(fd.get(), compressed, fanoutPath / staging);
    if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) throwObjectError("fsync failed", fanoutPath / staging);
    if (probe) probe("blob.staged");
    if (::renameat(fanout.get(), staging.c_str(), fanout.get(), name.c_str()) != 0) {
      throwObjectError("rename failed", fanoutPath / name);
    }
  } catch (...) {
    fd = platform::UniqueFd();
    ::unlinkat(fanout.get(), staging.c_str(), 0);
    throw;
  }
  if (::fsync(fanout.get()) != 0 && errno != EINVAL) throwObjectError("fsync failed", fanoutPath);
  if (objects && ::fsync(objects.get()) != 0 && errno != EINVAL) throwObjectError("fsync failed", fanoutPath.parent_path());
}

void writeObjects(const platform::BeneathDirectory& root, const BlobStore::ObjectList& objects, const CommitProbe& probe) {
  for (const auto& [bytes, hash] : objects) writeObject(root, *bytes, hash, probe);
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
  auto work = [directory = directory_, bytes, hash, probe = probe_] { writeObject(*directory->handle(), *bytes, hash, probe); };
  co_await platform::runOffLoop(std::move(work));
}

awaitable<void> BlobStore::writeAll(ObjectList objects) {
  if (objects.empty()) co_return;
  auto work = [directory = directory_, objects = std::move(objects), probe = probe_] {
    writeObjects(*directory->handle(), objects, probe);
  };
  co_await platform::runOffLoop(std::move(work));
}

void BlobStore::writeAllNow(const ObjectList& objects) const {
  if (objects.empty()) return;
  writeObjects(*directory_->handle(), objects, probe_);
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
