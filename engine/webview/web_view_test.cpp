#include "engine/webview/web_view.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/webview/testing/fake_web_view_controller.hpp"

#include <gtest/gtest.h>

namespace tarvik::engine {
namespace {

namespace wv = platform::webview;

wv::WebViewFrame solidFrame(int width, int height, std::uint32_t argb) {
  return {width, height,
          std::make_shared<const std::vector<std::uint32_t>>(static_cast<std::size_t>(width) * height, argb), 1};
}

WidgetRef viewIn(wv::WebViewController& controller, std::optional<wv::WebViewDeviceMetrics> metrics = {}) {
  return Align({.alignment = Alignment::topLeft(),
                .child = SizedBox({.width = 400,
                                   .height = 300,
                                   .child = WebView({.controller = &controller, .deviceMetrics = metrics})})});
}

TEST(WebView, ShowsTheNewestFrameAndLaysThePageOutForItsOwnSize) {
  WidgetTester t({800, 600}, 2.0);
  wv::FakeWebViewController page;
  t.pumpWidget(viewIn(page));
  t.pump();
  ASSERT_FALSE(page.deviceMetrics.empty());
  EXPECT_EQ(page.deviceMetrics.back(), (wv::WebViewDeviceMetrics{400, 300, 2.0, false, false}));
  const auto sent = page.deviceMetrics.size();
  t.pump();
  EXPECT_EQ(page.deviceMetrics.size(), sent) << "unchanged metrics are not sent again";

  page.emitFrame(solidFrame(800, 600, 0xFFFF0000));
  page.emitFrame(solidFrame(800, 600, 0xFF00FF00));
  t.pump();
  const auto shot = t.capture();
  EXPECT_EQ(shot.pixel(2 * 200, 2 * 150), 0xFF00FF00u) << "the newest frame is shown";
  EXPECT_NE(shot.pixel(2 * 500, 2 * 150), 0xFF00FF00u) << "the frame stays in the view's box";
}

TEST(WebView, PointerWheelKeysAndKoreanInputReachThePageInItsCoordinates) {
  WidgetTester t({800, 600});
  wv::FakeWebViewController page;
  // A framed device twice the box's size: positions scale up into the page.
  t.pumpWidget(viewIn(page, wv::WebViewDeviceMetrics{800, 600, 3.0, true, true}));
  t.pump();
  EXPECT_EQ(page.deviceMetrics.back(), (wv::WebViewDeviceMetrics{800, 600, 3.0, true, true}));

  t.tapAt({100, 50});
  t.pump();
  ASSERT_GE(page.pointerEvents.size(), 2u);
  const auto& down = page.pointerEvents[page.pointerEvents.size() - 2];
  const auto& up = page.pointerEvents.back();
  EXPECT_EQ(down.type, wv::WebViewPointerEvent::Type::pressed);
  EXPECT_EQ(down.button, wv::WebViewPointerEvent::Button::left);
  EXPECT_EQ(down.clickCount, 1);
  EXPECT_DOUBLE_EQ(down.x, 200);
  EXPECT_DOUBLE_EQ(down.y, 100);
  EXPECT_EQ(up.type, wv::WebViewPointerEvent::Type::released);
  EXPECT_TRUE(page.focused) << "a click focuses the page";

  t.tapAt({100, 50});
  EXPECT_EQ(page.pointerEvents.back().clickCount, 2) << "a second click in place is a double click";

  t.scrollAt({100, 50}, {0, 30});
  ASSERT_EQ(page.wheelEvents.size(), 1u);
  EXPECT_DOUBLE_EQ(page.wheelEvents[0].deltaY, 60);

  t.imeCompose("ㅎ");
  t.imeCompose("한");
  t.imeCommit("한");
  ASSERT_EQ(page.compositions.size(), 2u);
  EXPECT_EQ(page.compositions[1], std::make_tuple(std::string("한"), 1, 1));
  EXPECT_EQ(page.insertedTexts, std::vector<std::string>{"한"});

  t.sendKeyEvent(LogicalKeyboardKey::enter);
  t.sendKeyEvent(LogicalKeyboardKey::character(U'a'), {.control = true});
  ASSERT_EQ(page.keyEvents.size(), 4u);
  EXPECT_EQ(page.keyEvents[0].key, "Enter");
  EXPECT_EQ(page.keyEvents[0].text, "\r");
  EXPECT_EQ(page.keyEvents[1].type, wv::WebViewKeyEvent::Type::up);
  EXPECT_EQ(page.keyEvents[2].code, "KeyA");
  EXPECT_EQ(page.keyEvents[2].windowsVirtualKeyCode, 65);
  EXPECT_EQ(page.keyEvents[2].modifiers, wv::WebViewModifiers::control);

  // A composition left open when focus goes is kept by the page.
  t.imeCompose("국");
  t.binding().focusManager().primaryFocus()->unfocus();
  t.pump();
  EXPECT_EQ(page.insertedTexts.back(), "국");
  EXPECT_FALSE(page.focused);
}

TEST(WebView, InputToADisposedPageGoesNowhere) {
  WidgetTester t({800, 600});
  wv::FakeWebViewController page;
  t.pumpWidget(viewIn(page));
  t.pump();
  page.dispose();
  t.tapAt({100, 50});
  t.imeCommit("x");
  EXPECT_TRUE(page.pointerEvents.empty());
}

}  // namespace
}  // namespace tarvik::engine
