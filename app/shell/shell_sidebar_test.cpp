#include "app/shell/shell_sidebar.hpp"

#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace tarvik::shell_sidebar_test {

using engine::find::byKey;
using engine::find::text;
using Clock = std::chrono::system_clock;

engine::Key key(const std::string& value) { return engine::ValueKey(value); }

/// 2026-03-10 at `hour`:`minute` local time, `dayOffset` days later.
Clock::time_point localTime(int dayOffset, int hour, int minute) {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 10 + dayOffset;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_isdst = -1;
  return Clock::from_time_t(std::mktime(&local));
}

const Clock::time_point kNow = localTime(0, 15, 0);

std::vector<std::string> keysOf(const TarvikConversationGroup& group) {
  std::vector<std::string> keys;
  for (const auto& c : group.conversations) keys.push_back(c.key);
  return keys;
}

TEST(TarvikSidebarGroups, DaysAreCountedFromLocalMidnight) {
  const std::vector<TarvikSidebarConversation> conversations{
      {"undated", std::nullopt, "날짜 없음"}, {"yesterday", std::nullopt, "어제 밤"},
      {"midnight", std::nullopt, "자정"},    {"old", std::nullopt, "여드레 전"},
      {"week", std::nullopt, "이레 전 자정"}, {"future", std::nullopt, "내일"}};
  const std::map<std::string, Clock::time_point> dates{{"yesterday", localTime(-1, 23, 59)},
                                                       {"midnight", localTime(0, 0, 0)},
                                                       {"old", localTime(-8, 12, 0)},
                                                       {"week", localTime(-7, 0, 0)},
                                                       {"future", localTime(1, 9, 0)}};
  const auto groups = groupConversations(conversations, dates, "", kNow);
  ASSERT_EQ(groups.size(), 4u);
  const std::vector<std::pair<std::string, std::vector<std::string>>> want{{"오늘", {"midnight", "future"}},
                                                                           {"지난 7일", {"yesterday", "week"}},
                                                                           {"이전 대화", {"old"}},
                                                                           {"대화", {"undated"}}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(groups[i].name, want[i].first);
    EXPECT_EQ(keysOf(groups[i]), want[i].second) << want[i].first;
  }
}

TEST(TarvikSidebarGroups, TheQueryMatchesInsideTitlesWhateverTheCase) {
  const std::vector<TarvikSidebarConversation> conversations{{"a", std::nullopt, "Login page fix"},
                                                             {"b", std::nullopt, "예약 화면"}};
  for (const auto& [query, want] : {std::pair<std::string, std::vector<std::string>>{" LOGIN ", {"a"}},
                                    {"page F", {"a"}},
                                    {"예약", {"b"}},
                                    {"", {"a", "b"}},
                                    {"결제", {}}}) {
    const auto groups = groupConversations(conversations, {}, query, kNow);
    std::vector<std::string> keys;
    for (const auto& g : groups) {
      for (const auto& k : keysOf(g)) keys.push_back(k);
    }
    EXPECT_EQ(keys, want) << query;
  }
}

struct SidebarTheme {
  std::string name;
  kit::ThemeData theme;
  bool dark;
};

engine::WidgetRef sidebarApp(const SidebarTheme& theme, engine::WidgetRef child) {
  views::registerTarvikIcons();
  views::ensureTarvikFontsRegistered();
  return kit::KuvoApp({.home = engine::Align({.alignment = engine::Alignment::topLeft(), .child = std::move(child)}),
                       .theme = theme.theme,
                       .darkTheme = theme.theme,
                       .themeMode = theme.dark ? CoreThemeMode::dark : CoreThemeMode::light});
}

struct SampleSidebar {
  std::vector<TarvikSidebarConversation> conversations{{"s1", std::string("진행 중"), "예약 달력 만들기"},
                                                       {"s2", std::string("완료"), "Login page fix"},
                                                       {"s3", std::nullopt, "메뉴판 사진 정리"},
                                                       {"s4", std::nullopt, "첫 화면 문구 다듬기"}};
  std::vector<std::string> opened;

  engine::WidgetRef widget() {
    return TarvikSidebar({.title = "동네 빵집 예약",
                          .onNewConversation = [] {},
                          .onBack = [] {},
                          .conversations = conversations,
                          .selectedKey = std::string("s2"),
                          .dates = {{"s1", localTime(0, 10, 0)}, {"s2", localTime(-2, 9, 0)}, {"s3", localTime(-30, 9, 0)}},
                          .onOpen = [this](std::string key) { opened.push_back(key); },
                          .now = [] { return kNow; }});
  }
};

TEST(TarvikSidebar, SearchFiltersAndHidingTheFieldBringsEverythingBack) {
  engine::ReducedMotion::Scope motion(true);
  const SidebarTheme theme{"light", kit::ThemeData::fromCore(CoreThemePresets::light()), false};
  engine::WidgetTester t({260, 640});
  SampleSidebar sample;
  t.pumpWidget(sidebarApp(theme, sample.widget()));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byKey(key("tarvik.sidebar.conversation_search"))));
  t.tap(byKey(key("tarvik.sidebar.session.s3")));
  EXPECT_EQ(sample.opened, std::vector<std::string>{"s3"});

  t.tap(byKey(key("tarvik.sidebar.search")));
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(byKey(key("tarvik.sidebar.conversation_search"))));
  t.enterText(byKey(key("tarvik.sidebar.conversation_search")), "LOGIN");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byKey(key("tarvik.sidebar.session.s2"))));
  EXPECT_FALSE(t.exists(byKey(key("tarvik.sidebar.session.s1"))));
  t.enterText(byKey(key("tarvik.sidebar.conversation_search")), "결제");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(text("검색 결과가 없습니다")));

  t.tap(byKey(key("tarvik.sidebar.search")));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byKey(key("tarvik.sidebar.conversation_search"))));
  for (const char* k : {"s1", "s2", "s3", "s4"}) {
    EXPECT_TRUE(t.exists(byKey(key(std::string("tarvik.sidebar.session.") + k)))) << k;
  }

}

TEST(TarvikSidebar, WithoutConversationsTheEmptyLineShowsWhateverTheQuery) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({260, 640});
  SampleSidebar sample;
  sample.conversations.clear();
  t.pumpWidget(sidebarApp({"light", kit::ThemeData::fromCore(CoreThemePresets::light()), false}, sample.widget()));
  t.pumpAndSettle();
  t.tap(byKey(key("tarvik.sidebar.search")));
  t.pumpAndSettle();
  t.enterText(byKey(key("tarvik.sidebar.conversation_search")), "결제");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(text("아직 대화가 없습니다")));
  EXPECT_FALSE(t.exists(text("검색 결과가 없습니다")));
}

TEST(TarvikSidebarGolden, ConversationGroups) {
  engine::ReducedMotion::Scope motion(true);
  for (const auto& theme : {SidebarTheme{"light", kit::ThemeData::fromCore(CoreThemePresets::light()), false},
                            SidebarTheme{"dark", views::TarvikTheme::dark(), true}}) {
    SCOPED_TRACE(theme.name);
    engine::WidgetTester t({260, 520});
    SampleSidebar sample;
    t.pumpWidget(sidebarApp(theme, sample.widget()));
    t.pumpAndSettle();
    const auto result =
        t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/shell_sidebar_groups_" + theme.name + ".png");
    EXPECT_TRUE(result.matches) << result.message;
  }
}

}  // namespace tarvik::shell_sidebar_test
