#include "app/views/tarvik_navigation_item.hpp"

#include "app/views/tarvik_account_header.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"

#include "app/design/components/components/icon/icon.hpp"

#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

namespace tarvik::views {
namespace navigation_item_test {

using engine::WidgetRef;

TEST(TarvikNavigationGlyph, PictureAssetAndPrintedForm) {
  const struct {
    TarvikNavigationGlyph glyph;
    const char* asset;
    const char* printed;
  } cases[] = {
      {TarvikNavigationGlyph::folderClosed, "assets/navigation/folder-closed.svg", "TarvikNavigationGlyph.folderClosed"},
      {TarvikNavigationGlyph::house, "assets/navigation/house.svg", "TarvikNavigationGlyph.house"},
      {TarvikNavigationGlyph::waypoints, "assets/navigation/waypoints.svg", "TarvikNavigationGlyph.waypoints"},
      {TarvikNavigationGlyph::zap, "assets/navigation/zap.svg", "TarvikNavigationGlyph.zap"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tarvikNavigationGlyphAsset(c.glyph), c.asset);
    EXPECT_EQ(platform::enumToString(c.glyph), c.printed);
  }
}

TEST(TarvikNavigationIcon, TintsOnlyWithAnAmbientColourOtherThanItsOwn) {
  const engine::Color grey(0xFF90959B), white(0xFFF4F5F6), blue(0xFF4395F5);
  const struct {
    TarvikNavigationGlyph glyph;
    std::optional<engine::Color> ambient;
    engine::Color shown;
  } cases[] = {
      {TarvikNavigationGlyph::kanban, std::nullopt, grey},
      {TarvikNavigationGlyph::kanban, grey, grey},
      {TarvikNavigationGlyph::kanban, white, white},
      {TarvikNavigationGlyph::house, std::nullopt, white},
      {TarvikNavigationGlyph::house, grey, grey},
      {TarvikNavigationGlyph::users, blue, blue},
  };
  for (const auto& c : cases) EXPECT_EQ(TarvikNavigationIcon::shownColor(c.glyph, c.ambient), c.shown);
}

WidgetRef sidebar(bool collapsed, int selected) {
  registerTarvikIcons();
  const std::tuple<const char*, TarvikNavigationGlyph, std::optional<int>> rows[] = {
      {"홈", TarvikNavigationGlyph::house, std::nullopt},
      {"작업 보드", TarvikNavigationGlyph::kanban, 12},
      {"프로젝트", TarvikNavigationGlyph::folderClosed, 3},
      {"에이전트 팀", TarvikNavigationGlyph::users, std::nullopt},
      {"아주 긴 이름을 가진 연결된 서비스 목록", TarvikNavigationGlyph::link, 1234},
  };
  engine::WidgetList children{TarvikSidebarToggle({.collapsed = collapsed, .onPressed = [] {}}),
                              TarvikNavigationSection({.title = "작업 공간", .collapsed = collapsed})};
  for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
    const auto& [label, glyph, count] = rows[i];
    if (i == 3) children.push_back(TarvikNavigationSection({.title = "조직", .collapsed = collapsed}));
    children.push_back(TarvikNavigationItem(
        {.label = label,
         .icon = TarvikNavigationIcon({.glyph = glyph}),
         .selected = i == selected,
         .collapsed = collapsed,
         .onTap = [] {},
         .count = count ? std::optional<TarvikNavigationCount>(TarvikNavigationCount({.count = *count})) : std::nullopt}));
  }
  return engine::SizedBox({.width = collapsed ? 56.0 : 220.0,
                           .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                    .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                    .spacing = 2,
                                                    .children = std::move(children)})});
}

TEST(TarvikNavigationItem, ACollapsedRowHidesItsLabelAndCountAndExpandingShowsThemAgain) {
  engine::WidgetTester t({300, 360});
  t.pumpWidget(look_test::lookPage(sidebar(true, 1), 1.0, {300, 360}));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(engine::find::text("12")));
  EXPECT_FALSE(t.exists(engine::find::text("작업 보드")));
  EXPECT_EQ(t.findAll(engine::find::byType<TarvikNavigationIcon>()).size(), 5u);

  t.pumpWidget(look_test::lookPage(sidebar(false, 1), 1.0, {300, 360}));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(engine::find::text("12")));
  EXPECT_TRUE(t.exists(engine::find::text("1234")));
  EXPECT_TRUE(t.exists(engine::find::text("작업 보드")));
}

TEST(TarvikNavigationItem, TheSelectedRowTintsItsIconAndATapSelects) {
  registerTarvikIcons();
  engine::WidgetTester t({300, 200});
  int tapped = 0;
  t.pumpWidget(look_test::lookPage(
      engine::SizedBox({.width = 220,
                        .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                 .children = {TarvikNavigationItem({.label = "설정",
                                                                                    .icon = TarvikNavigationIcon(
                                                                                        {.glyph = TarvikNavigationGlyph::settings}),
                                                                                    .selected = true,
                                                                                    .onTap = [&] { ++tapped; }}),
                                                              TarvikNavigationItem({.label = "터미널",
                                                                                    .icon = TarvikNavigationIcon(
                                                                                        {.glyph = TarvikNavigationGlyph::terminal}),
                                                                                    .onTap = [] {}})}})}),
      1.0, {300, 200}));
  t.pumpAndSettle();
  const auto icons = t.findAll(engine::find::byType<kit::Icon>());
  ASSERT_EQ(icons.size(), 2u);
  const auto colorOf = [](engine::Element* e) {
    return static_cast<const kit::Icon&>(e->widget()).props.style->color;
  };
  EXPECT_NE(colorOf(icons[0]), colorOf(icons[1]));
  EXPECT_EQ(colorOf(icons[1]), CoreColor(0xFF90959B));
  t.tap(engine::find::text("설정"));
  t.pumpAndSettle();
  EXPECT_EQ(tapped, 1);
}

TEST(TarvikNavigationLook, SidebarCollapsedAndExpanded) {
  for (const double scale : look_test::kTextScales) {
    SCOPED_TRACE(look_test::scaleSuffix(scale));
    engine::WidgetTester t({360, 400});
    t.pumpWidget(look_test::lookPage(
        engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                     .spacing = 24,
                     .children = {sidebar(true, 1), sidebar(false, 1)}}),
        scale, {360, 400}));
    t.pumpAndSettle();
    look_test::expectLookGolden(t, "navigation_sidebar", scale);
  }
}

TEST(TarvikAccountHeader, LetterAndNameOfTheTrimmedName) {
  const struct {
    const char* name;
    const char* letter;
    const char* shown;
  } cases[] = {
      {"", "T", "내 계정"},
      {"  \t ", "T", "내 계정"},
      {"  김민수 ", "김", "  김민수 "},
      {"민수", "민", "민수"},
      // A syllable written as three conjoining jamo is one character.
      {"\u1112\u1161\u11ab\u1100\u1173\u11af", "\u1112\u1161\u11ab", "\u1112\u1161\u11ab\u1100\u1173\u11af"},
      // A thumb with a skin tone, and a family joined by zero-width joiners.
      {"👍🏽 Kim", "👍🏽", "👍🏽 Kim"},
      {" 👨‍👩‍👧 가족", "👨‍👩‍👧", " 👨‍👩‍👧 가족"},
      {"e\u0301clair", "e\u0301", "e\u0301clair"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TarvikAccountHeader::avatarLetter(c.name), c.letter);
    EXPECT_EQ(TarvikAccountHeader::shownName(c.name), c.shown);
  }
}

TEST(TarvikAccountMenuItem, APressCallsItsAction) {
  engine::WidgetTester t({300, 120});
  int signedOut = 0;
  t.pumpWidget(look_test::lookPage(
      engine::SizedBox({.width = 240,
                        .child = TarvikAccountMenuItem({.label = "로그아웃", .onTap = [&] { ++signedOut; }, .destructive = true})}),
      1.0, {300, 120}));
  t.pumpAndSettle();
  t.tap(engine::find::text("로그아웃"));
  t.pumpAndSettle();
  EXPECT_EQ(signedOut, 1);
}

TEST(TarvikAccountLook, HeaderBlankAndEmojiNamesAndMenu) {
  for (const double scale : look_test::kTextScales) {
    SCOPED_TRACE(look_test::scaleSuffix(scale));
    engine::WidgetTester t({320, 300});
    t.pumpWidget(look_test::lookPage(
        engine::SizedBox(
            {.width = 260,
             .child = engine::Column(
                 {.mainAxisSize = engine::MainAxisSize::min,
                  .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                  .spacing = 8,
                  .children = {TarvikAccountHeader({.name = "   ", .detail = "owner@ostravane.example"}),
                               TarvikAccountHeader({.name = "👍🏽 김민수", .detail = "minsu.kim.with.a.long.address@ostravane.example"}),
                               TarvikAccountHeader({.name = "한", .detail = ""}),
                               TarvikAccountMenuItem({.label = "계정 설정", .onTap = [] {}}),
                               TarvikAccountMenuItem({.label = "로그아웃", .onTap = [] {}, .destructive = true})}})}),
        scale, {320, 300}));
    t.pumpAndSettle();
    look_test::expectLookGolden(t, "account_header", scale);
  }
}

}  // namespace navigation_item_test
}  // namespace tarvik::views
