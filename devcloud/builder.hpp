#pragma once

#include "devcloud/devcloud_store.hpp"

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::devcloud {

enum class BuildState { queued, running, succeeded, failed, cancelled };

/// The wire name of a build state ("queued", "running", ...).
const char* buildStateName(BuildState state);

/// A job handed to a builder: change the app's current files as the instruction says.
struct BuildRequest {
  std::string jobId;
  std::string projectId;
  /// "edit" or "customize" for workspace builds; "create" or "instruction" for full-stack
  /// turns.
  std::string kind;
  std::string instruction;
  /// The files of the project's current revision, by path.
  std::map<std::string, std::string> files;
};

/// What a builder reports on a job.
struct BuildProgress {
  BuildState state = BuildState::queued;
  /// The code of a failed build.
  std::optional<std::string> errorCode;
  /// On success: the files of the new revision, and its label.
  std::map<std::string, std::string> files;
  std::string label;
  /// The builder cannot tell now: the status request is answered with this HTTP status.
  std::optional<int> unavailableStatus;
  /// Progress lines reported so far, oldest first (full-stack turns show them).
  std::vector<std::string> statusLines;
  /// On success: what the agent says it did.
  std::optional<std::string> answer;
};

/// Where the workspace's builds run. Jobs are started once, asked for their progress on
/// every status request, and cancelled at most once.
class Builder {
 public:
  virtual ~Builder() = default;
  /// Whether builds can run now. While they cannot, new workspace builds are refused with
  /// the service's "builder_unavailable" and no job is made.
  virtual bool available() const { return true; }
  virtual void start(const BuildRequest& request) = 0;
  virtual BuildProgress progress(const std::string& jobId) = 0;
  virtual void cancel(const std::string& jobId) = 0;
};

/// The course of one scripted job.
struct BuildScript {
  std::chrono::seconds queuedFor{0};
  std::chrono::seconds runningFor{3};
  /// `succeeded`, `failed` or `cancelled` (by the server itself).
  BuildState outcome = BuildState::succeeded;
  std::optional<std::string> errorCode = std::nullopt;
  /// The first this many progress requests fail with 503.
  int unavailableAnswers = 0;
  /// Files a success adds or replaces; without any, it writes the instruction to
  /// "lib/requests.md".
  std::map<std::string, std::string> files = {};
  /// Reported one per second of running time.
  std::vector<std::string> statusLines = {};
  std::optional<std::string> answer = std::nullopt;
};

/// A builder that follows scripts on the server's clock: each new job takes the next
/// queued script, or the default one.
class ScriptedBuilder final : public Builder {
 public:
  explicit ScriptedBuilder(WallClock now);

  void setDefaultScript(BuildScript script) { defaultScript_ = std::move(script); }
  void enqueue(BuildScript script) { scripts_.push_back(std::move(script)); }
  /// The requests started so far, oldest first.
  const std::vector<BuildRequest>& started() const { return started_; }
  /// How many jobs were cancelled through the port.
  int cancelCount() const { return cancelCount_; }
  /// False stands for a service whose AI is down: builds are refused before any job.
  void setAvailable(bool available) { available_ = available; }

  bool available() const override { return available_; }
  void start(const BuildRequest& request) override;
  BuildProgress progress(const std::string& jobId) override;
  void cancel(const std::string& jobId) override;

 private:
  struct Job {
    BuildRequest request;
    BuildScript script;
    std::chrono::system_clock::time_point startedAt;
    bool cancelled = false;
  };

  WallClock now_;
  BuildScript defaultScript_;
  std::deque<BuildScript> scripts_;
  std::map<std::string, Job> jobs_;
  std::vector<BuildRequest> started_;
  int cancelCount_ = 0;
  bool available_ = true;
};

}  // namespace tarvik::devcloud
