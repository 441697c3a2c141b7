#include "app/preview_inspector/inspector_session.hpp"

#include "app/preview_inspector/fake_vm_app.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using testing::FakeVmApp;
using testing::FakeVmClient;
using testing::Json;

/// Answers every extension call with one fixed reply text.
class FixedReplyClient final : public VmServiceClient {
 public:
  awaitable<std::vector<VmIsolateRef>> getVm() override { co_return std::vector<VmIsolateRef>{}; }
  awaitable<VmIsolateInfo> getIsolate(std::string) override { co_return VmIsolateInfo{}; }
  awaitable<void> streamListen(std::string) override { co_return; }
  awaitable<std::string> callServiceExtension(std::string method, std::string, VmServiceArguments) override {
    methods.push_back(method);
    co_return reply;
  }
  platform::Subscription listenEvents(std::function<void(const VmServiceEvent&)>) override { return {}; }
  platform::Subscription listenDone(std::function<void()>) override { return {}; }
  awaitable<void> close() override { co_return; }

  std::string reply;
  std::vector<std::string> methods;
};

class InspectorSessionTest : public ::testing::Test {
 protected:
  InspectorSession makeSession(std::shared_ptr<VmServiceClient> client,
                               std::vector<std::string> extensions = testing::kFullInspector) {
    return InspectorSession(std::move(client), clock, "isolates/1", std::move(extensions), "tarvik-preview-0badf00d",
                            "file:///__tarvik_preview_inspector__/1234abcd/");
  }
  template <class T>
  T run(awaitable<T> task) {
    return loop.runUntilComplete(std::move(task));
  }

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
};

TEST_F(InspectorSessionTest, CallDecodesTheResult) {
  auto client = std::make_shared<FixedReplyClient>();
  auto session = makeSession(client);
  const std::pair<std::string, Json> cases[] = {
      {R"({"result":"[1,2]","type":"_extensionType"})", Json::array({1, 2})},
      {R"({"result":"{not json"})", Json("{not json")},
      {R"({"result":""})", Json("")},
      {R"({"result":"plain"})", Json("plain")},
      {R"({"result":true})", Json(true)},
      {R"({"enabled":"true"})", Json{{"enabled", "true"}}},
  };
  for (const auto& [reply, want] : cases) {
    client->reply = reply;
    EXPECT_EQ(run(session.call("show")), want) << reply;
  }
  EXPECT_EQ(client->methods.front(), "ext.flutter.inspector.show");
}

TEST_F(InspectorSessionTest, AnswersOfUnexpectedShapeGiveNoneOrFalse) {
  auto client = std::make_shared<FixedReplyClient>();
  auto session = makeSession(client);
  client->reply = R"({"result":"{\"size\":{\"width\":\"Infinity\",\"height\":\"3\"}}"})";
  EXPECT_EQ(run(session.sizeOf("a")), std::nullopt);
  client->reply = R"({"result":"{\"size\":{\"width\":12,\"height\":\"3.5\"}}"})";
  EXPECT_EQ(run(session.sizeOf("a")), (std::pair{12.0, 3.5}));
  client->reply = R"({"result":"{\"size\":{\"width\":\"wide\",\"height\":\"3\"}}"})";
  EXPECT_THROW(run(session.sizeOf("a")), std::exception);
  client->reply = R"({"enabled":"false"})";
  EXPECT_FALSE(run(session.setSelectMode(true)));
  EXPECT_EQ(run(session.selectModeEnabled()), false);
  client->reply = R"({"result":null})";
  EXPECT_EQ(run(session.selectModeEnabled()), std::nullopt);
  EXPECT_EQ(run(session.isWidgetCreationTracked()), std::nullopt);
  client->reply = R"({"result":"[{\"name\":\"x\",\"value\":\"no\"},{\"name\":\"data\",\"description\":\"\\\"Hi\\\"\"}]"})";
  EXPECT_EQ(run(session.textData("a")), "Hi");
  client->reply = R"({"result":"[{\"name\":\"data\",\"value\":7},{\"name\":\"data\",\"value\":\"second\"}]"})";
  EXPECT_EQ(run(session.textData("a")), "second");
}

TEST_F(InspectorSessionTest, GenerationFollowsTheMarker) {
  FakeVmApp app;
  auto client = std::make_shared<FakeVmClient>(app);
  auto session = makeSession(client);
  EXPECT_EQ(run(session.isSameGeneration()), InspectorGeneration::no);
  app.pubRoots = {"file:///home/me/app/", "/__tarvik_preview_inspector__/1234abcd/"};
  clock.advance(std::chrono::seconds(3));
  EXPECT_GT(session.sinceGenerationConfirmed(), std::chrono::seconds(2));
  EXPECT_EQ(run(session.isSameGeneration()), InspectorGeneration::yes);
  EXPECT_EQ(session.sinceGenerationConfirmed(), platform::Duration::zero());

  const auto calls = app.calls.size();
  auto without = makeSession(client, {"ext.flutter.inspector.show"});
  EXPECT_EQ(run(without.isSameGeneration()), InspectorGeneration::unknown);
  EXPECT_EQ(app.calls.size(), calls);  // no call without the pub-root query
}

TEST_F(InspectorSessionTest, CallsAreBoundedToFiveSeconds) {
  // An app that answers only after an hour.
  struct Never final : VmServiceClient {
    platform::FakeClock& clock;
    explicit Never(platform::FakeClock& c) : clock(c) {}
    awaitable<std::vector<VmIsolateRef>> getVm() override { co_return std::vector<VmIsolateRef>{}; }
    awaitable<VmIsolateInfo> getIsolate(std::string) override { co_return VmIsolateInfo{}; }
    awaitable<void> streamListen(std::string) override { co_return; }
    awaitable<std::string> callServiceExtension(std::string, std::string, VmServiceArguments) override {
      co_await clock.sleepFor(std::chrono::hours(1));
      co_return std::string("{}");
    }
    platform::Subscription listenEvents(std::function<void(const VmServiceEvent&)>) override { return {}; }
    platform::Subscription listenDone(std::function<void()>) override { return {}; }
    awaitable<void> close() override { co_return; }
  };
  auto silent = makeSession(std::make_shared<Never>(clock));
  bool timedOut = false;
  loop.spawn([](InspectorSession& s, bool& out) -> awaitable<void> {
    try {
      co_await s.isWidgetTreeReady();
    } catch (const InspectorCallTimeout&) {
      out = true;
    }
  }(silent, timedOut));
  clock.advance(std::chrono::milliseconds(4999));
  EXPECT_FALSE(timedOut);
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(timedOut);
}

TEST_F(InspectorSessionTest, RemembersAtMost4096IdsOldestFirst) {
  FakeVmApp app;
  auto session = makeSession(std::make_shared<FakeVmClient>(app));
  for (int i = 0; i < 4096; ++i) session.remember("id" + std::to_string(i), "T", std::nullopt);
  session.remember("id0", "Again", std::string("lib/a.dart:1:2"));  // id0 becomes the newest
  session.remember("id4096", "T", std::nullopt);
  EXPECT_EQ(session.issuedCount(), 4096u);
  EXPECT_FALSE(session.isIssued("id1"));
  EXPECT_TRUE(session.isIssued("id0"));
  EXPECT_EQ(session.issued("id0"), (InspectorSession::Issued{std::string("lib/a.dart:1:2"), "Again"}));
}

TEST_F(InspectorSessionTest, ConnectionLostIsRecognisedByItsMessage) {
  EXPECT_TRUE(InspectorSession::isConnectionLost(
      std::make_exception_ptr(VmServiceRpcError(-32000, "Service connection disposed"))));
  EXPECT_FALSE(InspectorSession::isConnectionLost(std::make_exception_ptr(VmServiceRpcError(-32000, "other"))));
  EXPECT_FALSE(InspectorSession::isConnectionLost(std::make_exception_ptr(InspectorCallTimeout())));
}

}  // namespace
}  // namespace tarvik
