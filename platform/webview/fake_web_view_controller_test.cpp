#include "platform/webview/testing/fake_web_view_controller.hpp"

#include "platform/async/event_loop.hpp"

#include <gtest/gtest.h>

namespace tarvik::platform::webview {
namespace {

TEST(FakeWebViewController, RecordsCallsAndPlaysThePage) {
  EventLoop loop;
  FakeWebViewController fake;
  fake.scriptHandler = [](const std::string& script) { return script == "1+1" ? "2" : "null"; };
  std::vector<WebViewLoadingState> states;
  std::vector<std::string> errors;
  std::string bound;
  auto s1 = fake.onLoadingState([&](WebViewLoadingState s) { states.push_back(s); });
  auto s2 = fake.onLoadError([&](const WebViewLoadError& e) { errors.push_back(e.status); });

  loop.runUntilComplete(fake.initialise());
  loop.runUntilComplete(fake.loadUrl("http://a.test/"));
  EXPECT_EQ(loop.runUntilComplete(fake.executeScript("1+1")), "2");
  loop.runUntilComplete(fake.setZoomFactor(1.5));
  loop.runUntilComplete(fake.addBinding("post", [&](const std::string& t) { bound = t; }));
  EXPECT_TRUE(fake.callBinding("post", "안녕"));
  EXPECT_FALSE(fake.callBinding("other", "x"));

  EXPECT_EQ(fake.loadedUrls, std::vector<std::string>{"http://a.test/"});
  EXPECT_EQ(fake.scripts, std::vector<std::string>{"1+1"});
  EXPECT_EQ(fake.zooms, std::vector<double>{1.5});
  EXPECT_EQ(bound, "안녕");
  EXPECT_EQ(states.size(), 2u);

  fake.loadError = "ERR_CONNECTION_REFUSED";
  EXPECT_THROW(loop.runUntilComplete(fake.loadUrl("http://b.test/")), WebViewError);
  EXPECT_EQ(errors, std::vector<std::string>{"ERR_CONNECTION_REFUSED"});

  fake.dispose();
  EXPECT_TRUE(fake.disposed);
  EXPECT_THROW(loop.runUntilComplete(fake.executeScript("1")), WebViewError);
  EXPECT_THROW(fake.insertText("x"), WebViewError);
}

TEST(FakeWebViewController, InitialiseCanFail) {
  EventLoop loop;
  FakeWebViewController fake;
  fake.initialiseError = "no browser";
  EXPECT_THROW(loop.runUntilComplete(fake.initialise()), WebViewError);
}

}  // namespace
}  // namespace tarvik::platform::webview
