#include "app/views/tarvik_customer_editor_bar.hpp"

#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/kuvo_app.hpp"

#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tarvik::views {
namespace customer_editor_bar_test {

namespace find = engine::find;

const engine::Finder kSwitcher = find::byKey(engine::ValueKey(std::string(TarvikCustomerEditorBar::kAppSwitcherKey)));
const engine::Finder kHistory = find::byKey(engine::ValueKey(std::string(TarvikCustomerEditorBar::kHistoryKey)));

TarvikCustomerEditorBar::Props sampleBar() {
  return {.appName = "동네 빵집 주문",
          .appId = "bakery",
          .apps = {{"bakery", "동네 빵집 주문"}, {"gym", "헬스장 예약"}},
          .onSwitchApp = [](const std::string&) {},
          .mode = TarvikCustomerEditorMode::preview,
          .status = "저장됨",
          .readOnly = true,
          .codeAvailable = true,
          .historyCount = 3,
          .onModeChanged = [](TarvikCustomerEditorMode) {},
          .onViewCode = [] {},
          .onToggleHistory = [] {},
          .onPublish = [] {}};
}

TEST(TarvikCustomerEditorBar, FitsItsWidthAndTextScale) {
  struct Case {
    double width, size13;
    TarvikCustomerEditorBarFit want;
  };
  const Case cases[] = {
      {1200, 13, {.largeText = false, .compact = false, .iconOnlyTabs = false}},
      {1100, 13, {.largeText = false, .compact = false, .iconOnlyTabs = false}},
      {1099, 13, {.largeText = false, .compact = true, .iconOnlyTabs = false}},
      {1200, 17, {.largeText = true, .compact = true, .iconOnlyTabs = true}},
      {1300, 17, {.largeText = true, .compact = false, .iconOnlyTabs = true}},
      {1200, 16, {.largeText = false, .compact = false, .iconOnlyTabs = false}},
      {360, 13, {.largeText = false, .compact = true, .iconOnlyTabs = false}},
      {300, 13, {.largeText = false, .compact = true, .iconOnlyTabs = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " / " + std::to_string(c.size13));
    EXPECT_EQ(TarvikCustomerEditorBar::fitFor(c.width, c.size13), c.want);
  }
}

TEST(TarvikCustomerEditorBar, AvatarShowsTheFirstCharacterOrTheAppWord) {
  EXPECT_EQ(TarvikCustomerEditorBar::avatarText(""), "앱");
  EXPECT_EQ(TarvikCustomerEditorBar::avatarText("동네 빵집"), "동");
  EXPECT_EQ(TarvikCustomerEditorBar::avatarText("👍🏽 좋아요"), "👍🏽");
  std::ostringstream printed;
  printed << TarvikCustomerEditorMode::preview;
  EXPECT_EQ(printed.str(), "TarvikCustomerEditorMode.preview");
}

engine::Finder firstOf(const engine::WidgetTester& t, const engine::Finder& finder) {
  const engine::Element* first = t.findAll(finder).front();
  return {[first](const engine::Element& e) { return &e == first; }, "first of " + finder.description};
}

void pumpBar(engine::WidgetTester& t, TarvikCustomerEditorBar::Props p, double width, double scale = 1.0) {
  registerTarvikIcons();
  t.pumpWidget(look_test::lookRoot(
      engine::Align({.alignment = engine::Alignment::topLeft(),
                     .child = engine::SizedBox({.width = width, .child = TarvikCustomerEditorBar(std::move(p))})}),
      scale, {width, 64}));
  t.pumpAndSettle();
}

/// With the app's overlay, for tooltips and the menu.
void pumpInApp(engine::WidgetTester& t, TarvikCustomerEditorBar::Props p) {
  registerTarvikIcons();
  t.pumpWidget(kit::KuvoApp({.home = engine::Align({.alignment = engine::Alignment::topLeft(),
                                                    .child = TarvikCustomerEditorBar(std::move(p))}),
                             .theme = TarvikTheme::dark(),
                             .darkTheme = TarvikTheme::dark(),
                             .themeMode = CoreThemeMode::dark}));
  t.pumpAndSettle();
}

TEST(TarvikCustomerEditorBar, FullAndNarrowBarsShowWhatFits) {
  {
    engine::WidgetTester t({1200, 64});
    pumpBar(t, sampleBar(), 1200);
    for (const char* text : {"동네 빵집 주문", "저장됨", "읽기 전용", "대화", "코드", "미리보기", "코드 보기", "변경 기록 3",
                             "업데이트 내보내기"}) {
      EXPECT_TRUE(t.exists(find::text(text))) << text;
    }
    EXPECT_EQ(t.getSize(find::byType<TarvikCustomerEditorBar>()).height, TarvikCustomerEditorBar::kHeight);
  }
  {
    engine::WidgetTester t({300, 64});
    TarvikCustomerEditorBar::Props p = sampleBar();
    p.codeAvailable = false;
    pumpBar(t, std::move(p), 300);
    // Compact: no badges, no name, no view-code action; icon-only tabs and actions.
    for (const char* text : {"동네 빵집 주문", "저장됨", "읽기 전용", "대화", "미리보기", "코드 보기", "변경 기록 3"}) {
      EXPECT_FALSE(t.exists(find::text(text))) << text;
    }
    EXPECT_TRUE(t.exists(kHistory));
    EXPECT_EQ(t.getSize(kHistory), (engine::Size{32, 32}));
  }
}

TEST(TarvikCustomerEditorBar, ModeChoiceAndActionsReachTheirCallbacks) {
  engine::WidgetTester t({1200, 64});
  std::vector<std::string> log;
  TarvikCustomerEditorBar::Props p = sampleBar();
  p.onModeChanged = [&](TarvikCustomerEditorMode m) {
    std::ostringstream out;
    out << m;
    log.push_back(out.str());
  };
  p.onToggleHistory = [&] { log.push_back("history"); };
  p.onPublish = [&] { log.push_back("publish"); };
  p.onViewCode = {};
  pumpInApp(t, std::move(p));
  EXPECT_FALSE(t.exists(find::text("코드 보기")));
  // The segment keeps a second, bold copy of its label to hold its width.
  t.tap(firstOf(t, find::text("대화")));
  t.tap(kHistory);
  t.tap(find::text("업데이트 내보내기"));
  t.pumpAndSettle();
  EXPECT_EQ(log, (std::vector<std::string>{"TarvikCustomerEditorMode.chat", "history", "publish"}));
}

struct SwitcherCase {
  const char* name;
  bool withCallback;
  bool withApps;
};

TEST(TarvikCustomerEditorBar, TheSwitcherOpensOnlyWithACallbackAndApps) {
  for (const SwitcherCase c : {SwitcherCase{"callback and apps", true, true}, SwitcherCase{"no callback", false, true},
                               SwitcherCase{"no apps", true, false}}) {
    SCOPED_TRACE(c.name);
    engine::WidgetTester t({1200, 400});
    std::vector<std::string> switched;
    TarvikCustomerEditorBar::Props p = sampleBar();
    if (!c.withApps) p.apps.clear();
    p.onSwitchApp = c.withCallback ? std::function<void(const std::string&)>(
                                         [&](const std::string& id) { switched.push_back(id); })
                                   : std::function<void(const std::string&)>();
    pumpInApp(t, std::move(p));
    t.tap(kSwitcher);
    t.pumpAndSettle();
    const bool opens = c.withCallback && c.withApps;
    EXPECT_EQ(t.exists(find::text("선택됨")), opens);
    if (!opens) continue;
    EXPECT_TRUE(t.exists(find::text("헬스장 예약")));
    t.tap(find::text("헬스장 예약"));
    t.pumpAndSettle();
    EXPECT_EQ(switched, (std::vector<std::string>{"gym"}));
    EXPECT_FALSE(t.exists(find::text("선택됨")));
  }
}

TEST(TarvikCustomerEditorBarLook, FullCompactAndIconOnly) {
  struct Shot {
    const char* name;
    double width;
  };
  for (const double scale : look_test::kTextScales) {
    SCOPED_TRACE(look_test::scaleSuffix(scale));
    // Large text makes a bar below 1300 compact, so the full bar is drawn wider.
    for (const Shot shot : {Shot{"customer_editor_bar_full", 1320}, Shot{"customer_editor_bar_compact", 900},
                            Shot{"customer_editor_bar_icon_only", 340}}) {
      SCOPED_TRACE(shot.name);
      engine::WidgetTester t({shot.width, 64});
      TarvikCustomerEditorBar::Props p = sampleBar();
      if (shot.width < 360) p.appName = "";
      pumpBar(t, std::move(p), shot.width, scale);
      look_test::expectLookGolden(t, shot.name, scale);
    }
  }
}

}  // namespace customer_editor_bar_test
}  // namespace tarvik::views
