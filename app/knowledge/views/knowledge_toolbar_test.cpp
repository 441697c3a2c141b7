#include "app/knowledge/views/knowledge_toolbar.hpp"

#include "app/knowledge/views/knowledge_views_test_support.hpp"
#include "app/main_window/renewal_look.hpp"

#include <gtest/gtest.h>

namespace tarvik::knowledge_views_test {
namespace {

using engine::Size;

const std::vector<KnowledgeDocument> kDocuments{{.path = "README.md", .title = "가계부 소개"},
                                                {.path = "docs/rules.md", .title = "지출 규칙"}};

struct Toolbar {
  std::string title = "가계부";
  std::vector<KnowledgeDocument> documents = kDocuments;
  std::vector<std::string> tabs{"지도", "문서", "열린 질문", "검색 경로"};
  int selectedTab = 0;
  bool organizing = false;
  std::vector<int> chosenTabs{};
  std::vector<std::string> chosenDocuments{};
  int reorganized = 0;

  engine::WidgetRef view(double width) {
    return engine::Align(
        {.alignment = engine::Alignment::topLeft(),
         .child = engine::SizedBox(
             {.width = width,
              .child = KnowledgeToolbar({.title = title,
                                         .documents = documents,
                                         .tabs = tabs,
                                         .selectedTab = selectedTab,
                                         .onTab = [this](int tab) { chosenTabs.push_back(tab); },
                                         .onDocument = [this](const KnowledgeDocument& d) { chosenDocuments.push_back(d.path); },
                                         .organizing = organizing,
                                         .onReorganize = [this] { ++reorganized; },
                                         .trailing = renewalButton("게시", [] {}, {.primary = true})})})});
  }
};

TEST(KnowledgeToolbar, AvatarShowsTheFirstCharacter) {
  for (auto [title, want] : {std::pair{"", "?"}, {"가계부", "가"}, {"👍🏽 앱", "👍🏽"}, {"e\u0301clair", "e\u0301"}}) {
    EXPECT_EQ(KnowledgeToolbar::avatarText(title), want) << title;
  }
  Toolbar toolbar{.title = ""};
  engine::WidgetTester t({1280, 200});
  t.pumpWidget(app(toolbar.view(1280)));
  EXPECT_TRUE(t.exists(engine::find::text(" · 지식")));
}

TEST(KnowledgeToolbar, MaterialsOpenOnlyWithDocumentsWhileIdle) {
  struct Case {
    std::vector<KnowledgeDocument> documents;
    bool organizing;
    std::string label;
  };
  for (const Case& c : {Case{{}, false, "문서 0편"}, Case{kDocuments, true, "문서 2편"}}) {
    Toolbar toolbar{.documents = c.documents, .organizing = c.organizing};
    engine::WidgetTester t({1280, 400});
    t.pumpWidget(app(toolbar.view(1280)));
    EXPECT_TRUE(t.exists(engine::find::text(c.label)));
    t.tap(byKey("knowledge.materials"));
    t.pumpAndSettle();
    EXPECT_FALSE(t.exists(engine::find::text("지출 규칙"))) << c.label;
  }

  Toolbar toolbar;
  engine::WidgetTester t({1280, 400});
  t.pumpWidget(app(toolbar.view(1280)));
  t.tap(byKey("knowledge.materials"));
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(engine::find::text("가계부 소개")));
  t.tap(engine::find::text("지출 규칙"));
  t.pumpAndSettle();
  EXPECT_EQ(toolbar.chosenDocuments, (std::vector<std::string>{"docs/rules.md"}));
}

TEST(KnowledgeToolbar, TabsAndTheReorganiseButton) {
  for (const bool organizing : {false, true}) {
    Toolbar toolbar{.organizing = organizing};
    engine::WidgetTester t({1280, 200});
    t.pumpWidget(app(toolbar.view(1280)));
    // The fourth segment, at the tabs' right end.
    const engine::Rect tabs = t.getRect(byKey("knowledge.tabs"));
    EXPECT_FALSE(t.findAll(engine::find::text("검색 경로")).empty());
    t.tapAt({tabs.right - 20, tabs.center().dy});
    EXPECT_EQ(toolbar.chosenTabs, (std::vector<int>{3}));
    EXPECT_TRUE(t.exists(engine::find::text(organizing ? "정리 멈추기" : "다시 정리")));
    t.tap(byKey("knowledge.reorganize"));
    EXPECT_EQ(toolbar.reorganized, 1);
  }
}

TEST(KnowledgeToolbar, SwitchesToTwoLinesBelowTheScaledThreshold) {
  for (auto [scale, width, wide] : {std::tuple{1.0, 960.0, true}, {1.0, 959.0, false}, {1.25, 1200.0, true},
                                    {1.25, 1199.0, false}}) {
    Toolbar toolbar;
    engine::WidgetTester t({1400, 300});
    t.pumpWidget(app(toolbar.view(width), scale));
    const double tabsMiddle = t.getCenter(byKey("knowledge.tabs")).dy;
    const double chipMiddle = t.getCenter(byKey("knowledge.materials")).dy;
    EXPECT_EQ(std::abs(tabsMiddle - chipMiddle) < 1, wide) << scale << " " << width;
    if (!wide) {
      // The second line is aligned to the end.
      EXPECT_NEAR(t.getRect(engine::find::text("게시")).right, width - 16, 16) << scale;
    }
  }
}

TEST(KnowledgeToolbarGolden, WideAndNarrow) {
  for (const double scale : {1.0, 1.25}) {
    Toolbar wide;
    Toolbar narrow{.tabs = {"지도", "문서", "열린 질문"}, .organizing = true};
    engine::WidgetTester t({1280, 220});
    t.pumpWidget(app(engine::Padding({.padding = engine::EdgeInsets::all(12),
                                      .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                               .spacing = 24,
                                                               .children = {wide.view(1256), narrow.view(720)}})}),
                     scale));
    t.pumpAndSettle();
    const auto result = t.matchesGolden(goldenPath("toolbar", scale));
    EXPECT_TRUE(result.matches) << result.message;
  }
}

}  // namespace
}  // namespace tarvik::knowledge_views_test
