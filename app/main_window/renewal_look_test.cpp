#include "app/main_window/renewal_look.hpp"

#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "platform/base/errors.hpp"

#include "engine/painting/image.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace renewal_look_test {

using engine::Size;
using engine::WidgetTester;
namespace find = engine::find;

engine::Key keyOf(const char* name) { return engine::ValueKey(std::string(name)); }

const engine::Text& textWidget(WidgetTester& tester, const char* text) {
  return tester.widget<engine::Text>(find::text(text));
}

TEST(RenewalText, TracksByAHundredthOfTheSizeAndCutsOnlyWithALimit) {
  WidgetTester tester(Size{400, 200});
  tester.pumpWidget(views::look_test::lookPage(
      engine::Column({.children = {renewalText("제목", {.size = 20}),
                                   renewalText("설명", {.maxLines = std::nullopt}),
                                   renewalText("기본")}}),
      1.0, {400, 200}));
  const engine::Text& title = textWidget(tester, "제목");
  EXPECT_DOUBLE_EQ(*title.props.style.letterSpacing, -0.2);
  EXPECT_DOUBLE_EQ(*title.props.style.height, 1.4);
  EXPECT_EQ(*title.props.style.fontWeight, engine::FontWeight::w500);

  const engine::Text& unlimited = textWidget(tester, "설명");
  EXPECT_EQ(unlimited.props.maxLines, 0);
  EXPECT_EQ(unlimited.props.overflow, engine::TextOverflow::clip);

  const engine::Text& plain = textWidget(tester, "기본");
  EXPECT_EQ(plain.props.maxLines, 2);
  EXPECT_EQ(plain.props.overflow, engine::TextOverflow::ellipsis);
  EXPECT_EQ(*plain.props.style.color, RenewalTokens::primaryText);
}

TEST(RenewalButton, WithoutAnActionIsDisabled) {
  WidgetTester tester(Size{400, 120});
  int pressed = 0;
  tester.pumpWidget(views::look_test::lookPage(
      engine::Row({.children = {renewalButton("열기", nullptr, {.key = keyOf("off")}),
                                renewalButton("저장", [&] { ++pressed; }, {.key = keyOf("on"), .primary = true})}}),
      1.0, {400, 120}));
  EXPECT_FALSE(tester.widget<views::TarvikButton>(find::byKey(keyOf("off"))).props.onPressed);
  tester.tap(find::byKey(keyOf("off")));
  tester.tap(find::byKey(keyOf("on")));
  tester.pump();
  EXPECT_EQ(pressed, 1);
}

TEST(RenewalAsset, ShipsParsablePicturesAndRefusesOthers) {
  for (std::string_view name : renewalArtworkNames()) {
    SCOPED_TRACE(name);
    EXPECT_NO_THROW((void)engine::Svg::fromString(std::string(*renewalArtwork(name))));
  }
  EXPECT_THROW((void)renewalAsset("titlebar-missing"), platform::ArgumentError);
}

TEST(RenewalLook, HelpersOnTheDarkTheme) {
  constexpr Size kWindow{520, 300};
  WidgetTester tester(kWindow);
  engine::WidgetList assets;
  for (std::string_view name : renewalArtworkNames()) assets.push_back(renewalAsset(name, 24));
  tester.pumpWidget(views::look_test::lookPage(
      engine::Column(
          {.crossAxisAlignment = engine::CrossAxisAlignment::start,
           .spacing = 12,
           .children = {renewalText("작업 보드", {.size = 20, .weight = engine::FontWeight::w700}),
                        engine::Row({.spacing = 8,
                                     .children = {renewalTag("확인 대기", {.color = RenewalTokens::attentionTone}),
                                                  renewalTag("진행 중", {.color = RenewalTokens::progressTone}),
                                                  renewalTag("대기"),
                                                  renewalTag("완료", {.color = RenewalTokens::doneTone})}}),
                        renewalPanel(renewalText("패널 안의 아주 긴 설명은 두 줄을 넘으면 말줄임표로 끝나요. "
                                                 "세 번째 줄은 보이지 않아야 합니다. 여기까지 길게 씁니다.",
                                                 {.color = RenewalTokens::secondaryText}),
                                     {.padding = engine::EdgeInsets::all(16), .radius = 12}),
                        engine::Row({.spacing = 8,
                                     .children = {renewalButton("앱 열기", [] {}, {.primary = true}),
                                                  renewalButton("설정", [] {}),
                                                  renewalButton("조용히", [] {}, {.height = 32, .quiet = true}),
                                                  renewalButton("꺼짐", nullptr)}}),
                        engine::Row({.spacing = 12, .children = std::move(assets)})}}),
      1.0, kWindow));
  tester.pump();
  views::look_test::expectLookGolden(tester, "renewal_look", 1.0);
}

}  // namespace renewal_look_test
}  // namespace tarvik
