#pragma once

#include "devcloud/builder.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <variant>

namespace tarvik::platform {
class TaskSet;
}  // namespace tarvik::platform

namespace tarvik::devcloud {

class DevCloudAiRelay;

/// Builds through the AI relay: the instruction and the app's current sources go to the
/// model, whose answer is a JSON envelope of whole-file changes. A job fails
/// "GENERATION_INVALID" for an answer that is not such an envelope or that names a path
/// outside the app's sources, "GENERATION_TIMEOUT" when the endpoint does not answer in
/// time, "GENERATION_UNAVAILABLE" when no endpoint is configured and "GENERATION_FAILED"
/// for any other refusal of the endpoint. It is available while the relay has an endpoint.
class DevCloudAiBuilder final : public Builder {
 public:
  static constexpr std::size_t kMaxFiles = 200;
  static constexpr std::size_t kMaxFileBytes = 512 * 1024;
  static constexpr std::size_t kMaxTotalBytes = 4 * 1024 * 1024;

  /// `relay` must outlive every job's call.
  DevCloudAiBuilder(boost::asio::any_io_executor executor, DevCloudAiRelay& relay);
  ~DevCloudAiBuilder() override;

  bool available() const override;
  void start(const BuildRequest& request) override;
  BuildProgress progress(const std::string& jobId) override;
  void cancel(const std::string& jobId) override;

  /// The chat request of a job.
  static nlohmann::ordered_json chatRequestOf(const BuildRequest& request);
  /// The changed files of an answer, or the failure code.
  static std::variant<std::map<std::string, std::string>, std::string> changesOf(const std::string& answer);
  /// Relative, without "." or ".." segments, empty segments, backslashes or NUL.
  static bool isSourcePath(const std::string& path);

 private:
  struct State;
  boost::asio::any_io_executor executor_;
  DevCloudAiRelay& relay_;
  std::shared_ptr<State> state_;
  /// The jobs' runs: only this builder reads their progress, so its end stops them.
  std::unique_ptr<platform::TaskSet> runs_;
};

}  // namespace tarvik::devcloud
