#include "app/knowledge/documents/knowledge_markdown_view.hpp"

#include "app/design/components/display/badge.hpp"
#include "app/design/components/layout/table.hpp"
#include "app/design/components/theme/selectable_text.hpp"
#include "app/knowledge/documents/knowledge_documents_test_support.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/scrolling/scrollable.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace knowledge_markdown_view_test {

using namespace knowledge_documents_test;

const std::string kRuleTable =
    "# 규칙\n\n"
    "| ID | 규칙 | 강제 | 확신도 |\n"
    "|---|---|---|---|\n"
    "| R-1 | 결제는 **서버**에서 `검증`한다 | 서버 검증 | 높음 |\n"
    "| R-2 | [주문](https://example.com) 취소는 24시간 안에만 | 코드 | 확인 필요 |\n"
    "| R-3 | 포인트는 음수가 될 수 없다 | DB 제약 | 확인필요 |\n"
    "| R-4 | 쿠폰은 한 번만 | 문서 | 중간 |\n";

engine::WidgetRef view(std::string markdown, double textScale = 1.0) {
  return app(engine::SingleChildScrollView({.key = engine::ValueKey(std::string("document")),
                                            .child = KnowledgeMarkdownView({.markdown = std::move(markdown)})}),
             textScale);
}

std::vector<std::string> selectableTexts(engine::WidgetTester& t) {
  std::vector<std::string> out;
  for (engine::Element* e : t.findAll(engine::find::byType<kit::SelectableText>())) {
    out.push_back(static_cast<const kit::SelectableText&>(e->widget()).props.text);
  }
  return out;
}

bool hasSelectable(engine::WidgetTester& t, const std::string& text) {
  const auto texts = selectableTexts(t);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(KnowledgeMarkdownView, RuleTablesFixTheirColumnsAndBadgeTheirConfidence) {
  for (const double scale : {1.0, 1.25}) {
    engine::WidgetTester t({500, 700});
    t.pumpWidget(view(kRuleTable, scale));
    t.pump();
    const auto& table = t.widget<kit::Table>(byKey("knowledge.markdown.table"));
    const std::map<int, CoreTableSize> want{{0, CoreFixedTableSize{90 * scale + 12}},
                                            {2, CoreFixedTableSize{110 * scale + 12}},
                                            {3, CoreFixedTableSize{100 * scale}}};
    EXPECT_EQ(table.props.columnWidths, want) << scale;
    // Wider than the window: laid out at the rule table's minimum and scrolled sideways.
    EXPECT_DOUBLE_EQ(t.getSize(byKey("knowledge.markdown.table")).width, 640 * scale);
  }
  engine::WidgetTester t({900, 700});
  t.pumpWidget(view(kRuleTable));
  t.pump();
  EXPECT_TRUE(t.exists(byKey("knowledge.markdown.confidence.local-success-dot")));
  EXPECT_TRUE(t.exists(byKey("knowledge.markdown.confidence.warning-dot")));
  EXPECT_TRUE(t.exists(byKey("knowledge.markdown.confidence.local-neutral-dot")));
  EXPECT_EQ(t.findAll(engine::find::byType<kit::Badge>()).size(), 3u);
  // Without the space it is no known confidence value.
  EXPECT_TRUE(hasSelectable(t, "확인필요"));
  // Inline formatting in cells is plain text, and the link is no link.
  EXPECT_TRUE(hasSelectable(t, "결제는 서버에서 검증한다"));
  EXPECT_TRUE(hasSelectable(t, "주문 취소는 24시간 안에만"));
  // Wider than its minimum, the table takes the width it is given (less the frame's inset).
  EXPECT_DOUBLE_EQ(t.getSize(byKey("knowledge.markdown.table")).width, 900 - 48);
}

TEST(KnowledgeMarkdownView, OtherTablesShareTheirWidthButStillBadgeConfidence) {
  engine::WidgetTester t({400, 600});
  t.pumpWidget(view("| 항목 | 확신도 |\n|---|---|\n| 결제 | 높음 |\n| 환불 | 낮음 |\n"));
  t.pump();
  EXPECT_TRUE(t.widget<kit::Table>(byKey("knowledge.markdown.table")).props.columnWidths.empty());
  EXPECT_DOUBLE_EQ(t.getSize(byKey("knowledge.markdown.table")).width, 480);
  EXPECT_TRUE(t.exists(byKey("knowledge.markdown.confidence.local-success-dot")));
  EXPECT_TRUE(hasSelectable(t, "낮음"));
}

TEST(KnowledgeMarkdownView, TallTablesScrollInsideTheirFrame) {
  std::string markdown = "| 항목 | 값 |\n|---|---|\n";
  for (int i = 0; i < 40; ++i) markdown += "| 행 " + std::to_string(i) + " | 값 |\n";
  markdown += "\n끝 문단\n";
  engine::WidgetTester t({800, 600});
  t.pumpWidget(view(markdown));
  t.pump();
  EXPECT_DOUBLE_EQ(t.getSize(byKey("knowledge.markdown.table.vertical")).height, 480);
  const double before = t.getRect(byKey("knowledge.markdown.table")).top;
  t.scroll(byKey("knowledge.markdown.table.vertical"), {0, 200});
  t.pump();
  EXPECT_LT(t.getRect(byKey("knowledge.markdown.table")).top, before);
  // The document still scrolls around the table's frame.
  EXPECT_TRUE(hasSelectable(t, "끝 문단"));
}

TEST(KnowledgeMarkdownView, ImagesShowTextAndEverythingElseSelects) {
  engine::WidgetTester t({800, 600});
  t.pumpWidget(view("첫 줄\n**둘째** 줄\n\n![화면 구성도](docs/screen.png)\n\n![](docs/flow.png)\n\n- 하나\n- [x] 끝낸 일\n\n> 인용\n\n```\ncode()\n```\n"));
  t.pump();
  // Every block outside tables is selectable text.
  for (const char* text : {"첫 줄 둘째 줄", "화면 구성도", "docs/flow.png", "하나", "끝낸 일", "인용", "code()"}) {
    EXPECT_TRUE(hasSelectable(t, text)) << text;
  }
}

TEST(KnowledgeMarkdownViewGolden, RuleTableWithBadges) {
  const std::string markdown = "## 결제 규칙\n\n주문과 결제에 관한 규칙이에요. 줄바꿈 하나는\n공백이 돼요.\n\n" + kRuleTable.substr(8) +
                               "\n- 목록 항목\n- [ ] 남은 질문\n";
  engine::ReducedMotion::Scope motion(true);
  for (const double scale : {1.0, 1.25}) {
    engine::WidgetTester t({760, 520});
    t.pumpWidget(view(markdown, scale));
    t.pumpAndSettle();
    expectGolden(t, "markdown_rule_table", scale);
  }
}

}  // namespace knowledge_markdown_view_test
}  // namespace tarvik
