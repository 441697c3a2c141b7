#include "app/preview_inspector/fake_vm_service_server.hpp"
#include "app/preview_inspector/vm_service_preview_inspector.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

namespace tarvik {
namespace {

using namespace std::chrono_literals;

/// The inspector over a real loopback WebSocket. Time limits run on a fake clock that
/// never moves here, so only the socket drives the loop.
class WebSocketInspectorTest : public ::testing::Test {
 protected:
  WebSocketInspectorTest() {
    subscription = inspector.listenEvents([this](const PreviewInspectorEvent& event) { events.push_back(event); });
  }
  ~WebSocketInspectorTest() override { inspector.dispose(); }

  /// Runs the loop until `done` holds, for at most a few seconds of real time.
  template <class Pred>
  bool runUntil(Pred done) {
    for (int i = 0; i < 500 && !done(); ++i) loop.context().run_one_for(10ms);
    return done();
  }

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  testing::FakeVmApp app;
  testing::FakeVmServiceServer server{loop.executor(), app};
  VmServicePreviewInspector inspector{"/home/me/app", server.address(), loop.executor(), clock};
  std::vector<PreviewInspectorEvent> events;
  platform::Subscription subscription;
};

TEST_F(WebSocketInspectorTest, TwoConcurrentConnectsOpenOneSocket) {
  using boost::asio::experimental::awaitable_operators::operator&&;
  auto both = [](VmServicePreviewInspector& in) -> awaitable<std::vector<PreviewInspectorStatus>> {
    auto first = in.connect();
    auto second = in.connect();
    auto answers = co_await (std::move(first) && std::move(second));
    co_return std::vector<PreviewInspectorStatus>{std::get<0>(answers), std::get<1>(answers)};
  };
  const auto answers = loop.runUntilComplete(both(inspector));
  EXPECT_EQ(answers[0], PreviewInspectorStatus(PreviewInspectorReady{}));
  EXPECT_EQ(answers[1], answers[0]);
  EXPECT_EQ(server.connections(), 1);
  EXPECT_EQ(app.pubRoots.front(), "file:///home/me/app/");
  EXPECT_EQ(app.count("isWidgetCreationTracked"), 1);
}

TEST_F(WebSocketInspectorTest, AppClosingTheSocketIsReportedOnce) {
  ASSERT_EQ(loop.runUntilComplete(inspector.connect()), PreviewInspectorStatus(PreviewInspectorReady{}));
  server.closeAll();
  ASSERT_TRUE(runUntil([&] { return !events.empty(); }));
  loop.poll();  // nothing more arrives
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], PreviewInspectorEvent(PreviewInspectorDisconnected{std::string(kInspectorSocketClosed)}));
}

TEST_F(WebSocketInspectorTest, DisposeClosesTheSocketQuietly) {
  ASSERT_EQ(loop.runUntilComplete(inspector.connect()), PreviewInspectorStatus(PreviewInspectorReady{}));
  inspector.dispose();
  ASSERT_TRUE(runUntil([&] { return server.ended() == 1; }));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(app.count("disposeGroup"), 1);
  EXPECT_EQ(app.pubRoots, std::vector<std::string>{"file:///home/me/app/"});
}

TEST_F(WebSocketInspectorTest, MalformedMessagesArePassedOver) {
  server.sendJunkBeforeReplies({"not json", "[1,2]", R"({"method":5})",
                                R"({"jsonrpc":"2.0","method":"streamNotify","params":{"streamId":7,"event":[]}})",
                                R"({"jsonrpc":"2.0","id":"999","error":{"code":"x"}})"});
  EXPECT_EQ(loop.runUntilComplete(inspector.connect()), PreviewInspectorStatus(PreviewInspectorReady{}));
  EXPECT_TRUE(events.empty());
}

TEST_F(WebSocketInspectorTest, UnreachableServiceIsAConnectionFailure) {
  server.closeAll();
  EXPECT_EQ(loop.runUntilComplete(inspector.connect()),
            PreviewInspectorStatus(PreviewInspectorUnavailable::of(PreviewInspectorUnavailableCause::connectionFailed)));
}

}  // namespace
}  // namespace tarvik
