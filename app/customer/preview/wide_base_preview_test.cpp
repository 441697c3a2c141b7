#include "app/customer/preview/wide_base_preview.hpp"

#include "app/customer/preview/base_preview_test_support.hpp"

#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik {
namespace wide_base_preview_test {

using namespace base_preview_test;

TEST(WideBasePreview, MatchesFilterByCategoryAndTrimmedLowerCasedName) {
  struct Case {
    std::string search, category;
    int tab, columns;
    std::vector<int> want;
  };
  const Case cases[] = {
      {"", "전체", 0, 3, {0, 1, 2}},
      {"", "전체", 0, 4, {0, 1, 2, 3}},
      {"", "전체", 1, 3, {0, 1, 2, 3}},
      {"가족", "전체", 0, 3, {3}},
      {"  가족 ", "전체", 1, 4, {3}},
      {"이용", "전체", 0, 3, {0, 1, 3}},  // a query lifts the home tab's limit
      {"", "첫 방문", 0, 3, {2}},
      {"", "이용권", 1, 4, {3}},
      {"체험", "기본", 1, 4, {}},
      {"없는 서비스", "전체", 1, 4, {}},
      {"   ", "전체", 0, 3, {0, 1, 2}},  // spaces only count as no query
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.search + "' / " + c.category + " / tab " + std::to_string(c.tab));
    EXPECT_EQ(WideBasePreview::matches(basePreviewServices(), c.search, c.category, c.tab, c.columns), c.want);
  }
}

TEST_F(BasePreviewTest, TabletHomeShowsThreeCardsDesktopFourAndServicesAllFour) {
  pumpMock({834, 1194}, &preset("tablet"));
  EXPECT_EQ(cardCount(), 3);
  EXPECT_TRUE(t().exists(byKey("base.preview.chip.전체")));
  expectGolden("base_preview_tablet_home");
  tapText("서비스");
  EXPECT_EQ(cardCount(), 4);

  pumpMock({1280, 800}, &preset("desktop"));
  EXPECT_EQ(cardCount(), 4);
  EXPECT_FALSE(t().exists(byKey("base.preview.chip.전체")));  // no chips on the desktop home
  expectGolden("base_preview_desktop_home");
  tapKey("base.preview.link.서비스");
  EXPECT_EQ(cardCount(), 4);
  EXPECT_TRUE(t().exists(byKey("base.preview.chip.전체")));
}

TEST_F(BasePreviewTest, SearchSwitchesToServicesAndFilters) {
  pumpMock({834, 1194}, &preset("tablet"));
  t().enterText(byKey("base.preview.search"), "가족");
  t().pumpAndSettle();
  EXPECT_EQ(selectedTab(), 1);
  EXPECT_EQ(cardCount(), 1);
  EXPECT_TRUE(t().exists(byKey("base.preview.card.3")));
  expectGolden("base_preview_tablet_search");

  t().enterText(byKey("base.preview.search"), "없는 서비스");
  t().pumpAndSettle();
  EXPECT_TRUE(shows("일치하는 서비스가 없어요"));
  EXPECT_EQ(cardCount(), 0);

  tapKey("base.preview.chip.기본");
  tapKey("base.preview.chip.전체");
  t().enterText(byKey("base.preview.search"), "");
  t().pumpAndSettle();
  EXPECT_EQ(cardCount(), 4);
  EXPECT_FALSE(shows("일치하는 서비스가 없어요"));
}

TEST_F(BasePreviewTest, ATabletChipFiltersUnderTheHero) {
  pumpMock({834, 1194}, &preset("tablet"));
  tapKey("base.preview.chip.첫 방문");
  EXPECT_EQ(selectedTab(), 0);
  EXPECT_EQ(cardCount(), 1);
  EXPECT_TRUE(t().exists(byKey("base.preview.card.2")));
  EXPECT_TRUE(shows("편하게 들르는 동네 가게,\n원하는 시간에 바로 예약해요"));
  tapKey("base.preview.card.2");
  EXPECT_TRUE(shows("첫 방문 체험 · 10,000원 · 선택됨"));
  tapKey("base.preview.wide-back");
  EXPECT_EQ(cardCount(), 1);  // the category is kept
}

TEST_F(BasePreviewTest, AWideCategoryChangeStartsAtTheTop) {
  pumpMock({834, 600}, &preset("tablet"));
  tapText("서비스");
  const double top = t().getRect(byKey("base.preview.card.0")).top;
  t().scrollAt({417, 400}, {0, 30});  // the chips stay in sight
  t().pumpAndSettle();
  EXPECT_LT(t().getRect(byKey("base.preview.card.0")).top, top - 20);
  tapKey("base.preview.chip.프리미엄");
  EXPECT_DOUBLE_EQ(t().getRect(byKey("base.preview.card.0")).top, top);
}

TEST_F(BasePreviewTest, DesktopHeaderOpensPagesAndBackClosesThem) {
  pumpMock({1280, 800}, &preset("desktop"));
  tapKey("base.preview.login");
  EXPECT_TRUE(shows("샘플 계정으로 예약을 체험하고 있어요. 이 화면은 실제 로그인을 요청하지 않아요."));
  expectGolden("base_preview_desktop_page");
  tapKey("base.preview.wide-back");
  EXPECT_FALSE(t().exists(byKey("base.preview.wide-back")));
  tapKey("base.preview.link.오시는 길");
  EXPECT_TRUE(shows("서울시 강남구 테헤란로 123, 2층 (샘플 주소)"));
  tapKey("base.preview.wide-back");
  EXPECT_EQ(cardCount(), 4);

  // "홈" stays larger and bolder than the other links, active or not.
  for (const char* link : {"base.preview.link.홈", "base.preview.link.서비스"}) {
    tapKey(link);
    const auto& home = t().widget<engine::Text>(find::text("홈"));
    const auto& services = t().widget<engine::Text>(find::text("서비스"));
    EXPECT_EQ(home.props.style.fontSize, 16);
    EXPECT_EQ(services.props.style.fontSize, 14);
    EXPECT_EQ(home.props.style.fontWeight, engine::FontWeight::w600);
  }

  tapKey("base.preview.action.user");
  EXPECT_TRUE(shows("샘플 데이터로 채워져 있어요"));
  tapKey("base.preview.action.calendar");
  EXPECT_TRUE(shows("아직 샘플 예약이 없어요"));
}

TEST_F(BasePreviewTest, WidePages) {
  pumpMock({834, 1194}, &preset("tablet"));
  tapText("마이");
  expectGolden("base_preview_tablet_my");
  pumpMock({1280, 800}, &preset("desktop"));
  tapKey("base.preview.link.서비스");
  expectGolden("base_preview_desktop_services");
}

TEST_F(BasePreviewTest, TabletBarAndCalendarActionSelectTabs) {
  pumpMock({834, 1194}, &preset("tablet"));
  tapText("마이");
  EXPECT_EQ(selectedTab(), 3);
  EXPECT_TRUE(shows("샘플 데이터로 채워져 있어요"));
  tapKey("base.preview.action.calendar-action");
  EXPECT_EQ(selectedTab(), 2);
  EXPECT_TRUE(shows("아직 샘플 예약이 없어요"));
  tapKey("base.preview.brand");
  EXPECT_EQ(selectedTab(), 0);
  EXPECT_EQ(cardCount(), 3);
}

}  // namespace wide_base_preview_test
}  // namespace tarvik
