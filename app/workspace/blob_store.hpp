#pragma once

#include "app/workspace/tarvik_layout.hpp"
#include "app/workspace/workspace_directory.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/crypto/content_hash.hpp"
#include "platform/fs_beneath/beneath_directory.hpp"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

/// An object whose content does not hash to the address it was read under.
class BlobIntegrityException : public std::runtime_error {
 public:
  BlobIntegrityException(platform::ContentHash expected, platform::ContentHash actual);
  const platform::ContentHash& expected() const { return expected_; }
  const platform::ContentHash& actual() const { return actual_; }

 private:
  platform::ContentHash expected_;
  platform::ContentHash actual_;
};

/// Every content the gate has seen, gzip-compressed and named by the SHA-256 of the
/// uncompressed bytes under `.tarvik/history/objects/<2 digits>/<64 digits>`. An object
/// is written once, durably (staging file, flush, rename, folder flush), and never
/// rewritten.
class BlobStore {
 public:
  explicit BlobStore(TarvikLayout layout);
  BlobStore(TarvikLayout layout, std::shared_ptr<WorkspaceDirectory> directory);

  const TarvikLayout& layout() const { return layout_; }

  /// Stores `bytes` unless their object exists; gives their hash.
  awaitable<platform::ContentHash> write(std::string bytes);
  /// Stores bytes whose hash the caller already computed.
  awaitable<void> write(std::shared_ptr<const std::string> bytes, platform::ContentHash hash);
  /// A content with the hash its caller already computed and, when the caller made it
  /// already, its compressed form (`gzipCompress` of the bytes).
  struct Object {
    std::shared_ptr<const std::string> bytes;
    platform::ContentHash hash;
    std::shared_ptr<const std::string> compressed;
  };
  using ObjectList = std::vector<Object>;
  class Batch;
  /// Stores each of `objects`, in one trip off the loop.
  awaitable<void> writeAll(ObjectList objects);
  /// Writes the staging files of those `objects` that are not stored yet, on the calling
  /// thread (off the loop); the batch takes them the rest of the way.
  Batch stageNow(const ObjectList& objects) const;
  /// The uncompressed content, verified against `hash`. A missing object fails with a
  /// file-system error "blob 이 없다: sha256:…" naming the object's path.
  awaitable<std::string> read(platform::ContentHash hash);

  /// Removes staging files that an interrupted write left behind.
  awaitable<void> removeStaleStaging();

  void setProbe(CommitProbe probe) { probe_ = std::move(probe); }

 private:
  TarvikLayout layout_;
  std::shared_ptr<WorkspaceDirectory> directory_;
  CommitProbe probe_;
};

/// Objects on their way into the store, each a `StagedFile` in its fan-out folder: a
/// caller that writes other files beside them flushes all of them, then renames all,
/// then flushes the folders, so that the disk commits each step once for every file.
/// Objects not yet renamed when the batch goes have their staging files removed.
class BlobStore::Batch {
 public:
  Batch(Batch&&) noexcept;
  ~Batch();
  /// Makes each staging file durable.
  void flush() const;
  /// Gives each object its name.
  void rename();
  /// Makes the names durable, with any fan-out folder made for them.
  void syncFolders() const;

 private:
  friend class BlobStore;
  struct Entry;
  Batch(std::vector<Entry> entries, platform::UniqueFd objectsFolder, std::filesystem::path objectsPath, CommitProbe probe);

  std::vector<Entry> entries_;
  /// The objects folder, held when a new fan-out folder in it must be flushed.
  platform::UniqueFd objectsFolder_;
  std::filesystem::path objectsPath_;
  CommitProbe probe_;
};

}  // namespace tarvik
