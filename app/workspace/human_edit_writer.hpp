#pragma once

#include "app/contracts/document_results.hpp"
#include "app/contracts/human_edit_store.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/serial_lane.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace tarvik {

/// A file or folder mutation of the person's: the entry's new workspace-relative path.
struct HumanFileMutationApplied {
  std::string path;
  bool operator==(const HumanFileMutationApplied&) const = default;
};
/// Refused, with a message for the person.
struct HumanFileMutationRejected {
  std::string message;
  bool operator==(const HumanFileMutationRejected&) const = default;
};
using HumanFileMutationResult = std::variant<HumanFileMutationApplied, HumanFileMutationRejected>;

/// Every change the person makes to the open folder: saves, renames, moves, new folders
/// and imported files. Paths are confined to the folder (also through links: a link is
/// followed only to where it leads inside the folder, and what is written there is the
/// file it names, never a plain file in the link's place), `.tarvik` is closed except
/// `.tarvik/editor`, a save with a stale expected disk hash is refused, and contents are
/// replaced atomically with their permission bits kept. Mutations run on the folder's
/// `WorkspaceMutationLane`; file work runs off the loop. Refusals and file-system errors
/// are results, never exceptions.
class HumanEditWriter final : public HumanEditStore {
 public:
  using ExpectedWrites = std::function<void(const std::string& relativePath, const std::string& contentHash)>;

  explicit HumanEditWriter(const std::filesystem::path& root, ExpectedWrites expectedWrites = nullptr);

  const std::filesystem::path& root() const { return root_; }

  /// Saves the whole content. With `expectedDiskHash` (the plain content hash last read
  /// from disk) a file that is gone or changed is left alone (`changedOnDisk`), and bytes
  /// equal to the disk's are not written again.
  awaitable<HumanWriteResult> write(std::string relativePath, std::string bytes,
                                    std::optional<std::string> expectedDiskHash) override;
  awaitable<HumanWriteResult> write(std::string relativePath, std::string bytes) {
    return write(std::move(relativePath), std::move(bytes), std::nullopt);
  }
  /// Reads a document for the editor (not queued on the lane).
  awaitable<DocumentReadResult> read(std::string relativePath) override;

  awaitable<HumanFileMutationResult> renameEntry(std::string relativePath, std::string newName);
  awaitable<HumanFileMutationResult> move(std::string relativePath, std::string targetFolder);
  awaitable<HumanFileMutationResult> createDirectory(std::string parentFolder, std::string name);
  awaitable<HumanFileMutationResult> importBytes(std::string parentFolder, std::string name, std::string bytes);

 private:
  template <class F>
  auto onLane(F body) -> std::invoke_result_t<F>;

  std::filesystem::path root_;
  ExpectedWrites expectedWrites_;
  // Keeps the calls of every writer of this root in call order while each finds the
  // folder's canonical lane off the loop.
  static platform::SerialLane& callOrder();
};

/// Writes `bytes` as the whole new content of `file` through a temporary file beside it
/// (missing folders created, permission bits kept, file and folder flushed). A link or a
/// folder at `file` is refused, never replaced.
awaitable<void> replaceFileAtomically(std::filesystem::path file, std::string bytes);

/// Whether the file's mode has the owner-write bit.
bool isOwnerWritable(const std::filesystem::path& file);

}  // namespace tarvik
