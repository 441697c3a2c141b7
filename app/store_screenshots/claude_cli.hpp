#pragma once

#include "app/store_screenshots/cli_runner.hpp"
#include "app/toolchain/process_launch_request.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/base/enum_names.hpp"

#include <array>
#include <string>
#include <string_view>
#include <variant>

namespace tarvik {

/// Whether a plug-in is installed and switched on.
enum class ClaudePluginState { missing, disabled, enabled };

std::string_view claudePluginStateLabel(ClaudePluginState state);

/// What `claude` reports of its plug-ins and marketplaces.
struct ClaudePluginInventory {
  bool hasTarvikMarketplace = false;
  bool hasOfficialMarketplace = false;
  ClaudePluginState storeScreenshots = ClaudePluginState::missing;
  ClaudePluginState figmaPlugin = ClaudePluginState::missing;
  /// The Figma plug-in's MCP server as `claude mcp` names it.
  std::string figmaServer = "plugin:figma:figma";

  /// From the JSON lists `claude` prints, which may be wrapped in notice lines. Throws
  /// `FormatError` when a text holds no list.
  static ClaudePluginInventory parse(std::string_view marketplaceList, std::string_view pluginList);

  bool operator==(const ClaudePluginInventory&) const = default;
};

struct FigmaMcpConnected {
  bool operator==(const FigmaMcpConnected&) const = default;
};
struct FigmaMcpNeedsLogin {
  bool operator==(const FigmaMcpNeedsLogin&) const = default;
};
struct FigmaMcpMissing {
  bool operator==(const FigmaMcpMissing&) const = default;
};
struct FigmaMcpFailed {
  std::string message;
  bool operator==(const FigmaMcpFailed&) const = default;
};
/// The sign-in state of the Figma MCP server.
using FigmaMcpStatus = std::variant<FigmaMcpConnected, FigmaMcpNeedsLogin, FigmaMcpMissing, FigmaMcpFailed>;

std::string figmaMcpStatusLabel(const FigmaMcpStatus& status);
/// Classifies the output of `claude mcp get`; never fails.
FigmaMcpStatus parseFigmaMcpStatus(std::string_view output, int exitCode);
/// Whether a failed command's output says git could not reach or was refused a repository.
bool isGitHubAccessFailure(std::string_view text);

/// The probes of the Claude Code command line. Keeps no state between calls.
class ClaudeCli {
 public:
  static constexpr platform::Duration kMcpTimeout = std::chrono::seconds(40);

  explicit ClaudeCli(CliRunner runner) : runner_(std::move(runner)) {}

  /// The first line of `--version`; a non-zero exit throws `StateError`.
  awaitable<std::string> version(std::string executable, std::string workingDirectory);
  awaitable<ClaudePluginInventory> inventory(std::string executable, std::string workingDirectory);
  awaitable<FigmaMcpStatus> figmaStatus(std::string executable, std::string workingDirectory,
                                        std::string serverName);
  /// The interactive sign-in to the MCP server, not yet started.
  static PtyLaunchRequest loginRequest(std::string executable, std::string workingDirectory, std::string serverName);

  /// "claude WHAT 실패(종료 코드 N)" with the first line of the output that explains it.
  static std::string failureText(std::string_view what, const ProcessRunResult& result);

 private:
  CliRunner runner_;
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::ClaudePluginState> {
  static constexpr std::string_view type = "ClaudePluginState";
  static constexpr std::array<std::string_view, 3> values{"missing", "disabled", "enabled"};
};
