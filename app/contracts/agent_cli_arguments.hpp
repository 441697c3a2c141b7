#pragma once

#include "app/contracts/agent_cli.hpp"
#include "app/contracts/launch_posture.hpp"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// An agent that cannot be restricted was asked to run in an untrusted repository.
class RestrictedLaunchRefused : public std::runtime_error {
 public:
  explicit RestrictedLaunchRefused(AgentCli agent);
  AgentCli agent() const { return agent_; }

 private:
  AgentCli agent_;
};

/// The exact argument lists of the coding-agent command lines. The executable, working
/// directory, sandbox profile and proxy are the launcher's business.
struct AgentCliArguments {
  /// A non-interactive run that prints JSON. It carries no prompt: the caller writes
  /// the prompt and a line feed to the child's standard input and closes it.
  static std::vector<std::string> headless(AgentCli agent, const LaunchPosture& posture, std::string_view model,
                                           bool planOnly);
  /// An interactive run in a terminal. `noDaemon` only when the codex executable's help
  /// mentions "--no-daemon".
  static std::vector<std::string> terminal(AgentCli agent, const LaunchPosture& posture, const std::string& prompt,
                                           std::string_view model, bool noDaemon, bool planOnly);
  /// The trusted terminal command line as the settings show it.
  static std::string trustedTerminalPreview(AgentCli agent, const std::string& command, std::string_view model,
                                            bool planOnly);
};

/// Flags that keep an agent from trusting what an untrusted repository supplies.
struct RestrictedAgentFlags {
  /// "projects={…}" marking each distinct path untrusted for codex.
  static std::string codexProjects(const std::vector<std::string>& paths);
  /// `text` as a TOML basic string.
  static std::string tomlString(std::string_view text);
};

}  // namespace tarvik
