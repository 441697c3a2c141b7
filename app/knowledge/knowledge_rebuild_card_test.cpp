#include "app/knowledge/knowledge_rebuild_card.hpp"

#include "app/design/components/display/loading.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace knowledge_rebuild_card_test {

using Strings = std::vector<std::string>;

engine::Finder byKey(const std::string& key) { return engine::find::byKey(engine::ValueKey(key)); }

kit::ThemeData themeFor(bool dark) {
  return kit::ThemeData::fromCore(dark ? CoreThemePresets::dark() : CoreThemePresets::light());
}

engine::WidgetRef app(engine::WidgetRef card, bool dark, double textScale = 1.0) {
  const kit::ThemeData theme = themeFor(dark);
  return kit::KuvoApp(
      {.home = engine::ColoredBox(
           {.color = kit::CoreColorToToolkit::toValue(theme.colorScheme().surface()),
            .child = engine::Builder({.builder = [card, textScale](engine::BuildContext& context) -> engine::WidgetRef {
              auto media = engine::MediaQuery::of(context);
              media.textScaleFactor = textScale;
              return engine::MediaQuery({.data = media, .child = card});
            }})}),
       .theme = theme,
       .darkTheme = theme,
       .themeMode = dark ? CoreThemeMode::dark : CoreThemeMode::light});
}

KnowledgeReadProgress progressOf(Strings paths, int done, bool complete = false) {
  KnowledgeReadProgress progress;
  progress.paths = std::make_shared<const Strings>(std::move(paths));
  progress.done = done;
  progress.readComplete = complete;
  return progress;
}

void addSource(KnowledgeReadProgress& progress, std::string path, std::string text) {
  progress.sources.push_back(std::make_shared<const KnowledgeSource>(KnowledgeSource{.path = std::move(path), .text = std::move(text)}));
}

KnowledgeReadProgress midRead() {
  auto progress = progressOf({"README.md", "docs/설치.md", "docs/guide.md", "docs/04-b.md", "docs/05-c.md"}, 2);
  addSource(progress, "README.md", "# 제품 개요\n본문");
  progress.skipped = {"docs/설치.md"};
  return progress;
}

TEST(KnowledgeRebuildCard, TitlesOfDocumentsAndOfTheWaitingRun) {
  auto progress = progressOf({"docs/setup.md", "docs/Intro.MD", "docs/none.md"}, 2);
  addSource(progress, "docs/setup.md", "intro\n# 설치 가이드\n# 둘째");
  addSource(progress, "docs/Intro.MD", "#notitle\n## second");
  EXPECT_EQ(KnowledgeRebuildCard::titleOf(progress, "docs/setup.md"), "설치 가이드");
  EXPECT_EQ(KnowledgeRebuildCard::titleOf(progress, "docs/Intro.MD"), "Intro");
  EXPECT_EQ(KnowledgeRebuildCard::titleOf(std::nullopt, "a/b/notes.txt"), "notes.txt");
  for (const auto& [waiting, title] : std::vector<std::pair<Strings, std::string>>{
           {{"k/03-a.md", "k/04-b.md", "k/05-c.md"}, "03~05"},
           {{"k/03-a.md", "k/05-c.md"}, "남은 문서 2개"},
           {{"k/03-a.md", "k/b.md"}, "남은 문서 2개"},
           {{"k/09-a.md"}, "09~09"},
       }) {
    EXPECT_EQ(KnowledgeRebuildCard::waitingTitle(waiting), title);
  }
}

TEST(KnowledgeRebuildCard, StepsFollowTheProgress) {
  engine::ReducedMotion::Scope motion(true);
  {
    engine::WidgetTester t({640, 360});
    t.pumpWidget(app(KnowledgeRebuildCard({}), true));
    t.pump();
    EXPECT_TRUE(t.exists(engine::find::text("문서를 찾는 중…")));
    EXPECT_FALSE(t.widget<kit::Progress>(byKey("knowledge.organizing.progress")).props.value);
    EXPECT_FALSE(t.exists(engine::find::text("문서 사이의 연결을 정리하고 있어요.")));
    EXPECT_TRUE(t.exists(engine::find::text("다른 화면으로 가도 계속 정리하고, 다 되면 지식 지도로 바뀌어요")));
  }
  {
    engine::WidgetTester t({640, 360});
    t.pumpWidget(app(KnowledgeRebuildCard({.progress = midRead()}), true));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(engine::find::text("정리 중 · 2 / 5")));
    EXPECT_DOUBLE_EQ(*t.widget<kit::Progress>(byKey("knowledge.organizing.progress")).props.value, 0.4);
    EXPECT_TRUE(t.exists(engine::find::text("제품 개요")));
    EXPECT_TRUE(t.exists(engine::find::text("읽지 못함")));
    EXPECT_TRUE(t.exists(engine::find::text("guide")));
    EXPECT_TRUE(t.exists(engine::find::text("04~05")));
    EXPECT_TRUE(t.exists(byKey("knowledge.organizing.icon.reading")));
    EXPECT_TRUE(t.exists(byKey("knowledge.organizing.icon.pending")));
    EXPECT_FALSE(t.exists(engine::find::text("문서 사이의 연결을 정리하고 있어요.")));
  }
  {
    auto finished = progressOf({"a.md", "b.md"}, 2, true);
    finished.truncated = true;
    engine::WidgetTester t({640, 360});
    t.pumpWidget(app(KnowledgeRebuildCard({.progress = finished}), true));
    t.pumpAndSettle();
    EXPECT_FALSE(t.exists(byKey("knowledge.organizing.icon.reading")));
    EXPECT_FALSE(t.exists(byKey("knowledge.organizing.icon.pending")));
    EXPECT_TRUE(t.exists(engine::find::text("문서 사이의 연결을 정리하고 있어요.")));
    EXPECT_TRUE(t.exists(engine::find::text("문서 300개까지만 반영해요.")));
  }
}

TEST(KnowledgeRebuildCardGolden, MidRead) {
  engine::ReducedMotion::Scope motion(true);
  for (const bool dark : {false, true}) {
    for (const double scale : {1.0, 1.25}) {
      engine::WidgetTester t({640, 400});
      t.pumpWidget(app(KnowledgeRebuildCard({.key = engine::ValueKey(std::string("card")), .progress = midRead()}), dark,
                       scale));
      t.pumpAndSettle();
      const std::string name = std::string("rebuild_card_mid_read") + (scale > 1 ? "_125" : "") +
                               (dark ? "_dark" : "_light") + ".png";
      const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name);
      EXPECT_TRUE(result.matches) << result.message;
    }
  }
}

}  // namespace knowledge_rebuild_card_test
}  // namespace tarvik
