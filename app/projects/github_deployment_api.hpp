#pragma once

#include "platform/async/awaitable.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

class ProcessLauncher;

/// The public GitHub service, which `gh api` is pointed at.
inline constexpr std::string_view kGitHubHost = "github.com";
/// The REST API version every call asks for.
inline constexpr std::string_view kGitHubApiVersion = "2026-03-10";

/// How long one `gh` call may take to start and to answer, and how much it may print.
struct GitHubApiLimits {
  std::chrono::milliseconds time{std::chrono::seconds(30)};
  std::size_t stdoutBytes = 4 * 1024 * 1024;
  std::size_t stderrBytes = 64 * 1024;
};

/// GitHub's REST API through the user's signed-in `gh api`: the program never holds a
/// token. Each call runs one `gh` process with explicit arguments, bounded output and time
/// limits, and every way it can fail becomes a `DeploymentFailure` whose kind tells
/// whether a POST may have taken effect (`uncertain`). Loop thread only; the launcher
/// must outlive the instance.
class GitHubDeploymentApi {
 public:
  using Access = std::function<awaitable<void>()>;
  using Query = std::vector<std::pair<std::string, std::string>>;

  using Limits = GitHubApiLimits;

  GitHubDeploymentApi(ProcessLauncher& launcher, Access access, Limits limits = {});
  ~GitHubDeploymentApi();
  GitHubDeploymentApi(const GitHubDeploymentApi&) = delete;
  GitHubDeploymentApi& operator=(const GitHubDeploymentApi&) = delete;

  /// The decoded answer, or nothing when `gh` printed nothing.
  awaitable<std::optional<nlohmann::ordered_json>> get(std::vector<std::string> path, Query query = {});
  /// A POST with `body`, or a GET without one.
  awaitable<std::optional<nlohmann::ordered_json>> request(std::vector<std::string> path, Query query,
                                                   std::optional<nlohmann::ordered_json> body);
  /// Ends the instance: running calls' processes are killed and later calls fail `closed`.
  void close();
  bool isClosed() const;

  /// "repos/acme/shop/actions/runs/42?per_page=100": each segment and query part
  /// percent-encoded.
  static std::string address(const std::vector<std::string>& path, const Query& query);

 private:
  struct State;
  ProcessLauncher& launcher_;
  Access access_;
  Limits limits_;
  std::shared_ptr<State> state_;
};

}  // namespace tarvik
