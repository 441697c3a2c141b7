#include "app/views/agent_file_marks.hpp"

#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/display/empty_state.hpp"

#include "engine/semantics/semantics.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::views {
namespace agent_file_marks_test {

using engine::ValueKey;
namespace find = engine::find;

TEST(TarvikAgentFileActivity, RowTextNamesTheFileAfterItsLastSlash) {
  struct Case {
    const char* path;
    const char* want;
  };
  for (const Case c : {Case{"pubspec.yaml", "Tarvik AI 가 pubspec.yaml 를 고치는 중이에요. 이 파일은 그대로 저장돼요."},
                       Case{"lib/src/app.dart", "Tarvik AI 가 app.dart 를 고치는 중이에요. 이 파일은 그대로 저장돼요."}}) {
    EXPECT_EQ(tarvikAgentFileActivityText({.path = c.path, .provider = "Tarvik AI"}), c.want);
  }
}

// The activity banner keeps a hidden copy of its rows to size itself; the shown rows are
// those outside it.
engine::Finder shownText(const std::string& fragment) {
  const engine::Finder inner = find::textContaining(fragment);
  return {[inner](const engine::Element& e) {
            if (!inner.matches(e)) return false;
            for (const engine::Element* p = e.parent(); p != nullptr; p = p->parent()) {
              if (dynamic_cast<const engine::Opacity*>(&p->widget())) return false;
            }
            return true;
          },
          "shown " + inner.description};
}

// The program registers its line icons before the first view; so do these tests, so that
// no icon is looked up on disk.
TEST(TarvikAgentFileActivity, OneRowPerEntryInOrderAndNothingWithoutEntries) {
  registerTarvikIcons();
  engine::WidgetTester t({600, 300});
  t.pumpWidget(look_test::lookPage(TarvikAgentFileActivity({}), 1.0, {600, 300}));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("tarvik.editor.agent_file_activity"))));
  EXPECT_EQ(t.getSize(find::byType<TarvikAgentFileActivity>()), (engine::Size{0, 0}));

  t.pumpWidget(look_test::lookPage(
      TarvikAgentFileActivity({.entries = {{.path = "lib/a.dart", .provider = "Tarvik AI"},
                                           {.path = "lib/b.dart", .provider = "claude"}}}),
      1.0, {600, 300}));
  const auto first = t.getRect(shownText("a.dart"));
  const auto second = t.getRect(shownText("b.dart"));
  EXPECT_LT(first.top, second.top);
  EXPECT_TRUE(t.exists(shownText("claude 가 b.dart")));
  // Two rows take less than the banner's largest height.
  EXPECT_LT(t.getSize(find::byKey(ValueKey("tarvik.editor.agent_file_activity"))).height, 100);
}

TEST(TarvikAgentFileActivity, ManyRowsScrollInsideAtMost144) {
  registerTarvikIcons();
  std::vector<TarvikAgentFileActivityEntry> entries;
  for (int i = 0; i < 12; ++i) entries.push_back({.path = "lib/f" + std::to_string(i) + ".dart", .provider = "Tarvik AI"});
  engine::WidgetTester t({600, 400});
  t.pumpWidget(look_test::lookPage(TarvikAgentFileActivity({.entries = entries}), 1.0, {600, 400}));
  EXPECT_DOUBLE_EQ(t.getSize(find::byKey(ValueKey("tarvik.editor.agent_file_activity"))).height, 144);
  // The last row is reached by scrolling inside the banner.
  EXPECT_GT(t.getRect(shownText("f11.dart")).top, 144 + 16);
  t.scroll(find::byKey(ValueKey("tarvik.editor.agent_file_activity")), {0, 400});
  t.pump();
  EXPECT_LT(t.getRect(shownText("f11.dart")).bottom, 144 + 16);
}

TEST(TarvikTaskFileBanner, ShowTaskHandsOverItsMarkAndCloseNeedsAnAction) {
  std::vector<std::string> shown;
  engine::WidgetTester t({600, 300});
  const auto banner = [&](std::function<void()> onClose) {
    return look_test::lookPage(
        TarvikTaskFileBanner({.marks = {{.taskId = "t-17"}, {.taskId = "t-42"}},
                              .onShowTask = [&](const TarvikTaskFileMark& m) { shown.push_back(m.taskId); },
                              .onClose = std::move(onClose)}),
        1.0, {600, 300});
  };
  t.pumpWidget(banner(nullptr));
  const auto closeKey = ValueKey("tarvik.editor.task_file_banner_close_button");
  EXPECT_FALSE(t.widget<kit::Button>(find::byKey(closeKey)).enabled());
  t.tap(find::byKey(ValueKey("tarvik.editor.task_file_banner_show_task_button.t-42")));
  t.pump();
  EXPECT_EQ(shown, std::vector<std::string>{"t-42"});

  int closed = 0;
  t.pumpWidget(banner([&] { ++closed; }));
  t.tap(find::byKey(closeKey));
  t.pump();
  EXPECT_EQ(closed, 1);
}

TEST(TarvikTaskFileBadge, IsAnnouncedAsTaskTarget) {
  engine::WidgetTester t({200, 100});
  t.pumpWidget(look_test::lookPage(TarvikTaskFileBadge(), 1.0, {200, 100}));
  EXPECT_TRUE(t.exists(find::text("◐")));
  bool labelled = false;
  t.binding().semanticsOwner().tree().visit(
      [&](const engine::SemanticsNode& n) { labelled = labelled || n.properties.label == "작업 편집 대상"; });
  EXPECT_TRUE(labelled);
}

TEST(TarvikAgentFileMarksGoldens, ActivityBannerBadgeAndInspector) {
  registerTarvikIcons();
  for (const double scale : look_test::kTextScales) {
    SCOPED_TRACE(scale);
    const engine::Size size{640, scale > 1 ? 620.0 : 540.0};
    engine::WidgetTester t(size);
    t.pumpWidget(look_test::lookPage(
        engine::SizedBox(
            {.width = 600,
             .child = engine::Column(
                 {.mainAxisSize = engine::MainAxisSize::min,
                  .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                  .spacing = 16,
                  .children = {
                      TarvikAgentFileActivity({.entries = {{.path = "lib/main.dart", .provider = "Tarvik AI"},
                                                           {.path = "pubspec.yaml", .provider = "Tarvik AI"}}}),
                      TarvikTaskFileBanner({.marks = {{.taskId = "t-17"}, {.taskId = "t-42"}},
                                            .onShowTask = [](const TarvikTaskFileMark&) {},
                                            .onClose = [] {}}),
                      engine::Row({.spacing = 6,
                                   .children = {engine::Text({.text = "main.dart",
                                                              .style = {.color = engine::Color(0xFFF4F5F6)}}),
                                                TarvikTaskFileBadge()}}),
                      engine::SizedBox({.height = 200, .child = TarvikTaskInspector()}),
                  }})}),
        scale, size));
    t.pumpAndSettle();
    look_test::expectLookGolden(t, "agent_file_marks", scale);
  }
}

}  // namespace agent_file_marks_test
}  // namespace tarvik::views
