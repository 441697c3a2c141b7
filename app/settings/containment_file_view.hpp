#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// What one contained agent may use up. The relay applies the per-process limits to the
/// agent before it starts it; the two private folders get `scratchBytes` each.
struct AgentLimits {
  /// Processes and threads of the agent's user inside its namespace.
  std::uint64_t processes = 2048;
  /// Memory each process writes to (its data limit).
  std::uint64_t memoryBytes = std::uint64_t{16} << 30;
  /// The largest file a process may write.
  std::uint64_t fileSizeBytes = std::uint64_t{4} << 30;
  /// The private /tmp and the private home, each.
  std::uint64_t scratchBytes = std::uint64_t{2} << 30;

  bool operator==(const AgentLimits&) const = default;
};

/// The inputs of a contained agent's file view.
struct ContainmentFileViewInput {
  /// The agent's HOME: a private, empty folder at that path.
  std::string home;
  /// The agent's PATH (":"-separated); the folders on it are shown read-only.
  std::string searchPath;
  /// The agent's working folder, writable.
  std::string workTree;
  /// Further folders it may read.
  std::vector<std::string> readableFolders{};
  /// The launcher's private folder with the proxy's socket, read-only.
  std::string privateDirectory;
  /// The relay program, read-only.
  std::string relay;
  /// The agent's program as launched (a name or a path); names its own settings folders.
  std::string executable;
  /// A file with the person's git identity (`agentGitIdentity`), shown as the agent's
  /// `~/.gitconfig`; none when empty.
  std::string gitIdentity{};
  AgentLimits limits{};
};

/// bubblewrap's arguments for the file view of one agent, built from nothing: the system
/// folders and /etc read-only (less the files that hold the machine's secrets), the folders
/// on PATH read-only, a private empty home and /tmp, the agent program's own settings
/// folders, the working folder writable and, for a linked git worktree, the parts of the
/// repository a commit writes (its objects, the worktree's own admin folder and the
/// branch's ref folder) while the repository's configuration and hooks stay read-only.
/// Looks at the file system to see what exists; never follows a link out of a folder it
/// was not asked to show.
std::vector<std::string> containmentFileView(const ContainmentFileViewInput& input);

/// A git configuration that holds only the person's name and e-mail of their own git
/// configuration (`~/.gitconfig`, else `$XDG_CONFIG_HOME/git/config`), so that an agent's
/// commits carry them without the rest of it; empty when neither names one.
std::string agentGitIdentity(const std::string& home, const std::string& configHome);

/// The settings folders of an agent program below its home, by the program's file name
/// ("codex", "claude", "opencode"); none for other programs.
std::vector<std::string_view> agentOwnHomeEntries(std::string_view executable);

}  // namespace tarvik
