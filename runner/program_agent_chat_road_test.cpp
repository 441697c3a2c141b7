// The agents' road in the real program: devcloud relaying the AI service to a scripted
// chat-completions endpoint, the program under a private X server, headless Chromium as
// the browser and a fake file chooser on the session bus. The administrator adds a folder
// (and trusts it), has the builder chat apply a change and undo it, then starts a managed
// session with approval on: the model's write waits in the review page of the task slot
// until "모두 허용" applies it.
#include "devcloud/fake_chat_endpoint.hpp"
#include "runner/program_customer_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvik::runner::program_agent_chat_road_test {
namespace {

using namespace program_testing;
using Endpoint = devcloud::testing::FakeChatEndpoint;
using Json = nlohmann::ordered_json;

fs::path shot(const std::string& step) { return screenshotPath("tarvik-agent-chat-road-" + step + ".png"); }

/// The scripted endpoint, served on a thread of its own.
class EndpointThread {
 public:
  EndpointThread()
      : thread_([this](platform::EventLoop& loop) {
          auto endpoint = std::make_shared<Endpoint>(loop.executor());
          endpoint_ = endpoint.get();
          url_ = endpoint->url();
          return endpoint;
        }) {}

  const std::string& url() const { return url_; }
  /// The answers to the next requests, in order.
  void answer(std::vector<Endpoint::Step> steps) {
    thread_.onLoop([&] {
      for (auto& step : steps) endpoint_->script.push_back(std::move(step));
    });
  }
  std::size_t requests() {
    std::size_t count = 0;
    thread_.onLoop([&] { count = endpoint_->requests.size(); });
    return count;
  }

 private:
  Endpoint* endpoint_ = nullptr;
  std::string url_;
  LoopThread thread_;
};

/// A builder reply: a short explanation and exact-text edits of supplied files.
Endpoint::Step builderReply(const std::string& reply, const std::string& path, const std::string& old,
                            const std::string& replacement) {
  const Json edit{{"path", path}, {"old", old}, {"replacement", replacement}};
  return Endpoint::completion(Json{{"reply", reply}, {"edits", Json::array({edit})}}.dump());
}

TEST(ProgramAgentChatRoad, TheBuilderChatAppliesAndUndoesAndAManagedWriteWaitsForApproval) {
  Xvfb x;
  ASSERT_TRUE(x.display) << "cannot start Xvfb";
  Scratch scratch;
  const fs::path home = scratch.dir / "home";
  const fs::path folder = scratch.dir / "cafe-app";
  fs::create_directories(folder / "lib");
  std::ofstream(folder / "README.md") << "# cafe\n";
  std::ofstream(folder / "lib" / "main.dart") << "void main() {}\n";
  ASSERT_EQ(waitExit(spawn({"git", "init", "-q", folder.string()}, {{"HOME", home.string()}}), 20s), 0);

  EndpointThread endpoint;
  const fs::path key = scratch.dir / "ai-key";
  std::ofstream(key) << "test-key\n";
  fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
  DevCloud cloud(scratch.dir, {"--create-admin", "admin@tarvik.test", "--ai-endpoint", endpoint.url(), "--ai-model",
                               "fake-model", "--ai-key-file", key.string()});
  ASSERT_FALSE(cloud.api.empty()) << readText(cloud.log);
  const fs::path opened = scratch.dir / "opened.txt";
  auto env = cloudProgramEnvironment(x, scratch, cloud.api, opened);
  PrivateDesktopBus bus(scratch, env);
  ASSERT_TRUE(bus.ready()) << readText(scratch.dir / "bus.log");
  PortalThread portal;
  const fs::path log = scratch.dir / "program.log";

  StartedProgram program;
  ASSERT_TRUE(startAtTheLoginScreen(x, program, env, log));
  const pid_t pid = program.pid();
  const auto& window = program.window;
  ASSERT_TRUE(signInToTheMainWindow(x, *window, opened, "admin@tarvik.test", scratch.dir, log));
  std::this_thread::sleep_for(1s);

  // "앱 추가" on the dashboard: the folder comes from the file chooser.
  portal.answerWith(folder);
  click(x.name, *window, 531, 524);
  ASSERT_TRUE(waitForLight(x, *window, 640, 414, 200, 10s)) << "no add-project dialog";
  x.screenshot(*window, shot("1-add"));
  // "폴더 찾아보기": the picked folder asks for trust.
  click(x.name, *window, 640, 390);
  ASSERT_TRUE(waitForLight(x, *window, 430, 522, 200, 10s)) << "no trust question";
  x.screenshot(*window, shot("2-trust"));
  click(x.name, *window, 430, 522);
  // The workbench on the folder, with the builder chat in its chat area.
  ASSERT_TRUE(waitForLight(x, *window, 900, 60, 200, 60s)) << "no workbench; " << readText(log);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("3-workbench"));
  // "채팅": the builder chat of the folder, with the bottom pane closed.
  click(x.name, *window, 420, 71);
  std::this_thread::sleep_for(1s);
  click(x.name, *window, 940, 655);
  std::this_thread::sleep_for(1s);

  // The builder applies its proposal at once; "되돌리기" puts the file back.
  const fs::path main = folder / "lib" / "main.dart";
  endpoint.answer({builderReply("인사말을 넣었어요", "lib/main.dart", "void main() {}", "void main() { print('hi'); }")});
  ASSERT_TRUE(clickToType(x, *window, 610, 690)) << "the composer took no focus";
  xdotool(x.name, {"type", "--delay", "20", "Say hello"});
  click(x.name, *window, 897, 723);
  const bool applied = waitFor([&] { return readText(main) == "void main() { print('hi'); }\n"; }, 30s);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("4-applied"));
  ASSERT_TRUE(applied) << readText(main) << endpoint.requests() << readText(log);
  click(x.name, *window, 880, 290);
  ASSERT_TRUE(waitFor([&] { return readText(main) == "void main() {}\n"; }, 20s)) << readText(main);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("5-undone"));

  // A managed session from the board's "새 세션", with approval before files change: the
  // model's write waits for the review.
  const fs::path booking = folder / "lib" / "booking.dart";
  endpoint.answer({Endpoint::completion(nullptr,
                                        Json::array({Json{{"id", "c1"},
                                                          {"name", "write_file"},
                                                          {"arguments", Json{{"path", "lib/booking.dart"},
                                                                             {"content", "class Booking {}\n"}}
                                                                            .dump()}}}),
                                        "tool_calls"),
                   Endpoint::completion("예약 화면을 만들었어요")});
  click(x.name, *window, 1121, 740);
  const bool board = waitForLight(x, *window, 870, 90, 200, 10s);
  x.screenshot(*window, shot("6-board"));
  ASSERT_TRUE(board) << "no board";
  click(x.name, *window, 895, 101);
  ASSERT_TRUE(waitForLight(x, *window, 900, 560, 200, 10s)) << "no new-session dialog";
  ASSERT_TRUE(clickToType(x, *window, 640, 343)) << "the session name took no focus";
  xdotool(x.name, {"type", "--delay", "20", "Add a booking page"});
  x.screenshot(*window, shot("6-new-session"));
  click(x.name, *window, 860, 568);
  // The managed chat holds the write: "허용" stays dim until the review has shown it.
  ASSERT_TRUE(waitForLight(x, *window, 381, 286, 60, 60s)) << "no proposal; " << readText(log);
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("7-proposal"));
  EXPECT_FALSE(fs::exists(booking)) << "written before the approval";
  // "변경 보기" opens the review in the task slot; its "모두 허용" writes the file.
  click(x.name, *window, 381, 286);
  ASSERT_TRUE(waitForLight(x, *window, 860, 159, 200, 20s)) << "no review in the task slot";
  std::this_thread::sleep_for(1s);
  x.screenshot(*window, shot("8-review"));
  EXPECT_FALSE(fs::exists(booking)) << "written before the approval";
  click(x.name, *window, 907, 89);
  ASSERT_TRUE(waitFor([&] { return readText(booking) == "class Booking {}\n"; }, 30s))
      << readText(booking) << readText(log);
  std::this_thread::sleep_for(2s);
  x.screenshot(*window, shot("9-approved"));
  // The model heard the tool's result and answered once more.
  EXPECT_TRUE(waitFor([&] { return endpoint.requests() >= 3; }, 20s)) << endpoint.requests();

  // The managed conversation still lives: quitting asks to stop it first ("멈추고 종료").
  x.close(*window);
  const bool asked = waitForLight(x, *window, 800, 455, 200, 20s);
  x.screenshot(*window, shot("10-quit"));
  ASSERT_TRUE(asked) << "no question before quitting";
  click(x.name, *window, 800, 455);
  EXPECT_EQ(waitExit(pid, 30s), 0) << readText(log);
}

}  // namespace
}  // namespace tarvik::runner::program_agent_chat_road_test
