#include "devcloud/devcloud_ai_builder.hpp"

#include "devcloud/devcloud_ai_relay.hpp"
#include "platform/async/task_set.hpp"

namespace tarvik::devcloud {
namespace {

using BuilderJson = nlohmann::ordered_json;

constexpr const char* kBuilderSystem =
    "You change the source files of a mobile app as the user's instruction says. Answer with one JSON object "
    "and nothing else: {\"files\": [{\"path\": \"<path relative to the app's root>\", \"content\": \"<the whole "
    "new text of the file>\"}], \"summary\": \"<one short sentence in Korean>\"}. List only the files you add "
    "or change, each with its complete content.";

/// The answer's text without one surrounding Markdown code fence.
std::string unfenced(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  const auto last = text.find_last_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  std::string body = text.substr(first, last - first + 1);
  if (body.rfind("```", 0) != 0 || body.size() < 6 || body.compare(body.size() - 3, 3, "```") != 0) return body;
  const auto newline = body.find('\n');
  if (newline == std::string::npos) return body;
  return body.substr(newline + 1, body.size() - 3 - newline - 1);
}

}  // namespace

struct DevCloudAiBuilder::State {
  struct Job {
    BuildRequest request;
    bool done = false;
    bool cancelled = false;
    BuildProgress outcome;
  };
  std::map<std::string, Job> jobs;
};

DevCloudAiBuilder::DevCloudAiBuilder(boost::asio::any_io_executor executor, DevCloudAiRelay& relay)
    : executor_(std::move(executor)),
      relay_(relay),
      state_(std::make_shared<State>()),
      runs_(std::make_unique<platform::TaskSet>(executor_, "devcloud.ai_builder")) {}

DevCloudAiBuilder::~DevCloudAiBuilder() = default;

bool DevCloudAiBuilder::isSourcePath(const std::string& path) {
  if (path.empty() || path.size() > 512 || path.front() == '/') return false;
  if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    const auto segment = std::string_view(path).substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

BuilderJson DevCloudAiBuilder::chatRequestOf(const BuildRequest& request) {
  BuilderJson files = BuilderJson::object();
  for (const auto& [path, text] : request.files) files[path] = text;
  std::string user = "Instruction:\n" + request.instruction + "\n\nCurrent files (path to content):\n" + files.dump();
  return BuilderJson{{"messages",
                      {{{"role", "system"}, {"content", kBuilderSystem}}, {{"role", "user"}, {"content", user}}}},
                     {"max_tokens", 16384}};
}

std::variant<std::map<std::string, std::string>, std::string> DevCloudAiBuilder::changesOf(const std::string& answer) {
  const auto envelope = BuilderJson::parse(unfenced(answer), nullptr, false);
  if (envelope.is_discarded() || !envelope.is_object()) return std::string("GENERATION_INVALID");
  const auto files = envelope.find("files");
  if (files == envelope.end() || !files->is_array() || files->size() > kMaxFiles) return std::string("GENERATION_INVALID");
  std::map<std::string, std::string> changes;
  std::size_t total = 0;
  for (const auto& file : *files) {
    if (!file.is_object() || !file.contains("path") || !file["path"].is_string() || !file.contains("content") ||
        !file["content"].is_string()) {
      return std::string("GENERATION_INVALID");
    }
    const auto path = file["path"].get<std::string>();
    auto content = file["content"].get<std::string>();
    total += content.size();
    if (!isSourcePath(path) || content.size() > kMaxFileBytes || total > kMaxTotalBytes) {
      return std::string("GENERATION_INVALID");
    }
    changes[path] = std::move(content);
  }
  return changes;
}

bool DevCloudAiBuilder::available() const { return relay_.isConfigured(); }

void DevCloudAiBuilder::start(const BuildRequest& request) {
  State::Job job;
  job.request = request;
  state_->jobs[request.jobId] = std::move(job);
  auto run = [](std::weak_ptr<State> weak, DevCloudAiRelay& relay, std::string jobId,
                BuilderJson chatRequest) -> awaitable<void> {
    auto outcome = co_await relay.complete(std::move(chatRequest));
    auto state = weak.lock();
    if (!state) co_return;
    auto it = state->jobs.find(jobId);
    if (it == state->jobs.end()) co_return;
    auto& job = it->second;
    job.done = true;
    BuildProgress& progress = job.outcome;
    if (auto* failure = std::get_if<AiEndpointFailure>(&outcome)) {
      progress.state = BuildState::failed;
      progress.errorCode = failure->code == "IDE_AI_UPSTREAM_TIMEOUT" ? "GENERATION_TIMEOUT"
                           : failure->status == 404                  ? "GENERATION_UNAVAILABLE"
                                                                     : "GENERATION_FAILED";
      co_return;
    }
    const auto& reply = std::get<AiCompletion>(outcome).reply;
    auto changes = changesOf(reply["text"].get<std::string>());
    if (auto* code = std::get_if<std::string>(&changes)) {
      progress.state = BuildState::failed;
      progress.errorCode = *code;
      co_return;
    }
    progress.state = BuildState::succeeded;
    progress.files = job.request.files;
    for (auto& [path, text] : std::get<0>(changes)) progress.files[path] = std::move(text);
    const auto envelope = BuilderJson::parse(unfenced(reply["text"].get<std::string>()));
    if (envelope.contains("summary") && envelope["summary"].is_string()) progress.answer = envelope["summary"];
    progress.label = job.request.instruction;
    if (progress.label.size() > 60) {
      std::size_t cut = 60;  // not inside a UTF-8 sequence
      while (cut > 0 && (static_cast<unsigned char>(progress.label[cut]) & 0xC0) == 0x80) --cut;
      progress.label.resize(cut);
    }
  };
  runs_->spawn(run(state_, relay_, request.jobId, chatRequestOf(request)));
}

BuildProgress DevCloudAiBuilder::progress(const std::string& jobId) {
  BuildProgress progress;
  auto it = state_->jobs.find(jobId);
  if (it == state_->jobs.end()) {
    progress.state = BuildState::failed;
    progress.errorCode = "WORKER_RETRIES_EXHAUSTED";
    return progress;
  }
  if (it->second.cancelled) {
    progress.state = BuildState::cancelled;
    return progress;
  }
  if (!it->second.done) {
    progress.state = BuildState::running;
    return progress;
  }
  return it->second.outcome;
}

void DevCloudAiBuilder::cancel(const std::string& jobId) {
  auto it = state_->jobs.find(jobId);
  if (it != state_->jobs.end()) it->second.cancelled = true;
}

}  // namespace tarvik::devcloud
