#include "app/knowledge/documents/knowledge_document_view.hpp"

#include "app/design/components/form/select.hpp"
#include "app/design/components/theme/selectable_text.hpp"
#include "app/knowledge/documents/knowledge_documents_pane.hpp"
#include "app/knowledge/documents/knowledge_documents_test_support.hpp"
#include "app/knowledge/documents/knowledge_markdown_view.hpp"
#include "app/knowledge/knowledge_document_changes.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/workspace/directory_watcher.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/awaitable.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tarvik {
namespace knowledge_document_view_test {

using namespace knowledge_documents_test;
using namespace std::chrono_literals;
using Split = KnowledgeDocumentView::Split;

const std::string kRules =
    "# 결제 규칙\n\n"
    "| 규칙 | 강제 | 확신도 |\n|---|---|---|\n"
    "| 결제는 서버에서 검증한다 | 서버 검증 | 높음 |\n"
    "| 환불은 7일 안에 | 코드 | 확인 필요 |\n"
    "| 포인트는 음수가 아니다 | DB 제약 | 확인필요 |\n"
    "| 쿠폰은 한 번만 | 문서 | 중간 |\n";

KnowledgeDocument document(std::string path, std::string title, std::string content) {
  return {.path = std::move(path), .title = std::move(title), .content = std::move(content)};
}

std::string metaOf(engine::WidgetTester& t) {
  return t.widget<engine::Text>(byKey("knowledge.document.meta")).props.text;
}

TEST(KnowledgeDocumentView, SplitsAroundTheCitedLines) {
  const std::string content = "one\ntwo\nthree\nfour";
  using Range = std::optional<KnowledgeLineRange>;
  const std::vector<std::pair<Range, std::optional<Split>>> cases{
      {std::nullopt, std::nullopt},
      {KnowledgeLineRange{3, 3}, Split{"one\ntwo", "three", "four"}},
      {KnowledgeLineRange{3, 1}, Split{"one\ntwo", "three", "four"}},
      {KnowledgeLineRange{2, 9}, Split{"one", "two\nthree\nfour", ""}},
      {KnowledgeLineRange{1, 1}, Split{"", "one", "two\nthree\nfour"}},
      {KnowledgeLineRange{0, 2}, std::nullopt},
      {KnowledgeLineRange{5, 5}, std::nullopt},
  };
  for (const auto& [range, want] : cases) {
    EXPECT_EQ(KnowledgeDocumentView::split(content, range), want) << (range ? range->start : -1);
  }
  // Only a title heading at the very start is taken off the body.
  EXPECT_EQ(KnowledgeDocumentView::bodyOf("# 제목\n본문"), "본문");
  EXPECT_EQ(KnowledgeDocumentView::bodyOf("# 제목"), "");
  EXPECT_EQ(KnowledgeDocumentView::bodyOf("\n# 제목\n본문"), "\n# 제목\n본문");
  EXPECT_EQ(KnowledgeDocumentView::bodyOf("## 둘째\n본문"), "## 둘째\n본문");
}

TEST(KnowledgeDocumentView, TheReadingLayoutWarnsOfChangedCode) {
  const auto message = [](std::vector<std::string> sources, bool reading) -> std::optional<std::string> {
    engine::WidgetTester t({900, 700});
    t.pumpWidget(app(KnowledgeDocumentView(
        {.document = document("docs/a.md", "A", "# A\n본문"), .reading = reading, .changedSources = std::move(sources)})));
    t.pump();
    if (!t.exists(byKey("knowledge.document.code-changed"))) return std::nullopt;
    EXPECT_TRUE(t.exists(byKey("knowledge.document.reorganize")));
    return t.widget<views::TarvikAlert>(byKey("knowledge.document.code-changed")).props.message;
  };
  EXPECT_EQ(message({"src/app/main.ts"}, true), "main.ts 파일이 변경됐어요. 문서의 내용을 확인해 주세요.");
  EXPECT_EQ(message({"src/a.ts", "b.ts", "c.ts"}, true), "a.ts 외 2개 파일이 변경됐어요. 문서의 내용을 확인해 주세요.");
  EXPECT_EQ(message({}, true), std::nullopt);
  EXPECT_EQ(message({"src/app/main.ts"}, false), std::nullopt);
}

TEST(KnowledgeDocumentView, MetaLineShowsRulesAgeOrPathOrTheCitedLines) {
  const platform::WallTime now = std::chrono::system_clock::time_point(1'800'000'000s);
  struct Case {
    KnowledgeDocument document;
    bool reading;
    std::optional<KnowledgeLineRange> highlight;
    std::string meta;
  };
  std::string twelve = "| 규칙 | 강제 | 확신도 |\n|---|---|---|\n";
  for (int i = 0; i < 12; ++i) {
    twelve += "| 규칙 " + std::to_string(i) + " | " + (i < 4 ? "코드" : "문서") + " | " + (i < 3 ? "확인 필요" : "높음") + " |\n";
  }
  const auto rules = document("docs/rules.md", "규칙", "# 규칙\n\n" + twelve);
  const auto plain = document("docs/plain.md", "평범", "# 평범\n\n본문\n둘째 줄\n셋째 줄");
  const std::vector<Case> cases{
      {rules, true, std::nullopt, "규칙 12개 · 강제 4 · 확인 필요 3 · 마지막 정리 5분 전"},
      {rules, false, std::nullopt, "docs/rules.md"},
      {plain, true, std::nullopt, "docs/plain.md"},
      {plain, true, KnowledgeLineRange{3, 3}, "docs/plain.md · 3행"},
      {plain, true, KnowledgeLineRange{3, 1}, "docs/plain.md · 3행"},
      {plain, false, KnowledgeLineRange{3, 5}, "docs/plain.md · 3–5행"},
      {plain, true, KnowledgeLineRange{0, 2}, "docs/plain.md · 0–2행"},
  };
  for (const Case& c : cases) {
    engine::WidgetTester t({900, 700});
    t.pumpWidget(app(KnowledgeDocumentView({.document = c.document,
                                            .reading = c.reading,
                                            .changedSources = {"src/x.ts"},
                                            .organizedAt = now - 5min,
                                            .now = now,
                                            .highlight = c.highlight})));
    t.pump();
    EXPECT_EQ(metaOf(t), c.meta);
    // A range naming no line shows the rendered document instead.
    const bool cited = c.highlight && c.highlight->start >= 1;
    EXPECT_EQ(t.exists(engine::find::byType<KnowledgeMarkdownView>()), !cited) << c.meta;
  }
}

TEST(KnowledgeDocumentView, ShowsTheTitleOnceAndBringsTheCitedBlockIntoSight) {
  {
    engine::WidgetTester t({900, 700});
    t.pumpWidget(app(KnowledgeDocumentView({.document = document("a.md", "제목", "# 제목\n본문"), .reading = true})));
    t.pump();
    EXPECT_EQ(t.findAll(engine::find::text("제목")).size(), 1u);
    EXPECT_EQ(t.widget<KnowledgeMarkdownView>(engine::find::byType<KnowledgeMarkdownView>()).props.markdown, "본문");
  }
  std::string content = "# 긴 문서";
  for (int i = 2; i <= 300; ++i) content += "\n줄 " + std::to_string(i);
  engine::WidgetTester t({900, 700});
  t.pumpWidget(app(KnowledgeDocumentView(
      {.document = document("long.md", "긴 문서", content), .reading = true, .highlight = KnowledgeLineRange{200, 201}})));
  t.pump();
  t.pump();
  const engine::Rect body = t.getRect(byKey("knowledge.document.body"));
  const engine::Rect block = t.getRect(engine::find::byPredicate([](const engine::Widget& w) {
    const auto* text = dynamic_cast<const kit::SelectableText*>(&w);
    return text && text->props.text == "줄 200\n줄 201";
  }));
  EXPECT_NEAR(block.top - body.top, 0.05 * body.height(), 4.0);
}

TEST(KnowledgeDocumentView, LargeTextScrollsTheWholeView) {
  for (const auto& [scale, height, whole] : std::vector<std::tuple<double, double, bool>>{
           {1.0, 700, false}, {1.5, 700, false}, {1.6, 700, true}, {1.0, 499, true}}) {
    engine::WidgetTester t({900, height});
    t.pumpWidget(app(KnowledgeDocumentView({.document = document("a.md", "A", "# A\n본문"), .reading = true}), scale));
    t.pump();
    EXPECT_EQ(t.exists(byKey("knowledge.document.scroll")), whole) << scale << " " << height;
    EXPECT_EQ(t.exists(byKey("knowledge.document.body")), !whole) << scale << " " << height;
  }
}

// --- documents pane -------------------------------------------------------------------

class RefusingWatcher final : public DirectoryWatcher {
 public:
  std::optional<platform::Subscription> watch(const std::filesystem::path&, DirectoryWatchHandlers) override {
    return std::nullopt;
  }
};

/// A project folder whose source changed after the documents were organised.
class StaleProject {
 public:
  StaleProject(engine::WidgetTester& t, const std::vector<KnowledgeDocument>& documents) {
    root_ = std::filesystem::temp_directory_path() / ("k-docs-pane-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    put("src/app/main.ts", "let a = 1;");
    put("src/app/cart.ts", "let b = 1;");
    tracker = std::make_unique<KnowledgeDocumentChanges>(root_, t.clock(), t.loop().executor(),
                                                         std::make_unique<RefusingWatcher>(),
                                                         KnowledgeDocumentChanges::Options{});
    t.loop().runUntilComplete(tracker->checkSources());
    tracker->organized(documents);
    put("src/app/main.ts", "let a = 2; // changed");
    put("src/app/cart.ts", "let b = 2; // changed");
    t.loop().runUntilComplete(tracker->checkSources());
  }
  ~StaleProject() {
    tracker->dispose();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::unique_ptr<KnowledgeDocumentChanges> tracker;

 private:
  void put(const std::string& relative, const std::string& bytes) {
    const auto path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::filesystem::path root_;
};

std::vector<KnowledgeDocument> library() {
  return {document("docs/glossary.md", "용어집", "# 용어집\n\n- 주문: 손님이 낸 요청"),
          document("docs/flows.md", "결제 워크플로", "# 결제 워크플로\n\n1. 장바구니\n2. 결제"),
          document("README.md", "제품 개요", "# 제품 개요\n\n작은 가게의 주문 앱이에요."),
          document("docs/rules.md", "운영 규칙", kRules),
          document("docs/checkout.md", "체크아웃 process", "# 체크아웃 process\n\n단계 설명")};
}

TEST(KnowledgeDocumentsPane, OrdersByOutlineAndFallsBackToTheFirstLoaded) {
  std::vector<std::string> paths;
  for (const auto& d : KnowledgeDocumentsPane::outlineOrder(library())) paths.push_back(d.path);
  // Section 0, then section 3 by path, then rules (5), the glossary last.
  EXPECT_EQ(paths, (std::vector<std::string>{"README.md", "docs/checkout.md", "docs/flows.md", "docs/rules.md",
                                             "docs/glossary.md"}));
  EXPECT_EQ(KnowledgeDocumentsPane::currentOf(library(), document("gone.md", "", ""))->path, "docs/glossary.md");
  EXPECT_EQ(KnowledgeDocumentsPane::currentOf(library(), library()[3])->path, "docs/rules.md");
  EXPECT_EQ(KnowledgeDocumentsPane::currentOf({}, std::nullopt), std::nullopt);
  engine::WidgetTester t({900, 600});
  t.pumpWidget(app(KnowledgeDocumentsPane({})));
  t.pump();
  EXPECT_TRUE(t.exists(engine::find::text("아직 문서가 없습니다")));
}

TEST(KnowledgeDocumentsPane, NavigatesWideAndSelectsNarrow) {
  for (const auto& [width, scale, wide] : std::vector<std::tuple<double, double, bool>>{
           {1000, 1.0, true}, {720, 1.0, true}, {719, 1.0, false}, {1400, 2.0, false}}) {
    std::vector<std::string> chosen;
    engine::WidgetTester t({width, 700});
    t.pumpWidget(app(KnowledgeDocumentsPane({.documents = library(),
                                             .selected = library()[3],
                                             .onSelect = [&](const KnowledgeDocument& d) { chosen.push_back(d.path); }}),
                     scale));
    t.pump();
    EXPECT_EQ(t.exists(byKey("knowledge.document.navigation")), wide) << width << " " << scale;
    EXPECT_EQ(t.exists(byKey("knowledge.document.select")), !wide) << width << " " << scale;
    EXPECT_TRUE(t.exists(byKey("knowledge.document.docs/rules.md")));
    if (wide) {
      t.tap(byKey("knowledge.document.open.docs/flows.md"));
      t.pump();
      EXPECT_EQ(chosen, (std::vector<std::string>{"docs/flows.md"}));
    } else {
      EXPECT_EQ(t.widget<kit::Select<std::string>>(byKey("knowledge.document.select")).props.value, "docs/rules.md");
    }
  }
}

TEST(KnowledgeDocumentsPane, ShowsTheTrackersChangedSources) {
  engine::WidgetTester t({1000, 700});
  StaleProject project(t, library());
  t.pumpWidget(app(KnowledgeDocumentsPane(
      {.documents = library(), .selected = library()[3], .changes = project.tracker.get()})));
  t.pump();
  ASSERT_TRUE(t.exists(byKey("knowledge.document.code-changed")));
  const std::string message = *t.widget<views::TarvikAlert>(byKey("knowledge.document.code-changed")).props.message;
  EXPECT_NE(message.find(" 외 1개 파일이 변경됐어요."), std::string::npos) << message;
  EXPECT_EQ(metaOf(t), "규칙 4개 · 강제 3 · 확인 필요 2 · 마지막 정리 방금");
}

TEST(KnowledgeDocumentsPaneGolden, WideAndNarrowWithTheCodeChangedWarning) {
  engine::ReducedMotion::Scope motion(true);
  for (const auto& [name, width] : std::vector<std::pair<std::string, double>>{{"documents_pane_wide", 1040},
                                                                               {"documents_pane_narrow", 640}}) {
    for (const double scale : {1.0, 1.25}) {
      engine::WidgetTester t({width, 720});
      StaleProject project(t, library());
      t.pumpWidget(app(KnowledgeDocumentsPane({.documents = library(),
                                               .selected = library()[3],
                                               .onSelect = [](const KnowledgeDocument&) {},
                                               .onClose = [] {},
                                               .changes = project.tracker.get(),
                                               .onReorganize = [] {}}),
                       scale));
      t.pumpAndSettle();
      expectGolden(t, name, scale);
    }
  }
}

}  // namespace knowledge_document_view_test
}  // namespace tarvik
