#pragma once

#include "platform/async/awaitable_fwd.hpp"

#include <filesystem>
#include <string>

namespace tarvik {

/// Writes the verification history file of one agent-team folder. Holds only the folder.
class TeamVerificationStorage {
 public:
  explicit TeamVerificationStorage(std::filesystem::path folder) : folder_(std::move(folder)) {}

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path filePath() const;

  /// Replaces "verification-runs.json" with `text`, off the loop, as
  /// `replaceTeamStorageFile` does: the folder and its parents are made, and a reader sees
  /// the old or the new file whole. A failure reaches the caller and leaves the old file
  /// in place.
  awaitable<void> save(std::string text) const;

 private:
  std::filesystem::path folder_;
};

}  // namespace tarvik
