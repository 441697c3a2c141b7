#include "devcloud/builder.hpp"

#include <algorithm>

namespace tarvik::devcloud {

const char* buildStateName(BuildState state) {
  switch (state) {
    case BuildState::queued: return "queued";
    case BuildState::running: return "running";
    case BuildState::succeeded: return "succeeded";
    case BuildState::failed: return "failed";
    case BuildState::cancelled: return "cancelled";
  }
  return "failed";
}

ScriptedBuilder::ScriptedBuilder(WallClock now) : now_(std::move(now)) {}

void ScriptedBuilder::start(const BuildRequest& request) {
  BuildScript script = defaultScript_;
  if (!scripts_.empty()) {
    script = std::move(scripts_.front());
    scripts_.pop_front();
  }
  started_.push_back(request);
  jobs_[request.jobId] = Job{request, std::move(script), now_(), false};
}

BuildProgress ScriptedBuilder::progress(const std::string& jobId) {
  BuildProgress progress;
  auto it = jobs_.find(jobId);
  if (it == jobs_.end()) {
    // A job this builder never saw (devcloud restarted without it) cannot finish.
    progress.state = BuildState::failed;
    progress.errorCode = "WORKER_RETRIES_EXHAUSTED";
    return progress;
  }
  auto& job = it->second;
  if (job.script.unavailableAnswers > 0) {
    --job.script.unavailableAnswers;
    progress.unavailableStatus = 503;
    return progress;
  }
  if (job.cancelled) {
    progress.state = BuildState::cancelled;
    return progress;
  }
  const auto elapsed = now_() - job.startedAt;
  if (elapsed < job.script.queuedFor) {
    progress.state = BuildState::queued;
  } else if (elapsed < job.script.queuedFor + job.script.runningFor) {
    progress.state = BuildState::running;
    const auto running = std::chrono::duration_cast<std::chrono::seconds>(elapsed - job.script.queuedFor).count();
    const auto shown = std::min<std::size_t>(job.script.statusLines.size(), static_cast<std::size_t>(running) + 1);
    progress.statusLines.assign(job.script.statusLines.begin(), job.script.statusLines.begin() + shown);
  } else {
    progress.statusLines = job.script.statusLines;
    progress.state = job.script.outcome;
    if (progress.state == BuildState::failed) progress.errorCode = job.script.errorCode;
    if (progress.state == BuildState::succeeded) {
      progress.files = job.request.files;
      if (job.script.files.empty()) {
        progress.files["lib/requests.md"] += "- " + job.request.instruction + "\n";
      } else {
        for (const auto& [path, text] : job.script.files) progress.files[path] = text;
      }
      progress.answer = job.script.answer;
      progress.label = job.request.instruction;
      if (progress.label.size() > 60) {
        std::size_t cut = 60;  // not inside a UTF-8 sequence
        while (cut > 0 && (static_cast<unsigned char>(progress.label[cut]) & 0xC0) == 0x80) --cut;
        progress.label.resize(cut);
      }
    }
  }
  return progress;
}

void ScriptedBuilder::cancel(const std::string& jobId) {
  auto it = jobs_.find(jobId);
  if (it == jobs_.end() || it->second.cancelled) return;
  it->second.cancelled = true;
  ++cancelCount_;
}

}  // namespace tarvik::devcloud
