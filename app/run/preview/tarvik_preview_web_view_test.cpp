#include "app/run/preview/tarvik_preview_web_view.hpp"

#include "app/run/preview/preview_page_scripts.hpp"
#include "app/views/preview/tarvik_preview_guide_scope.hpp"
#include "app/views/preview/tarvik_preview_pane.hpp"
#include "app/views/preview/tarvik_preview_viewport.hpp"
#include "app/views/tarvik_look_test_support.hpp"

#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "platform/webview/testing/fake_web_view_controller.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {
namespace {

using namespace std::chrono_literals;
using platform::webview::FakeWebViewController;
using platform::webview::FakeWebViewFactory;
using platform::webview::WebViewController;

const std::string kUrl = "http://127.0.0.1:8080/";
const engine::Key kSurfaceKey = engine::ValueKey(std::string("test.surface"));

bool isThemeProbe(const std::string& script) { return script == previewThemeProbeScript(); }
bool isMeasurement(const std::string& script) { return script.find("tarvik.preview.measurements") != std::string::npos; }
bool isSafeArea(const std::string& script) { return script.find("tarvik.preview.safeArea") != std::string::npos; }
bool isBackground(const std::string& script) { return script == previewBackgroundScript(); }

/// Collects the notifications the web view sends up.
struct Notices {
  std::vector<std::string> loaded;
  std::vector<std::pair<std::string, bool>> recovery;
  std::vector<engine::Color> backgrounds;

  engine::WidgetRef listen(engine::WidgetRef child) {
    auto backgroundListener = engine::NotificationListener<views::TarvikPreviewBackground>(
        {.onNotification = [this](const views::TarvikPreviewBackground& n) {
           backgrounds.push_back(n.color);
           return true;
         },
         .child = std::move(child)});
    auto recoveryListener = engine::NotificationListener<views::TarvikPreviewRecovery>(
        {.onNotification = [this](const views::TarvikPreviewRecovery& n) {
           recovery.emplace_back(n.url, n.recovering);
           return true;
         },
         .child = std::move(backgroundListener)});
    return engine::NotificationListener<views::TarvikPreviewLoaded>(
        {.onNotification = [this](const views::TarvikPreviewLoaded& n) {
           loaded.push_back(n.url);
           return true;
         },
         .child = std::move(recoveryListener)});
  }
};

class PreviewWebViewTest : public ::testing::Test {
 protected:
  engine::WidgetRef view(TarvikPreviewWebView::Props props = {}) {
    if (props.url.empty()) props.url = kUrl;
    props.factory = &factory;
    props.surface = [](WebViewController&) { return engine::WidgetRef(engine::SizedBox({.key = kSurfaceKey})); };
    return views::look_test::lookRoot(notices.listen(TarvikPreviewWebView(std::move(props))), 1.0, {800, 600});
  }
  FakeWebViewController& page() { return *factory.controllers.at(0); }
  std::vector<std::string> scriptsWhere(bool (*pred)(const std::string&)) {
    std::vector<std::string> out;
    for (const auto& s : page().scripts)
      if (pred(s)) out.push_back(s);
    return out;
  }

  engine::WidgetTester t;
  FakeWebViewFactory factory;
  Notices notices;
};

TEST_F(PreviewWebViewTest, LoadsTheAddressAndPushesTheThemeIntoAPageWithTheBridge) {
  std::vector<bool> support;
  t.pumpWidget(view({.theme = CoreThemePresets::dark(), .onThemeSupport = [&](bool s) { support.push_back(s); }}));
  page().scriptHandler = [](const std::string& script) { return std::string(isThemeProbe(script) ? "true" : "\"true\""); };
  t.pump();
  t.pump();
  EXPECT_TRUE(page().initialised);
  EXPECT_EQ(page().loadedUrls, std::vector<std::string>{kUrl});
  EXPECT_TRUE(t.exists(engine::find::byKey(kSurfaceKey)));
  EXPECT_EQ(notices.loaded, std::vector<std::string>{kUrl});
  EXPECT_EQ(notices.recovery, (std::vector<std::pair<std::string, bool>>{{kUrl, false}}));
  EXPECT_EQ(support, std::vector<bool>{true});
  const auto pushes = scriptsWhere([](const std::string& s) { return s.find("setTheme(") != std::string::npos && !isThemeProbe(s); });
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0], previewThemeApplyScript(CoreThemePresets::dark().toJson().dump()));

  // A new theme is pushed again; a new reload generation reloads the page.
  t.pumpWidget(view({.theme = CoreThemePresets::light(), .onThemeSupport = [&](bool s) { support.push_back(s); }}));
  t.pump();
  EXPECT_EQ(scriptsWhere([](const std::string& s) { return s.find("setTheme({") != std::string::npos; }).size(), 2u);
  t.pumpWidget(view({.reloadGeneration = 1, .theme = CoreThemePresets::light()}));
  t.pump();
  EXPECT_EQ(page().loadedUrls.size(), 2u);
  EXPECT_EQ(notices.loaded.size(), 2u);

  // Leaving the tree disposes the controller.
  t.pumpWidget(engine::SizedBox({}));
  EXPECT_TRUE(page().disposed);
}

TEST_F(PreviewWebViewTest, LoadErrorShowsTheFailureViewAndRetryReloadsTheSameAddress) {
  // A controller that fails every navigation until the test mends it.
  struct FailingFactory : platform::webview::WebViewFactory {
    FakeWebViewController* made = nullptr;
    std::unique_ptr<WebViewController> createController() override {
      auto c = std::make_unique<FakeWebViewController>();
      c->loadError = "ERR_CONNECTION_REFUSED";
      made = c.get();
      return c;
    }
  } factoryWithError;
  TarvikPreviewWebView::Props props{.url = kUrl};
  props.factory = &factoryWithError;
  props.surface = [](WebViewController&) { return engine::WidgetRef(engine::SizedBox({.key = kSurfaceKey})); };
  t.pumpWidget(views::look_test::lookRoot(notices.listen(TarvikPreviewWebView(props)), 1.0, {800, 600}));
  t.pump();
  t.pump();
  ASSERT_TRUE(t.exists(engine::find::byKey(engine::ValueKey(std::string("tarvik.preview.load_failure")))));
  EXPECT_TRUE(t.exists(engine::find::byPredicate([](const engine::Widget& w) {
    const auto* text = dynamic_cast<const engine::Text*>(&w);
    return text && text->props.text == "러너가 아직 준비 중일 수 있어요\n미리보기 주소에 연결하지 못했어요. 잠시 뒤 새로고침을 눌러 주세요.";
  })));
  EXPECT_EQ(notices.recovery.back(), std::pair(kUrl, true));

  factoryWithError.made->loadError.reset();
  t.tap(engine::find::byKey(engine::ValueKey(std::string("tarvik.preview.load_retry"))));
  t.pump();
  t.pump();
  EXPECT_EQ(factoryWithError.made->loadedUrls, (std::vector<std::string>{kUrl, kUrl}));
  EXPECT_TRUE(t.exists(engine::find::byKey(kSurfaceKey)));
  EXPECT_EQ(notices.recovery.back(), std::pair(kUrl, false));

  // A navigation the page starts itself fails the same way, and a retry loads the address.
  factoryWithError.made->emitLoadError("ERR_NAME_NOT_RESOLVED");
  t.pump();
  EXPECT_TRUE(t.exists(engine::find::byPredicate([](const engine::Widget& w) {
    const auto* text = dynamic_cast<const engine::Text*>(&w);
    return text && text->props.text == "오류 코드 ERR_NAME_NOT_RESOLVED";
  })));
  EXPECT_EQ(notices.recovery.back(), std::pair(kUrl, true));
  t.tap(engine::find::byKey(engine::ValueKey(std::string("tarvik.preview.load_retry"))));
  t.pump();
  t.pump();
  EXPECT_EQ(factoryWithError.made->loadedUrls, (std::vector<std::string>{kUrl, kUrl, kUrl}));
  EXPECT_TRUE(t.exists(engine::find::byKey(kSurfaceKey)));
}

TEST_F(PreviewWebViewTest, InitialiseFailureSaysSoInKoreanWithoutTheBrowsersText) {
  struct FailingFactory : platform::webview::WebViewFactory {
    std::unique_ptr<WebViewController> createController() override {
      auto c = std::make_unique<FakeWebViewController>();
      c->initialiseError = "browser missing";
      return c;
    }
  } failing;
  TarvikPreviewWebView::Props props{.url = kUrl};
  props.factory = &failing;
  t.pumpWidget(views::look_test::lookRoot(TarvikPreviewWebView(props), 1.0, {800, 600}));
  t.pump();
  EXPECT_TRUE(t.exists(engine::find::byPredicate([](const engine::Widget& w) {
    const auto* text = dynamic_cast<const engine::Text*>(&w);
    return text && text->props.text.ends_with("\n미리보기 화면을 띄우지 못했어요. 새로고침을 눌러 다시 시도하고, 계속되면 프로그램을 다시 시작해 주세요.");
  })));
  // The browser's own English text is not shown.
  EXPECT_FALSE(t.exists(engine::find::byPredicate([](const engine::Widget& w) {
    const auto* text = dynamic_cast<const engine::Text*>(&w);
    return text && text->props.text.find("browser missing") != std::string::npos;
  })));
}

TEST(PreviewLoadFailureWords, SaysWhatHappenedAndKeepsOnlyACodeAsDetail) {
  const std::string refused = "미리보기 주소에 연결하지 못했어요. 잠시 뒤 새로고침을 눌러 주세요.";
  const std::string other = "미리보기 페이지를 열지 못했어요. 잠시 뒤 새로고침을 눌러 주세요.";
  const std::string browser = "미리보기 화면을 띄우지 못했어요. 새로고침을 눌러 다시 시도하고, 계속되면 프로그램을 다시 시작해 주세요.";
  const std::vector<std::pair<std::string, PreviewLoadFailureWords>> cases{
      {"ERR_CONNECTION_REFUSED", {refused, "ERR_CONNECTION_REFUSED"}},
      {"net::ERR_CONNECTION_REFUSED", {refused, "ERR_CONNECTION_REFUSED"}},
      {"ERR_NAME_NOT_RESOLVED",
       {"미리보기 주소를 찾지 못했어요. 주소와 인터넷 연결을 확인한 뒤 새로고침을 눌러 주세요.", "ERR_NAME_NOT_RESOLVED"}},
      {"ERR_CERT_DATE_INVALID",
       {"미리보기 주소의 보안 인증서를 확인하지 못해 열지 않았어요. 주소를 확인해 주세요.", "ERR_CERT_DATE_INVALID"}},
      {"ERR_SOMETHING_NEW", {other, "ERR_SOMETHING_NEW"}},
      {"ERR_", {browser, std::nullopt}},
      {"ERR_lower", {browser, std::nullopt}},
      {"The browser \"chromium\" was not found", {browser, std::nullopt}},
      {"", {browser, std::nullopt}},
  };
  for (const auto& [message, want] : cases) {
    SCOPED_TRACE(message);
    EXPECT_EQ(previewLoadFailureWords(message), want);
  }
}

TEST_F(PreviewWebViewTest, GuidesAndSafeAreaFollowTheScopeAndAreRemoved) {
  std::vector<bool> shown;
  auto callback = std::make_shared<const std::function<void(bool)>>([&](bool s) { shown.push_back(s); });
  const engine::EdgeInsets insets{.left = 0, .top = 47, .right = 0, .bottom = 34};
  auto scoped = [&](std::optional<std::string> svg, std::optional<engine::EdgeInsets> safe) {
    TarvikPreviewWebView::Props props{.url = kUrl};
    props.factory = &factory;
    props.surface = [](WebViewController&) { return engine::WidgetRef(engine::SizedBox({.key = kSurfaceKey})); };
    return views::look_test::lookRoot(
        views::TarvikPreviewGuideScope(
            {.svg = std::move(svg), .safeInsets = safe, .onGuidesShown = callback, .child = TarvikPreviewWebView(props)}),
        1.0, {800, 600});
  };
  t.pumpWidget(scoped("<svg/>", insets));
  page().scriptHandler = [](const std::string& script) {
    return std::string(isMeasurement(script) && script.ends_with("(null)") ? "false" : "true");
  };
  t.pump();
  t.pump();
  EXPECT_EQ(scriptsWhere(isSafeArea), std::vector<std::string>{previewSafeAreaScript(insets)});
  EXPECT_EQ(scriptsWhere(isMeasurement), std::vector<std::string>{previewMeasurementScript("<svg/>")});
  EXPECT_EQ(shown, std::vector<bool>{true});

  // Equal insets run nothing again.
  t.pumpWidget(scoped("<svg/>", engine::EdgeInsets{.left = 0, .top = 47, .right = 0, .bottom = 34}));
  t.pump();
  EXPECT_EQ(scriptsWhere(isSafeArea).size(), 1u);

  // Without a drawing and insets the page's guides and insets are removed.
  t.pumpWidget(scoped(std::nullopt, std::nullopt));
  t.pump();
  EXPECT_EQ(scriptsWhere(isSafeArea).back(), previewSafeAreaScript(std::nullopt));
  EXPECT_EQ(scriptsWhere(isMeasurement).back(), previewMeasurementScript(std::nullopt));
  EXPECT_EQ(shown, (std::vector<bool>{true, false}));

  // A page that fails the script did not draw the guides.
  page().scriptHandler = [](const std::string&) -> std::string {
    throw platform::webview::WebViewScriptError("TypeError");
  };
  t.pumpWidget(scoped("<svg id=\"b\"/>", std::nullopt));
  t.pump();
  EXPECT_EQ(shown, (std::vector<bool>{true, false, false}));

  // Going away tells the callback the guides are gone, after the next frame.
  t.pumpWidget(views::look_test::lookRoot(engine::SizedBox({}), 1.0, {800, 600}));
  t.pump();
  EXPECT_EQ(shown.back(), false);
  EXPECT_EQ(shown.size(), 4u);
}

TEST_F(PreviewWebViewTest, BackgroundSamplesGiveOneColourForBothForms) {
  int samples = 0;
  t.pumpWidget(view());
  page().scriptHandler = [&](const std::string& script) -> std::string {
    if (!isBackground(script)) return "null";
    switch (samples++) {
      case 0: return "\"rgba(15, 23, 42, 0.5)\"";
      case 1: return "\"rgb(15, 23, 42)\"";
      case 2: return "\"#0F172A\"";
      default: return "\"#FFFFFF\"";
    }
  };
  t.pump();
  t.pump();
  EXPECT_EQ(samples, 1);
  EXPECT_TRUE(notices.backgrounds.empty());
  t.pump(1000ms);
  t.pump(1000ms);
  EXPECT_EQ(notices.backgrounds, std::vector<engine::Color>{engine::Color(0xFF0F172A)});
  t.pump(1000ms);
  EXPECT_EQ(notices.backgrounds, (std::vector<engine::Color>{engine::Color(0xFF0F172A), engine::Color::white()}));

  t.pumpWidget(engine::SizedBox({}));
  const int before = samples;
  t.pump(5000ms);
  EXPECT_EQ(samples, before);
}

TEST_F(PreviewWebViewTest, ZoomFitsTheFramedDevice) {
  views::TarvikPreviewDevice wide = views::TarvikPreviewDevice::phone();
  wide.width = 1600;  // twice the 800-pixel window
  TarvikPreviewWebView::Props props{.url = kUrl};
  props.factory = &factory;
  t.pumpWidget(views::look_test::lookRoot(views::TarvikPreviewViewport({.device = wide, .child = TarvikPreviewWebView(props)}),
                                          1.0, {800, 600}));
  t.pump();
  t.pump();
  EXPECT_EQ(page().zooms, std::vector<double>{0.5});
}

}  // namespace
}  // namespace tarvik
