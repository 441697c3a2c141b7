#pragma once

// The model behind devcloud's app builds in the roads: a scripted chat-completions
// endpoint on a thread of its own.

#include "devcloud/fake_chat_endpoint.hpp"
#include "runner/program_cloud_test_support.hpp"

#include <memory>
#include <string>

namespace tarvik::runner::program_testing {

/// Each build adds its instruction as a line of "lib/requests.md", which devcloud's page of
/// a revision lists, so every change shows on the screen.
class AppBuilderEndpoint {
 public:
  using Endpoint = devcloud::testing::FakeChatEndpoint;
  using Json = nlohmann::ordered_json;

  AppBuilderEndpoint()
      : thread_([this](platform::EventLoop& loop) {
          auto endpoint = std::make_shared<Endpoint>(loop.executor());
          endpoint->respond = [](const Json& request) { return answer(request); };
          url_ = endpoint->url();
          return endpoint;
        }) {}
  const std::string& url() const { return url_; }

  static Endpoint::Step answer(const Json& request) {
    const std::string user = request["messages"][1]["content"];
    const std::string head = "Instruction:\n", tail = "\n\nCurrent files (path to content):\n";
    const auto split = user.find(tail);
    if (user.rfind(head, 0) != 0 || split == std::string::npos) return Endpoint::completion("not a build");
    const auto instruction = user.substr(head.size(), split - head.size());
    const auto files = Json::parse(user.substr(split + tail.size()));
    const std::string requests = files.value("lib/requests.md", "") + "- " + instruction + "\n";
    const Json envelope{{"files", Json::array({{{"path", "lib/requests.md"}, {"content", requests}}})},
                        {"summary", "요청을 반영했어요."}};
    return Endpoint::completion(envelope.dump());
  }

 private:
  std::string url_;
  LoopThread thread_;
};

}  // namespace tarvik::runner::program_testing
