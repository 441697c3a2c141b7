#pragma once

#include "app/workspace/tarvik_layout.hpp"
#include "app/workspace/workspace_directory.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/crypto/content_hash.hpp"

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
  /// Contents with the hashes their caller already computed.
  using ObjectList = std::vector<std::pair<std::shared_ptr<const std::string>, platform::ContentHash>>;
  /// Stores each of `objects` in turn, in one trip off the loop.
  awaitable<void> writeAll(ObjectList objects);
  /// `writeAll` on the calling thread, for a caller already off the loop.
  void writeAllNow(const ObjectList& objects) const;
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

}  // namespace tarvik
