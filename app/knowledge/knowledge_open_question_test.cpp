#include "app/knowledge/knowledge_open_question.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

std::vector<std::string> texts(const std::vector<KnowledgeOpenQuestion>& questions) {
  std::vector<std::string> out;
  for (const auto& q : questions) out.push_back(q.text);
  return out;
}

TEST(KnowledgeOpenQuestion, UntickedTaskItems) {
  const auto questions = KnowledgeOpenQuestion::parse(
      "# Q\n"
      "- [ ] 결제 한도는?\n"
      "- [x] 끝난 질문\n"
      "- 상자 없는 항목\n"
      "1. [ ] 번호 목록의 질문\n"
      "\n"
      "* [ ] **굵은** 질문\n"
      "\n"
      "* [ ] 부모 질문\n"
      "  - [ ] 자식 질문\n"
      "  - [x] 끝난 자식\n");
  EXPECT_EQ(texts(questions), (std::vector<std::string>{"결제 한도는?", "번호 목록의 질문", "굵은 질문", "부모 질문",
                                                         "자식 질문"}));
  EXPECT_EQ(questions[0].line, 2);
  EXPECT_EQ(questions[0].status, KnowledgeQuestionStatus::needsAnswer);
  EXPECT_EQ(questions[0].statusLabel(), "답 필요");
  EXPECT_FALSE(questions[1].line);  // ordered-list tasks are never located
  EXPECT_EQ(questions[2].line, 7);  // a loose list keeps its items' text in paragraphs
  EXPECT_EQ(questions[3].line, 9);
  EXPECT_EQ(questions[4].line, 10);
  EXPECT_FALSE(questions[0].id);
}

TEST(KnowledgeOpenQuestion, RepeatsAndFencesLeaveNoLine) {
  const auto questions = KnowledgeOpenQuestion::parse(
      "- [ ] 같은 질문\n"
      "- [ ] 같은 질문\n"
      "\n"
      "~~~~\n"
      "- [ ] 울타리 안\n"
      "~~~\n"
      "- [ ] 아직 안\n"
      "~~~~~\n"
      "- [ ] 밖의 질문\r\n"
      "```\n"
      "- [ ] 밖의 질문\n"
      "```\n");
  EXPECT_EQ(texts(questions), (std::vector<std::string>{"같은 질문", "같은 질문", "밖의 질문"}));
  EXPECT_FALSE(questions[0].line);
  EXPECT_FALSE(questions[1].line);
  EXPECT_EQ(questions[2].line, 9);
}

TEST(KnowledgeOpenQuestion, QuestionTables) {
  const auto questions = KnowledgeOpenQuestion::parse(
      "| ID | 질문 | 상태 | 관련 |\n"
      "|---|---|---|---|\n"
      "| Q-1 | 환불 기간은? | 열림 | docs/a.md |\n"
      "| Q-2 | 해결된 질문 | Resolved | |\n"
      "| Q-3 | 보류 질문 | 보류 | |\n"
      "| Q-4 | 막힌 질문 | 차단 | |\n"
      "| Q-5 | 제안 질문 | 제안 있음 | |\n"
      "| Q-6 | | 열림 | |\n"
      "| Q-7 | 상태 없는 질문 |\n"
      "\n"
      "Q-1 is mentioned here without a bar.\n"
      "\n"
      "| 질문 | 관련 문서 |\n"
      "|---|---|\n"
      "| 문서만 있는 질문 | docs/b.md |\n"
      "\n"
      "| 항목 | 값 |\n"
      "|---|---|\n"
      "| 질문 아님 | x |\n");
  ASSERT_EQ(texts(questions), (std::vector<std::string>{"환불 기간은?", "보류 질문", "막힌 질문", "제안 질문",
                                                         "상태 없는 질문", "문서만 있는 질문"}));
  EXPECT_EQ(questions[0], (KnowledgeOpenQuestion{.text = "환불 기간은?",
                                                 .id = "Q-1",
                                                 .related = "docs/a.md",
                                                 .status = KnowledgeQuestionStatus::needsAnswer,
                                                 .line = 3}));
  EXPECT_FALSE(questions[1].status);
  EXPECT_EQ(questions[1].statusText, "보류");
  EXPECT_EQ(questions[1].statusLabel(), "보류");
  EXPECT_EQ(questions[2].statusLabel(), "차단");
  EXPECT_EQ(questions[3].statusLabel(), "제안 있음");
  EXPECT_EQ(questions[4].status, KnowledgeQuestionStatus::needsAnswer);
  EXPECT_EQ(questions[5].related, "docs/b.md");
  EXPECT_EQ(questions[5].line, 15);
  EXPECT_EQ(KnowledgeOpenQuestion{.text = "x"}.statusLabel(), "열림");
}

TEST(KnowledgeRuleSummary, CountsTheFirstTopLevelRuleTableWithRows) {
  EXPECT_EQ(KnowledgeRuleSummary::parse("| 규칙 | 강제 | 확신도 |\n"
                                        "|---|---|---|\n"
                                        "| 하나 | 코드 | 높음 |\n"
                                        "| 둘 | 문서 | 확인 필요 |\n"
                                        "| 셋 | DB 제약 | 확인필요 |\n"),
            (KnowledgeRuleSummary{.rules = 3, .enforced = 2, .needsConfirmation = 2}));
  EXPECT_EQ(KnowledgeRuleSummary::parse("| 규칙 | 강제 |\n|---|---|\n\n"
                                        "> | 규칙 | 강제 |\n> |---|---|\n> | 인용 | 코드 |\n\n"
                                        "| 규칙 | 확신도 |\n|---|---|\n| 하나 | 확인필요 |\n| 둘 | |\n"),
            (KnowledgeRuleSummary{.rules = 2, .enforced = 0, .needsConfirmation = 1}));
  EXPECT_FALSE(KnowledgeRuleSummary::parse("no tables"));
  EXPECT_FALSE(KnowledgeRuleSummary::parse("| 항목 |\n|---|\n| x |\n"));
}

}  // namespace
}  // namespace tarvik
