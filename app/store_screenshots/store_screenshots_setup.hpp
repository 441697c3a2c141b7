#pragma once

#include "app/store_screenshots/claude_cli.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

class AgentSettingsStore;
class ProcessLauncher;
class TarvikXtermSession;

/// One command that prepares Claude Code for the store work.
enum class ClaudeSetupStep {
  addOfficialMarketplace,
  addTarvikMarketplace,
  installStoreScreenshots,
  enableStoreScreenshots,
  installFigma,
  enableFigma,
};

std::string_view claudeSetupStepLabel(ClaudeSetupStep step);
std::vector<std::string> claudeSetupStepArguments(ClaudeSetupStep step);
/// "claude" and the arguments, as the user would type them.
std::string claudeSetupStepCommandLine(ClaudeSetupStep step);
/// The steps still needed: marketplaces before plug-ins, the store plug-in before Figma.
std::vector<ClaudeSetupStep> claudeSetupStepsMissingFrom(const ClaudePluginInventory& inventory);

/// The result of one readiness check: not found (no executable), check failed (a
/// problem), or complete.
struct StoreScreenshotsReadiness {
  std::optional<std::string> executable{};
  std::optional<std::string> version{};
  std::string model{};
  std::optional<std::string> problem{};
  std::optional<ClaudePluginInventory> inventory{};
  std::optional<FigmaMcpStatus> figma{};

  std::vector<ClaudeSetupStep> missingSteps() const;
  /// A Figma status that could not be confirmed does not block a start.
  bool canStart() const;

  bool operator==(const StoreScreenshotsReadiness&) const = default;
};

/// Whether Claude Code and its design plug-ins are ready for the open project, the setup
/// steps that make them so (with a live log), and the Figma sign-in terminal.
class StoreScreenshotsSetup final : public engine::ChangeNotifier {
 public:
  static constexpr platform::Duration kInstallTimeout = std::chrono::seconds(180);
  static constexpr std::size_t kLogLimit = 16'384;

  struct Options {
    boost::asio::any_io_executor executor;
    platform::Clock* clock = nullptr;
    /// The application's plain launcher.
    std::function<ProcessLauncher&()> launcher{};
    /// The Claude Code launch profile comes from here; the default profile without one.
    AgentSettingsStore* agentSettings = nullptr;
    DesktopPlatform platform = DesktopPlatform::linuxDesktop;
    /// Where the closes that the setup's end finds still to do go; each runs to its end.
    /// The setup's own when none is given.
    platform::TaskSet* endings = nullptr;
  };

  explicit StoreScreenshotsSetup(Options options);
  ~StoreScreenshotsSetup() override;

  awaitable<void> probe(std::string workspacePath);
  awaitable<void> ensureProbed(std::string workspacePath);
  awaitable<void> install();
  awaitable<void> startFigmaLogin();
  awaitable<void> cancelFigmaLogin();
  void closeFigmaLogin();
  awaitable<void> close();

  const std::optional<StoreScreenshotsReadiness>& readiness() const { return readiness_; }
  bool probing() const { return probing_; }
  bool installing() const { return installing_; }
  const std::string& log() const { return log_; }
  const std::optional<std::string>& error() const { return error_; }
  bool gitHubAccessFailure() const { return gitHubAccessFailure_; }
  TarvikXtermSession* loginSession() const { return loginSession_.get(); }
  std::size_t retiredSessions() const { return retired_.size(); }

  /// Starts one of the setup's operations for a view. The setup owns it: closing or
  /// destroying the setup ends it.
  void start(awaitable<void> operation) { tasks_.spawn(std::move(operation)); }

  /// Strips terminal control sequences and control characters from output.
  static std::string cleanOutput(std::string_view chunk);

 private:
  awaitable<StoreScreenshotsReadiness> check(std::string workspacePath);
  void append(std::string_view chunk);
  void retire(std::unique_ptr<TarvikXtermSession> session);
  CliRunner runner();

  Options options_;
  std::optional<StoreScreenshotsReadiness> readiness_;
  bool probing_ = false;
  bool installing_ = false;
  std::string log_;
  std::optional<std::string> error_;
  bool gitHubAccessFailure_ = false;
  std::unique_ptr<TarvikXtermSession> loginSession_;

  std::optional<std::string> workspacePath_;
  std::uint64_t generation_ = 0;
  bool closed_ = false;
  std::vector<std::unique_ptr<TarvikXtermSession>> retired_;
  platform::Subscription loginExit_;
  // The probes it starts itself and those views start, and the disposal of retired sessions.
  platform::TaskSet tasks_;
  platform::WeakPtrFactory<StoreScreenshotsSetup> weak_{this};
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::ClaudeSetupStep> {
  static constexpr std::string_view type = "ClaudeSetupStep";
  static constexpr std::array<std::string_view, 6> values{"addOfficialMarketplace", "addTarvikMarketplace",
                                                          "installStoreScreenshots", "enableStoreScreenshots",
                                                          "installFigma", "enableFigma"};
};
