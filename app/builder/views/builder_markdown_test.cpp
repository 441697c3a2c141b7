#include "app/builder/views/builder_markdown.hpp"

#include "app/builder/views/builder_markdown_document.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

/// A compact form of a parsed tree: elements as tag(children…), text in quotes.
std::string shape(const BuilderMarkdownNode& node) {
  if (node.isText()) return "'" + node.text + "'";
  std::string out = node.tag;
  if (node.start) out += "[" + *node.start + "]";
  out += "(";
  for (std::size_t i = 0; i < node.children.size(); ++i) out += (i ? " " : "") + shape(node.children[i]);
  return out + ")";
}

std::string shapeOf(const std::string& markdown) {
  std::string out;
  for (const auto& node : parseBuilderMarkdown(markdown)) out += (out.empty() ? "" : " ") + shape(node);
  return out;
}

TEST(BuilderMarkdownDocument, ParsesTheSubsetTheChatDraws) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"# 하나\n## 둘\n###### 여섯", "h1('하나') h2('둘') h6('여섯')"},
      {"3. a\n4. b\n5. c", "ol[3](li('a') li('b') li('c'))"},
      {"- a\n  - b", "ul(li('a' ul(li('b'))))"},
      {"- 첫 문단\n\n  둘째 문단\n\n  - 안쪽", "ul(li(p('첫 문단') p('둘째 문단') ul(li('안쪽'))))"},
      {"**굵게 `code` 끝**", "p(strong('굵게 ' code('code') ' 끝'))"},
      {"`**not bold**`", "p(code('**not bold**'))"},
      {"~~지움~~ *기울임*", "p(del('지움') ' ' em('기울임'))"},
      {"[링크](https://example.com) ![](a.png)", "p(a('링크') ' ' img())"},
      {"a < b && <b>c</b>", "p('a < b && ' '<b>' 'c' '</b>')"},
      {"<div>raw</div>", "p('<div>raw</div>')"},
      {"```\ncode\n\n```", "pre(code('code\n\n'))"},
      {"> 인용\n\n---", "blockquote(p('인용')) hr()"},
      {"한 줄\n둘째 줄", "p('한 줄' '\n' '둘째 줄')"},
  };
  for (const auto& [markdown, want] : cases) EXPECT_EQ(shapeOf(markdown), want) << markdown;
}

TEST(BuilderMarkdownDocument, TablesAndListStarts) {
  auto nodes = parseBuilderMarkdown("| 이름 | 값 |\n|---|---|\n|  a  | 1 |\n| b |  2  |");
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].tag, "table");
  EXPECT_EQ(builderMarkdownTableText(nodes[0]), "이름 | 값\na | 1\nb | 2");

  for (auto [start, want] : std::vector<std::pair<std::optional<std::string>, int>>{
           {std::nullopt, 1}, {"3", 3}, {"x", 1}, {"3x", 1}}) {
    EXPECT_EQ(builderMarkdownListStart({"ol", {}, start, {}}), want);
  }
}

TEST(BuilderMarkdown, SheetOfEveryBlock) {
  engine::WidgetTester tester({560, 900});
  const std::string reply =
      "# 예약 화면을 고쳤어요\n"
      "### 바뀐 점\n"
      "취소 버튼에 **확인 `dialog`** 를 붙이고 ~~예전 안내~~ 는 지웠어요. *다음* 단계는 [문서](x) 를 보세요.\n\n"
      "3. 예약 목록\n4. 환불 처리\n   - 부분 환불\n   - 전액 환불\n\n"
      "> 결제 키는 바꾸지 않았어요.\n\n"
      "```dart\nfinal refund = booking.cancel();\n\n```\n\n"
      "---\n\n"
      "| 파일 | 줄 |\n|---|---|\n| lib/booking.dart | +12 |\n| lib/refund.dart | +3 |\n\n"
      "a < b & <b>태그</b> 는 그대로";
  tester.pumpWidget(views::look_test::lookPage(
      engine::SizedBox({.width = 520, .child = BuilderMarkdown({.markdown = reply})}), 1.0, {560, 900}));
  tester.pumpAndSettle();
  views::look_test::expectLookGolden(tester, "builder_markdown_sheet", 1.0);

  // Inline code inside bold keeps the bold span around the code span.
  const engine::Text* bold = nullptr;
  for (auto* element : tester.findAll(engine::find::byType<engine::Text>())) {
    const auto& text = dynamic_cast<const engine::Text&>(element->widget());
    if (text.props.span && text.props.span->toPlainText().starts_with("취소 버튼")) bold = &text;
  }
  ASSERT_NE(bold, nullptr);
  const auto& spans = bold->props.span->children;
  ASSERT_GE(spans.size(), 2u);
  EXPECT_EQ(spans[1].style.fontWeight, engine::FontWeight::w600);
  ASSERT_EQ(spans[1].children.size(), 2u);
  EXPECT_EQ(spans[1].children[1].text, "dialog");
  EXPECT_TRUE(spans[1].children[1].style.backgroundColor.has_value());
  EXPECT_TRUE(tester.exists(engine::find::text("파일 | 줄\nlib/booking.dart | +12\nlib/refund.dart | +3")));
  EXPECT_TRUE(tester.exists(engine::find::text("3.")));
  EXPECT_TRUE(tester.exists(engine::find::text("final refund = booking.cancel();")));
}

}  // namespace
}  // namespace tarvik
