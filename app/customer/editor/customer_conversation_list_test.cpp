#include "app/customer/editor/customer_conversation_list.hpp"
#include "app/customer/editor/customer_conversation_rename_dialog.hpp"

#include "app/cloud/workspace/customer_panel.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "app/views/tarvik_theme.hpp"

#include "engine/overlays/overlay.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/async/event_loop.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace tarvik {
namespace customer_conversation_list_test {

using engine::LogicalKeyboardKey;
using engine::Size;
using engine::WidgetTester;
namespace find = engine::find;
using namespace std::chrono_literals;

engine::Key keyOf(const std::string& name) { return engine::ValueKey(name); }

/// The list's day groups are local: these tests run in Korean time.
void useKoreanTime() {
  ::setenv("TZ", "KST-9", 1);
  ::tzset();
}

Microseconds at(const char* iso) { return parseIsoDateTime(iso).instant; }

// 2026-03-10 15:00 in Korea.
const Microseconds kNow = at("2026-03-10T06:00:00Z");

std::vector<std::string> labelsOf(const std::vector<CustomerConversationGroup>& groups) {
  std::vector<std::string> out;
  for (const auto& g : groups) out.push_back(g.label);
  return out;
}

TEST(CustomerConversationList, GroupsCountLocalDaysAndPinnedComeFirst) {
  useKoreanTime();
  const struct {
    const char* updated;
    const char* label;
  } cases[] = {
      {"2026-03-10T00:30:00Z", "오늘"},        // 09:30 today
      {"2026-03-09T15:30:00Z", "오늘"},        // 00:30 today in Korea, yesterday in UTC
      {"2026-03-09T12:00:00Z", "지난 7일"},    // yesterday evening, 21:00
      {"2026-03-03T15:00:00Z", "지난 7일"},    // six days back, just after midnight
      {"2026-03-03T06:00:00Z", "3월 3일"},     // exactly seven days ago
      {"2026-03-11T01:00:00Z", "3월 11일"},    // a day after today
      {"2025-12-31T16:00:00Z", "1월 1일"},
  };
  for (const auto& c : cases) EXPECT_EQ(CustomerConversationList::dayLabel(at(c.updated), kNow), c.label) << c.updated;

  const std::vector<CustomerConversationListItem> items{
      {"old", "예전 대화", at("2026-02-01T00:00:00Z")},
      {"today", "오늘 대화", at("2026-03-10T01:00:00Z")},
      {"pinned-old", "고정한 예전 대화", at("2026-01-05T00:00:00Z")},
      {"week", "이번 주 대화", at("2026-03-08T01:00:00Z")},
      {"today2", "방금 대화", at("2026-03-10T05:00:00Z")},
  };
  const auto groups = CustomerConversationList::groups(items, {"pinned-old"}, kNow, "");
  EXPECT_EQ(labelsOf(groups), (std::vector<std::string>{"고정됨", "오늘", "지난 7일", "2월 1일"}));
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[1].items.at(0).id, "today2");
  EXPECT_EQ(groups[1].items.at(1).id, "today");
}

TEST(CustomerConversationList, QueryIgnoresLetterCaseAndABlankQueryKeepsEverything) {
  useKoreanTime();
  const std::vector<CustomerConversationListItem> items{
      {"a", "우리 cafe 메뉴판", kNow - 1h}, {"b", "Café 사진", kNow - 2h}, {"c", "예약 시간", kNow - 3h}};
  const struct {
    const char* query;
    std::vector<std::string> ids;
  } cases[] = {{"CAFE", {"a"}}, {"  ", {"a", "b", "c"}}, {" 예약 ", {"c"}}, {"CAFÉ", {"b"}}, {"없는", {}}};
  for (const auto& c : cases) {
    std::vector<std::string> ids;
    for (const auto& g : CustomerConversationList::groups(items, {}, kNow, c.query))
      for (const auto& item : g.items) ids.push_back(item.id);
    EXPECT_EQ(ids, c.ids) << c.query;
  }
}

TEST(CustomerConversationList, MenuOpensBelowTheButtonAndStaysInsideTheOverlay) {
  const Size overlay{800, 600};
  const struct {
    engine::Rect button;
    engine::Offset origin;
  } cases[] = {
      {engine::Rect::fromLTWH(200, 100, 16, 24), {44, 134}},
      {engine::Rect::fromLTWH(784, 100, 16, 24), {620, 134}},   // right edge
      {engine::Rect::fromLTWH(300, 560, 16, 24), {144, 471}},   // bottom edge
      {engine::Rect::fromLTWH(10, 10, 16, 24), {0, 44}},        // never left of the overlay
  };
  for (const auto& c : cases) EXPECT_EQ(CustomerConversationList::menuOrigin(c.button, overlay), c.origin);
  EXPECT_EQ(CustomerConversationList::menuOrigin(engine::Rect::fromLTWH(50, 50, 16, 24), {100, 100}),
            (engine::Offset{0, 0}));
}

TEST(CustomerConversationRenameDialog, AcceptsOneToHundredTwentyUnitsAfterTrimming) {
  const std::string twenty = "가나다라마바사아자차카타파하abcdef";  // 20 units
  std::string hundredTwenty;
  for (int i = 0; i < 6; ++i) hundredTwenty += twenty;
  const struct {
    std::string text;
    std::optional<std::string> title;
  } cases[] = {
      {"", std::nullopt},
      {"   \n ", std::nullopt},
      {"  메뉴 고치기  ", "메뉴 고치기"},
      {hundredTwenty, hundredTwenty},
      {"  " + hundredTwenty + "  ", hundredTwenty},
      {hundredTwenty + "a", std::nullopt},
      {std::string(119, 'a') + "😀", std::nullopt},  // the emoji takes two units
  };
  for (const auto& c : cases) EXPECT_EQ(CustomerConversationRenameDialog::accepted(c.text), c.title) << c.text;
}

/// The list in a 260-wide column of a window, under an overlay.
class ListView : public ::testing::Test {
 protected:
  void SetUp() override {
    useKoreanTime();
    views::registerTarvikIcons();
  }

  void show(CustomerConversationList::Props p, engine::Alignment where = engine::Alignment::topLeft()) {
    p.now = kNow;
    p.onNew = [this] { events.push_back("new"); };
    p.onSelect = [this](const std::string& id) { events.push_back("select " + id); };
    view = engine::Align({.alignment = where,
                          .child = engine::SizedBox({.width = 260, .height = 420, .child = CustomerConversationList(std::move(p))})});
    if (!entry) entry = std::make_shared<engine::OverlayEntry>([this](engine::BuildContext&) { return view; });
    entry->markNeedsBuild();
    tester.pumpWidget(views::look_test::lookRoot(engine::Overlay({.initialEntries = {entry}}), 1.0, kWindow));
    tester.pumpAndSettle();
  }

  CustomerConversationList::Props sample() {
    return {.items = {{"c1", "메뉴판 사진 바꾸기", kNow - 2h},
                      {"c2", "예약 버튼 키우기", kNow - 20h},
                      {"c3", "가게 소개 글", kNow - 72h},
                      {"c4", "영업 시간 고치기", kNow - 24h * 30}},
            .selectedId = "c1",
            .pinnedIds = {"c4"},
            .activeIds = {"c2"},
            .onRename = [this](const std::string& id) { events.push_back("rename " + id); },
            .onPin = [this](const std::string& id) { events.push_back("pin " + id); },
            .onDelete = [this](const std::string& id) { events.push_back("delete " + id); }};
  }

  void openMenu(const std::string& id) {
    tester.hover(tester.getCenter(find::byKey(keyOf("editor.conversation." + id))));
    tester.pumpAndSettle();
    tester.tap(find::byKey(keyOf("editor.conversation.menu." + id)));
    tester.pumpAndSettle();
  }

  bool entryEnabled(const std::string& icon) {
    return static_cast<bool>(
        tester.widget<CustomerButton>(find::byKey(keyOf("editor.conversation.menu-item." + icon))).props.onPressed);
  }

  static constexpr Size kWindow{560, 460};
  WidgetTester tester{kWindow};
  engine::WidgetRef view;
  engine::OverlayEntryRef entry;
  std::vector<std::string> events;
};

TEST_F(ListView, SearchFiltersTitlesAndStartsEmptyWhenOpenedAgain) {
  show(sample());
  EXPECT_TRUE(tester.exists(find::text("고정됨")));
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("editor.conversation-search"))));
  views::look_test::expectLookGolden(tester, "customer_conversation_list", 1.0);

  tester.tap(find::text("대화 검색"));
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.exists(find::byKey(keyOf("editor.conversation-search"))));
  tester.typeText("예약");
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::byKey(keyOf("editor.conversation.c2"))));
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("editor.conversation.c1"))));
  tester.typeText("없음");
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("일치하는 대화가 없어요")));

  tester.tap(find::text("대화 검색"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::byKey(keyOf("editor.conversation.c1"))));
  tester.tap(find::text("대화 검색"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::byKey(keyOf("editor.conversation.c1"))));
  EXPECT_FALSE(tester.exists(find::text("일치하는 대화가 없어요")));

  tester.tap(find::text("가게 소개 글"));
  tester.tap(find::text("새 대화"));
  EXPECT_EQ(events, (std::vector<std::string>{"select c3", "new"}));

  // Without conversations and with the search closed, only the header is left.
  tester.tap(find::text("대화 검색"));
  tester.pumpAndSettle();
  show({});
  EXPECT_FALSE(tester.exists(find::text("일치하는 대화가 없어요")));
  EXPECT_FALSE(tester.exists(find::text("오늘")));
  EXPECT_TRUE(tester.exists(find::text("새 대화")));
}

TEST_F(ListView, ActiveConversationCannotBeDeletedAndEntriesCloseTheMenuBeforeRunning) {
  show(sample());
  openMenu("c2");
  ASSERT_TRUE(tester.exists(find::byKey(keyOf("editor.conversation.menu-panel.c2"))));
  EXPECT_TRUE(entryEnabled("pencil"));
  EXPECT_TRUE(entryEnabled("pin"));
  EXPECT_FALSE(entryEnabled("trash-2"));
  EXPECT_TRUE(tester.exists(find::text("고정")));
  views::look_test::expectLookGolden(tester, "customer_conversation_menu", 1.0);

  // The menu has the focus: arrows move through the enabled entries, Enter runs one.
  tester.sendKeyEvent(LogicalKeyboardKey::arrowDown);
  tester.sendKeyEvent(LogicalKeyboardKey::enter);
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("editor.conversation.menu-panel.c2"))));
  EXPECT_EQ(events, (std::vector<std::string>{"pin c2"}));

  openMenu("c4");
  EXPECT_TRUE(tester.exists(find::text("고정 해제")));
  EXPECT_TRUE(entryEnabled("trash-2"));
  tester.sendKeyEvent(LogicalKeyboardKey::escape);
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("editor.conversation.menu-panel.c4"))));

  openMenu("c4");
  tester.tap(find::text("삭제"));
  tester.pumpAndSettle();
  openMenu("c1");
  tester.tapAt({540, 440});  // outside
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("editor.conversation.menu-panel.c1"))));
  EXPECT_EQ(events, (std::vector<std::string>{"pin c2", "delete c4"}));
}

TEST_F(ListView, MenuNearTheWindowsRightAndBottomEdgesOpensInside) {
  CustomerConversationList::Props p{.onRename = [](const std::string&) {}};
  for (int i = 0; i < 6; ++i) p.items.push_back({"x" + std::to_string(i), "오래된 대화 " + std::to_string(i), kNow - 24h * 40 - std::chrono::minutes(i)});
  show(std::move(p), engine::Alignment::bottomRight());
  openMenu("x5");
  const auto panel = tester.getRect(find::byKey(keyOf("editor.conversation.menu-panel.x5")));
  EXPECT_LE(panel.right, kWindow.width);
  EXPECT_LE(panel.bottom, kWindow.height);
  EXPECT_GE(panel.left, 0);
  EXPECT_EQ(panel.width(), CustomerConversationList::kMenuWidth);
  EXPECT_EQ(panel.height(), CustomerConversationList::kMenuHeight);
}

TEST_F(ListView, ARowThatGoesWhileItsMenuIsOpenTakesTheMenuWithIt) {
  show(sample());
  openMenu("c3");
  ASSERT_TRUE(tester.exists(find::byKey(keyOf("editor.conversation.menu-panel.c3"))));
  auto p = sample();
  p.items.erase(p.items.begin() + 2);
  show(std::move(p));
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("editor.conversation.menu-panel.c3"))));
  EXPECT_FALSE(tester.exists(find::text("이름 바꾸기")));
  tester.tap(find::text("메뉴판 사진 바꾸기"));
  EXPECT_EQ(events, std::vector<std::string>{"select c1"});
}

TEST_F(ListView, BuildsOnlyTheRowsInViewAndARowKeepsItsMenuWhenItMoves) {
  CustomerConversationList::Props p = sample();
  p.items.clear();
  for (int i = 0; i < 600; ++i)
    p.items.push_back({"n" + std::to_string(i), "대화 " + std::to_string(i), kNow - std::chrono::minutes(10 * i + 1)});
  show(p);
  const auto row = [](int i) { return find::byKey(keyOf("editor.conversation.n" + std::to_string(i))); };
  EXPECT_TRUE(tester.exists(row(0)));
  EXPECT_FALSE(tester.exists(row(200)));

  // A newer conversation above it moves the row down by one place; its open menu stays.
  openMenu("n3");
  p.items.push_back({"fresh", "새로 온 대화", kNow - std::chrono::seconds(1)});
  show(p);
  EXPECT_TRUE(tester.exists(find::byKey(keyOf("editor.conversation.menu-panel.n3"))));
  tester.sendKeyEvent(LogicalKeyboardKey::escape);
  tester.pumpAndSettle();

  // The wheel reaches the oldest conversation, which is built and answers a tap.
  const auto shown = [&](int i) { return tester.exists(row(i)) && tester.getRect(row(i)).bottom <= 420; };
  for (int step = 0; step < 400 && !shown(599); ++step) {
    tester.scrollAt({130, 200}, {0, 400});
    tester.pump();
  }
  tester.pumpAndSettle();
  ASSERT_TRUE(shown(599));
  EXPECT_FALSE(tester.exists(row(0)));
  tester.tap(row(599));
  EXPECT_EQ(events, std::vector<std::string>{"select n599"});
}

TEST(CustomerConversationRenameDialogView, SaveIgnoresTooLongTitlesAndReturnsTheTrimmedOne) {
  views::registerTarvikIcons();
  WidgetTester tester{Size{720, 480}};
  const engine::Key anchor = keyOf("page");
  tester.pumpWidget(kit::KuvoApp({.home = engine::SizedBox::expand(engine::SizedBox({.key = anchor})),
                                  .theme = views::TarvikTheme::dark(),
                                  .darkTheme = views::TarvikTheme::dark(),
                                  .themeMode = CoreThemeMode::dark}));
  tester.pumpAndSettle();
  std::vector<std::optional<std::string>> results;
  auto ask = [&](std::string title) -> awaitable<void> {
    results.push_back(co_await showCustomerConversationRenameDialog(tester.element(find::byKey(anchor)), std::move(title)));
  };
  platform::spawn(tester.loop().executor(), ask("메뉴판 사진"), "tarvik.test.rename");
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.exists(find::text("대화 이름 바꾸기")));
  const auto result = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/customer_conversation_rename_dark.png");
  EXPECT_TRUE(result.matches) << result.message;

  const engine::Finder field = find::byKey(keyOf("editor.conversation.rename-field"));
  tester.enterText(field, std::string(121, 'a'));
  tester.tap(find::text("저장"));
  tester.pumpAndSettle();
  EXPECT_TRUE(results.empty());
  tester.enterText(field, "   ");
  tester.sendKeyEvent(LogicalKeyboardKey::enter);
  tester.pumpAndSettle();
  EXPECT_TRUE(results.empty());

  // Enter while a composition is open does not submit it.
  tester.enterText(field, "  새 메뉴");
  tester.imeCompose("판");
  tester.sendKeyEvent(LogicalKeyboardKey::enter);
  tester.pumpAndSettle();
  EXPECT_TRUE(results.empty());
  tester.imeCommit("판");
  tester.pumpAndSettle();
  tester.sendKeyEvent(LogicalKeyboardKey::enter);
  tester.pumpAndSettle();
  EXPECT_EQ(results, (std::vector<std::optional<std::string>>{"새 메뉴판"}));

  platform::spawn(tester.loop().executor(), ask("영업 시간"), "tarvik.test.rename");
  tester.pumpAndSettle();
  tester.enterText(field, std::string(120, 'b'));
  tester.tap(find::text("저장"));
  tester.pumpAndSettle();
  platform::spawn(tester.loop().executor(), ask("영업 시간"), "tarvik.test.rename");
  tester.pumpAndSettle();
  tester.tap(find::text("취소"));
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(find::text("대화 이름 바꾸기")));
  EXPECT_EQ(results, (std::vector<std::optional<std::string>>{"새 메뉴판", std::string(120, 'b'), std::nullopt}));
}

}  // namespace customer_conversation_list_test
}  // namespace tarvik
