#include "app/customer/preview/customer_base_preview.hpp"

#include "app/customer/preview/base_preview_test_support.hpp"

#include "app/customer/preview/base_preview_assets.hpp"
#include "app/customer/preview/wide_base_preview.hpp"
#include "app/views/preview/tarvik_preview_device.hpp"
#include "app/views/preview/tarvik_preview_viewport.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/navigation/navigation_bar.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik {
namespace {

using namespace base_preview_test;

TEST_F(BasePreviewTest, BookingNeedsATimeAndLandsOnTheBookingsTab) {
  pumpMock({393, 852}, nullptr);
  tapKey("base.preview.book");
  EXPECT_TRUE(shows("프리미엄 이용 · 40,000원 · 선택됨"));
  EXPECT_FALSE(confirmEnabled());
  expectGolden("base_preview_phone_booking_no_time");
  tapKey("base.preview.confirm");  // disabled: nothing happens
  EXPECT_TRUE(shows("샘플 데이터로 예약을 체험해 보세요"));

  tapText("10:30");
  EXPECT_TRUE(shows("10:30 · 선택됨"));
  EXPECT_TRUE(confirmEnabled());
  expectGolden("base_preview_phone_booking");
  tapKey("base.preview.confirm");
  EXPECT_EQ(selectedTab(), 2);
  EXPECT_TRUE(shows("샘플 예약 완료"));
  EXPECT_TRUE(shows("프리미엄 이용 · 10:30"));
  expectGolden("base_preview_phone_booked");

  // "새 예약" reopens the booking page with the last service and time still marked.
  tapKey("base.preview.new-booking");
  EXPECT_TRUE(shows("샘플 예약"));
  EXPECT_TRUE(shows("프리미엄 이용 · 40,000원 · 선택됨"));
  EXPECT_TRUE(shows("10:30 · 선택됨"));
  EXPECT_TRUE(confirmEnabled());
}

TEST_F(BasePreviewTest, APopularRowBooksItsServiceAndTheHomeButtonKeepsIt) {
  pumpMock({393, 852}, nullptr);
  EXPECT_TRUE(t().exists(byKey("base.preview.service.1")));
  EXPECT_FALSE(t().exists(byKey("base.preview.service.2")));  // the home list shows two
  expectGolden("base_preview_phone_home");
  tapKey("base.preview.service.1");
  EXPECT_TRUE(shows("기본 이용 · 20,000원 · 선택됨"));
  EXPECT_TRUE(shows("프리미엄 이용 · 40,000원"));
  tapKey("base.preview.back");
  EXPECT_TRUE(shows("편하게 들르는 동네 가게예요"));
  tapKey("base.preview.book");
  EXPECT_TRUE(shows("기본 이용 · 20,000원 · 선택됨"));

  // "전체 보기" shows all four on the services tab.
  tapKey("base.preview.back");
  tapKey("base.preview.all-services");
  EXPECT_EQ(selectedTab(), 1);
  EXPECT_TRUE(t().exists(byKey("base.preview.service.3")));
}

TEST_F(BasePreviewTest, TheBellOpensTheNoticeFromEveryTabAndBackClosesIt) {
  pumpMock({393, 852}, nullptr);
  const std::vector<std::string> tabs{"홈", "서비스", "내 예약", "마이"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(tabs[static_cast<std::size_t>(i)]);
    tapText(tabs[static_cast<std::size_t>(i)]);
    EXPECT_EQ(selectedTab(), i);
    EXPECT_FALSE(t().exists(byKey("base.preview.back")));
    tapKey("base.preview.bell");
    EXPECT_TRUE(shows("11월 휴무 안내"));
    EXPECT_TRUE(shows("매주 일요일은 쉬어요"));
    EXPECT_EQ(selectedTab(), i);  // the open page keeps the tab marked
    tapKey("base.preview.back");
    EXPECT_FALSE(t().exists(byKey("base.preview.back")));
  }
  // From an open page too; then picking a tab closes the page.
  tapText("마이");
  tapText("가게 소개 · 영업시간");
  EXPECT_TRUE(shows("위치 · 영업시간"));
  EXPECT_TRUE(shows("일요일 · 공휴일 쉬어요"));
  tapKey("base.preview.bell");
  EXPECT_TRUE(shows("11월 휴무 안내"));
  tapText("서비스");
  EXPECT_EQ(selectedTab(), 1);
  EXPECT_FALSE(t().exists(byKey("base.preview.back")));
}

TEST_F(BasePreviewTest, EachTabAndPageStartsAtTheTop) {
  pumpMock({393, 600}, nullptr);
  const double top = t().getRect(byKey("base.preview.service.0")).top;
  t().scrollAt({196, 300}, {0, 250});
  t().pumpAndSettle();
  EXPECT_LT(t().getRect(byKey("base.preview.service.0")).top, top - 100);
  tapText("서비스");
  tapText("홈");
  EXPECT_DOUBLE_EQ(t().getRect(byKey("base.preview.service.0")).top, top);
}

TEST_F(BasePreviewTest, QuickActionsAndTheMyPageOpenTheirPages) {
  pumpMock({393, 852}, nullptr);
  struct Case {
    const char* tile;
    const char* title;
    const char* line;
  };
  const Case cases[] = {
      {"phone", "가게에 전화하기", "샘플 연락처예요. 내 가게로 바꾸면 실제 번호로 바뀌어요."},
      {"navigation", "위치 · 영업시간", "서울시 강남구 테헤란로 123, 2층 (샘플 주소)"},
      {"message-square", "가게에 문의하기", "샘플 연락처예요. 내 가게로 바꾸면 실제 번호로 바뀌어요."},
      {"megaphone", "11월 휴무 안내", "매주 일요일은 쉬어요"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tile);
    tapKey(std::string("base.preview.quick.") + c.tile);
    EXPECT_TRUE(shows(c.title));
    EXPECT_TRUE(shows(c.line));
    tapKey("base.preview.back");
  }
  tapKey("base.preview.notice");
  EXPECT_TRUE(shows("11월 휴무 안내"));
}

TEST_F(BasePreviewTest, PhonePages) {
  pumpMock({393, 852}, nullptr);
  tapText("서비스");
  expectGolden("base_preview_phone_services");
  tapText("마이");
  expectGolden("base_preview_phone_my");
  tapText("가게 소개 · 영업시간");
  expectGolden("base_preview_phone_location");
}

TEST_F(BasePreviewTest, TheViewportLaysTheMockOutAtTheDeviceWidth) {
  // Outside a stage: the phone layout at 393, scaled into a smaller box.
  pumpMock({196.5, 426}, nullptr);
  EXPECT_TRUE(t().exists(byKey("base.preview.navigation")));
  EXPECT_FALSE(t().exists(byKey("base.preview.search")));
  EXPECT_EQ(layoutWidth(), 393);

  pumpMock({417, 597}, &preset("tablet"));
  EXPECT_EQ(layoutWidth(), 834);
  EXPECT_TRUE(t().exists(byKey("base.preview.search")));
  EXPECT_TRUE(t().exists(byKey("base.preview.navigation")));  // the tablet form keeps the bar
  EXPECT_FALSE(t().exists(byKey("base.preview.login")));

  pumpMock({640, 400}, &preset("desktop"));
  EXPECT_TRUE(t().exists(byKey("base.preview.search")));
  EXPECT_FALSE(t().exists(byKey("base.preview.navigation")));
  EXPECT_TRUE(t().exists(byKey("base.preview.login")));

  // Nothing to fill: nothing shown.
  pumpMock({0, 400}, nullptr);
  EXPECT_FALSE(t().exists(find::byType<CustomerBasePreview>()));
}

TEST_F(BasePreviewTest, LooksTheSameUnderTheDarkAndTheHighContrastApplicationTheme) {
  std::vector<engine::Image> shots;
  for (const kit::ThemeData& theme :
       {views::TarvikTheme::dark(), kit::ThemeData::fromCore(CoreThemePresets::highContrastDark()),
        kit::ThemeData::fromCore(CoreThemePresets::highContrastLight())}) {
    engine::WidgetTester tester({393, 852});
    tester.pumpWidget(mockRoot({393, 852}, nullptr, theme));
    tester.pumpAndSettle();
    shots.push_back(tester.capture());
  }
  for (std::size_t i = 1; i < shots.size(); ++i) {
    ASSERT_EQ(shots[i].size(), shots[0].size());
    int differing = 0;
    for (int y = 0; y < shots[0].height(); ++y)
      for (int x = 0; x < shots[0].width(); ++x) differing += shots[i].pixel(x, y) != shots[0].pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0) << "theme " << i;
  }
}

TEST_F(BasePreviewTest, StateSurvivesAChangeFromPhoneToTablet) {
  tester_ = std::make_unique<engine::WidgetTester>(engine::Size{834, 1194});
  tester_->pumpWidget(mockRoot({834, 1194}, &preset("phone")));
  tester_->pumpAndSettle();
  tapKey("base.preview.book");
  tapText("11:00");
  tapKey("base.preview.confirm");
  EXPECT_TRUE(shows("프리미엄 이용 · 11:00"));

  tester_->pumpWidget(mockRoot({834, 1194}, &preset("tablet")));
  tester_->pumpAndSettle();
  EXPECT_TRUE(t().exists(byKey("base.preview.search")));
  EXPECT_TRUE(shows("샘플 예약 완료"));
  EXPECT_TRUE(shows("프리미엄 이용 · 11:00"));
  EXPECT_EQ(selectedTab(), 2);
}

TEST(BasePreviewAssets, EveryNamedIconAndPictureParses) {
  for (const std::string_view name : basePreviewIconNames()) {
    SCOPED_TRACE(std::string(name));
    const auto svg = basePreviewIconSvg(name);
    ASSERT_TRUE(svg.has_value());
    EXPECT_NO_THROW(engine::Svg::fromString(*svg));
    EXPECT_EQ(svg->find("currentColor"), std::string::npos);
  }
  EXPECT_FALSE(basePreviewIconSvg("no-such-icon").has_value());
  EXPECT_THROW(basePreviewIcon("no-such-icon", 24), platform::ArgumentError);
  for (const BasePreviewService& s : basePreviewServices()) {
    EXPECT_NO_THROW(basePreviewPhoto(s.photo, 40, 40, 10));
    EXPECT_NO_THROW(basePreviewPhoto(s.widePhoto, 40, 40, 10));
  }
  EXPECT_THROW(basePreviewPhoto("no-such-picture", 40, 40, 10), platform::ArgumentError);
}

}  // namespace
}  // namespace tarvik
