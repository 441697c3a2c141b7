#include "app/run/preview/preview_background_bridge.hpp"
#include "app/run/preview/preview_page_scripts.hpp"
#include "app/run/preview/preview_theme_bridge.hpp"

#include "app/design/core/theme/core_theme_presets.hpp"

#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/webview/testing/fake_web_view_controller.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {
namespace {

using namespace std::chrono_literals;
using platform::webview::FakeWebViewController;
using platform::webview::WebViewScriptError;

bool isProbe(const std::string& script) { return script == previewThemeProbeScript(); }

class ThemeBridgeTest : public ::testing::Test {
 protected:
  PreviewThemeBridge bridge() {
    return PreviewThemeBridge([this](std::string script) { return page.executeScript(std::move(script)); }, clock,
                              loop.executor());
  }
  /// Milliseconds since the start at which the page was probed.
  std::vector<long> probeTimes() const { return probes; }
  void countProbes() {
    page.scriptHandler = [this, inner = page.scriptHandler](const std::string& script) {
      if (isProbe(script)) probes.push_back(static_cast<long>((clock.now() - start) / 1ms));
      return inner ? inner(script) : std::string("false");
    };
  }

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  platform::TimePoint start = clock.now();
  FakeWebViewController page;
  std::vector<long> probes;
  std::vector<bool> reports;
};

TEST_F(ThemeBridgeTest, PageWithoutBridgeIsReportedOnceAndProbedWithBackoff) {
  countProbes();
  auto b = bridge();
  auto sync = b.synchronize(CoreThemePresets::dark(), [this](bool s) { reports.push_back(s); });
  clock.flush();
  clock.advance(20s);
  EXPECT_EQ(reports, std::vector<bool>{false});
  EXPECT_EQ(probeTimes(), (std::vector<long>{0, 500, 1500, 3500, 7500, 11500, 15500, 19500}));

  // Ending the synchronisation stops the probes.
  sync.cancel();
  clock.advance(20s);
  EXPECT_EQ(probeTimes().size(), 8u);
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(ThemeBridgeTest, PushesTheThemeJsonOncePageHasBridge) {
  bool published = false;
  std::optional<nlohmann::json> received;
  page.scriptHandler = [&](const std::string& script) -> std::string {
    if (isProbe(script)) return published ? "true" : "false";
    const std::string prefix = "window.tarvikPreviewTheme?.version === 1 && window.tarvikPreviewTheme.setTheme(";
    const std::string suffix = ") === true";
    EXPECT_TRUE(script.starts_with(prefix) && script.ends_with(suffix)) << script;
    received = nlohmann::json::parse(script.substr(prefix.size(), script.size() - prefix.size() - suffix.size()));
    return "\"true\"";
  };
  auto b = bridge();
  auto sync = b.synchronize(CoreThemePresets::dark(), [this](bool s) { reports.push_back(s); });
  clock.flush();
  clock.advance(1s);  // probes at 0 and 0.5 s find nothing
  published = true;
  clock.advance(1s);  // the probe at 1.5 s finds the bridge
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(*received, nlohmann::json::parse(CoreThemePresets::dark().toJson().dump()));
  EXPECT_EQ((*received)["brightness"], "dark");
  EXPECT_EQ(reports, (std::vector<bool>{false, true}));

  // A synchronisation that pushed is done.
  const auto scriptsAfterPush = page.scripts.size();
  clock.advance(30s);
  EXPECT_EQ(page.scripts.size(), scriptsAfterPush);
}

TEST_F(ThemeBridgeTest, RefusedThemeIsReportedAndNotRetried) {
  page.scriptHandler = [](const std::string& script) { return isProbe(script) ? "true" : "false"; };
  auto b = bridge();
  auto sync = b.synchronize(CoreThemePresets::light(), [this](bool s) { reports.push_back(s); });
  clock.flush();
  clock.advance(30s);
  EXPECT_EQ(reports, std::vector<bool>{false});
  EXPECT_EQ(page.scripts.size(), 2u);
}

TEST_F(ThemeBridgeTest, WithoutThemeOnlyLearnsSupport) {
  page.scriptHandler = [](const std::string& script) { return isProbe(script) ? "true" : "false"; };
  auto b = bridge();
  auto sync = b.synchronize(std::nullopt, [this](bool s) { reports.push_back(s); });
  clock.flush();
  EXPECT_EQ(reports, std::vector<bool>{true});
  EXPECT_EQ(page.scripts.size(), 1u);
}

TEST_F(ThemeBridgeTest, ScriptErrorsCountAsNoBridgeAndKeepProbing) {
  int calls = 0;
  page.scriptHandler = [&](const std::string&) -> std::string {
    if (++calls < 3) throw WebViewScriptError("TypeError: not ready");
    return "true";
  };
  auto b = bridge();
  auto sync = b.synchronize(std::nullopt, [this](bool s) { reports.push_back(s); });
  clock.flush();
  clock.advance(2s);
  EXPECT_EQ(reports, (std::vector<bool>{false, true}));
}

TEST_F(ThemeBridgeTest, AnswerOfACancelledSynchronisationIsDropped) {
  // The page answers only when the test lets it, so the cancel lands mid-script.
  std::optional<std::function<void()>> release;
  bool answered = false;
  auto b = PreviewThemeBridge(
      [&](std::string) -> awaitable<std::string> {
        platform::FakeClock& c = clock;
        co_await c.sleepFor(100ms);
        answered = true;
        co_return "true";
      },
      clock, loop.executor());
  auto sync = b.synchronize(std::nullopt, [this](bool s) { reports.push_back(s); });
  clock.flush();
  sync.cancel();
  clock.advance(1s);
  EXPECT_TRUE(answered);
  EXPECT_TRUE(reports.empty());
}

TEST(BackgroundBridge, ParsesOpaqueColoursInBothForms) {
  const engine::Color slate(0xFF0F172A);
  struct Case {
    std::string result;
    std::optional<engine::Color> colour;
  };
  const std::vector<Case> cases{
      {R"j("#0F172A")j", slate},
      {R"j("#0f172a")j", slate},
      {R"j("rgb(15, 23, 42)")j", slate},
      {R"j("rgba(15,23,42,1)")j", slate},
      {R"j("rgba( 15 , 23 , 42 , 1.0 )")j", slate},
      {R"j("rgb(15, 23, 42, 1)")j", slate},
      {R"j("\"#0F172A\"")j", slate},  // a page that stringified its answer
      {R"j("rgba(15, 23, 42, 0.5)")j", std::nullopt},
      {R"j("rgba(0, 0, 0, 0)")j", std::nullopt},
      {R"j("rgb(256, 0, 0)")j", std::nullopt},
      {R"j("rgb(15, 23)")j", std::nullopt},
      {R"j("#0F172")j", std::nullopt},
      {R"j("#0F172AFF")j", std::nullopt},
      {R"j("#GG172A")j", std::nullopt},
      {R"j("transparent")j", std::nullopt},
      {R"j("rgb(15, 23, 42) ")j", std::nullopt},
      {R"j("rgb(99999999999, 0, 0)")j", std::nullopt},
      {R"j("\"#0F1)j", std::nullopt},  // broken JSON
      {"null", std::nullopt},
      {"16777215", std::nullopt},
      {"true", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PreviewBackgroundBridge::parse(c.result), c.colour) << c.result;
  }
}

TEST(BackgroundBridge, ReadRunsTheBackgroundScript) {
  platform::EventLoop loop;
  FakeWebViewController page;
  page.scriptHandler = [](const std::string&) { return std::string(R"j("rgb(255, 255, 255)")j"); };
  PreviewBackgroundBridge bridge([&](std::string script) { return page.executeScript(std::move(script)); });
  EXPECT_EQ(loop.runUntilComplete(bridge.read()), engine::Color::white());
  ASSERT_EQ(page.scripts.size(), 1u);
  EXPECT_EQ(page.scripts[0], previewBackgroundScript());
}

TEST(PageScripts, PassInsetsAndDrawingsAsJson) {
  EXPECT_TRUE(previewSafeAreaScript(engine::EdgeInsets{.left = 4, .top = 47, .right = 0, .bottom = 34})
                  .ends_with("})([47.0,0.0,34.0,4.0])"));
  EXPECT_TRUE(previewSafeAreaScript(std::nullopt).ends_with("})(null)"));
  EXPECT_TRUE(previewMeasurementScript(std::string("<svg a=\"1\"/>")).ends_with(R"j(})("<svg a=\"1\"/>"))j"));
  EXPECT_TRUE(previewMeasurementScript(std::nullopt).ends_with("})(null)"));
  EXPECT_TRUE(isPageTrue("true"));
  EXPECT_TRUE(isPageTrue("\"true\""));
  EXPECT_FALSE(isPageTrue("1"));
  EXPECT_FALSE(isPageTrue("null"));
}

}  // namespace
}  // namespace tarvik
