#pragma once

#include "platform/async/awaitable_fwd.hpp"

#include <filesystem>
#include <string>

namespace tarvik {

/// Writes the run file of one agent-team folder and makes per-run folders in it. Holds
/// only the folder; make one per write. Both operations do their disk work off the loop.
class AgentTeamStorage {
 public:
  static constexpr const char* kRunFileName = "agent-teams.json";

  explicit AgentTeamStorage(std::filesystem::path folder) : folder_(std::move(folder)) {}

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path runFilePath() const { return folder_ / kRunFileName; }

  /// Replaces "agent-teams.json" with `text` as `replaceTeamStorageFile` does: the folder
  /// and its parents are made, and a reader sees the old or the new file whole.
  /// File-system failures reach the caller unchanged.
  awaitable<void> writeMetadata(std::string text) const;

  /// Creates the folder named `runId` (and missing parents); an existing one is fine.
  /// Throws `ArgumentError` ("runId", "Invalid private run identifier", the id) before
  /// touching the disk unless the id is an ASCII letter or digit followed by letters,
  /// digits, "_" and "-".
  awaitable<void> createRunDirectory(std::string runId) const;

  static bool isValidRunId(const std::string& runId);

 private:
  std::filesystem::path folder_;
};

}  // namespace tarvik
