#pragma once

#include "app/agent_team/agent_history_event.hpp"
#include "platform/async/awaitable_fwd.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

class ProcessLauncher;

/// The append-only history of the agent team's tasks in one folder: one canonical JSON
/// file per event under "events", checkpointed file contents in the folder's blob store,
/// and one "restored/checkpoint-…" folder per restore. Event files are never changed or
/// removed; an event appears by rename, so a reader sees it whole or not at all.
///
/// `record` and `restoreCopy` run one after another; `read` may run beside them. Disk
/// work runs off the loop.
class AgentHistoryStore {
 public:
  static constexpr std::size_t kMaxFiles = 2000;
  static constexpr std::uint64_t kMaxBytes = 8u * 1024u * 1024u;

  explicit AgentHistoryStore(std::filesystem::path folder);
  ~AgentHistoryStore();
  AgentHistoryStore(const AgentHistoryStore&) = delete;
  AgentHistoryStore& operator=(const AgentHistoryStore&) = delete;

  const std::filesystem::path& folder() const { return folder_; }

  /// Adds an event after the task's current heads (its events that no other event of the
  /// task follows).
  awaitable<AgentHistoryEvent> record(nlohmann::ordered_json details, std::optional<AgentHistoryFiles> files,
                                      std::string kind, std::string label, std::string runId, std::string taskId);
  /// Every event, parents before children, each generation sorted by time and id. Any
  /// malformed, foreign or mismatching file fails the whole read.
  awaitable<std::vector<AgentHistoryEvent>> read();
  /// Writes the event's checkpointed files into a new folder "restored/checkpoint-…" and
  /// gives its path. Leaves no folder behind when it fails.
  awaitable<std::filesystem::path> restoreCopy(AgentHistoryEvent event);

  /// Runs `action` after every action queued before it; a failure reaches only its caller.
  awaitable<void> serial(std::function<awaitable<void>()> action);
  /// Completes once no queued action is left.
  awaitable<void> settled();

  /// Test seam: called on the capture's worker with each path after its status was taken
  /// and before its bytes are read.
  static void setCaptureProbeForTesting(std::function<void(const std::string& path)> probe);

  struct Core;

 private:
  std::filesystem::path folder_;
  std::shared_ptr<Core> core_;
};

/// The checkpoint of a worktree: every file git tracks or would track (not ignored),
/// copied into the store's blob store, as recorded path to "sha256:" and digits in path
/// order. At most `kMaxFiles` files and `kMaxBytes` of content; only regular files, none
/// reached through a link: the files are read through the worktree root's descriptor, so
/// a link swapped in after a check is never followed. All or nothing.
///
/// `gitOptions` go before "ls-files": the worktree's own git folder and the options that
/// keep an agent-written configuration from running commands.
awaitable<AgentHistoryFiles> captureAgentFiles(AgentHistoryStore& store, ProcessLauncher& launcher,
                                               std::string worktreePath, std::vector<std::string> gitOptions = {});

}  // namespace tarvik
