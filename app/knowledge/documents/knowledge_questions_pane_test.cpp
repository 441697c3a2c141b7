#include "app/knowledge/documents/knowledge_questions_pane.hpp"

#include "app/design/components/display/badge.hpp"
#include "app/knowledge/documents/knowledge_documents_test_support.hpp"
#include "app/views/problem_badge.hpp"
#include "engine/animation/reduced_motion.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace knowledge_questions_pane_test {

using namespace knowledge_documents_test;
using Status = KnowledgeQuestionStatus;

const KnowledgeDocument kQuestions{.path = "docs/questions.md", .title = "열린 질문", .content = "# 열린 질문"};
const KnowledgeDocument kFlows{.path = "docs/flows.md", .title = "결제 워크플로", .content = "# 결제 워크플로"};

std::vector<KnowledgeQuestionEntry> entries() {
  return {
      {kQuestions, {.text = "결제 한도는 얼마인가요?", .id = "Q-1", .related = "docs/rules.md", .status = Status::needsAnswer, .line = 4}},
      {kQuestions, {.text = "환불 승인은 누가 하나요?", .id = "Q-2", .status = Status::blocked, .line = 5}},
      {kQuestions, {.text = "쿠폰 중복을 허용할까요?", .id = "Q-3", .status = Status::suggested}},
      {kFlows, {.text = "배송비는 언제 정하나요?", .statusText = "보류", .line = 12}},
      {kFlows, {.text = "주문 취소 알림은?", .status = Status::needsAnswer}},
  };
}

TEST(KnowledgeQuestionsPane, AnswerKeysFallBackFromIdToLineToText) {
  const auto all = entries();
  EXPECT_EQ(KnowledgeQuestionsPane::answerKey(all[0]), "knowledge.question.answer.docs/questions.md.Q-1");
  EXPECT_EQ(KnowledgeQuestionsPane::answerKey(all[3]), "knowledge.question.answer.docs/flows.md.12");
  EXPECT_EQ(KnowledgeQuestionsPane::answerKey(all[4]), "knowledge.question.answer.docs/flows.md.주문 취소 알림은?");
}

TEST(KnowledgeQuestionsPane, RowsShowTheirStatusAndAnswer) {
  std::vector<std::string> answered;
  engine::WidgetTester t({1000, 700});
  t.pumpWidget(app(KnowledgeQuestionsPane(
      {.questions = entries(), .onAnswer = [&](const KnowledgeQuestionEntry& e) { answered.push_back(e.question.text); }})));
  t.pump();
  std::vector<std::pair<std::string, views::TarvikAlertTone>> tones;
  for (engine::Element* e : t.findAll(engine::find::byType<views::TarvikProblemBadge>())) {
    const auto& badge = static_cast<const views::TarvikProblemBadge&>(e->widget());
    tones.emplace_back(badge.props.label, badge.props.tone);
  }
  EXPECT_EQ(tones, (std::vector<std::pair<std::string, views::TarvikAlertTone>>{
                       {"답 필요", views::TarvikAlertTone::warning},
                       {"차단", views::TarvikAlertTone::danger},
                       {"제안 있음", views::TarvikAlertTone::info},
                       {"답 필요", views::TarvikAlertTone::warning}}));
  // A status the parser does not know is a plain kit badge of its own text (the problem
  // badges draw one each inside).
  EXPECT_EQ(t.findAll(engine::find::byType<kit::Badge>()).size(), tones.size() + 1);
  EXPECT_TRUE(t.exists(engine::find::text("보류")));
  EXPECT_TRUE(t.exists(engine::find::text("관련: docs/rules.md")));
  EXPECT_TRUE(t.exists(engine::find::text("관련: 결제 워크플로")));
  EXPECT_TRUE(t.exists(engine::find::text("—")));
  t.tap(byKey("knowledge.question.answer.docs/flows.md.12"));
  t.pump();
  EXPECT_EQ(answered, (std::vector<std::string>{"배송비는 언제 정하나요?"}));
}

TEST(KnowledgeQuestionsPane, WithoutQuestionsSaysSo) {
  engine::WidgetTester t({600, 400});
  t.pumpWidget(app(KnowledgeQuestionsPane({})));
  t.pump();
  EXPECT_TRUE(t.exists(engine::find::text("열린 질문이 없습니다")));
  EXPECT_FALSE(t.exists(byKey("knowledge.questions")));
}

TEST(KnowledgeQuestionsPaneGolden, WideAndNarrow) {
  engine::ReducedMotion::Scope motion(true);
  for (const auto& [name, width] : std::vector<std::pair<std::string, double>>{{"questions_pane_wide", 960},
                                                                               {"questions_pane_narrow", 560}}) {
    for (const double scale : {1.0, 1.25}) {
      engine::WidgetTester t({width, 620});
      t.pumpWidget(app(KnowledgeQuestionsPane({.questions = entries(), .onAnswer = [](const KnowledgeQuestionEntry&) {}}),
                       scale));
      t.pumpAndSettle();
      expectGolden(t, name, scale);
    }
  }
}

}  // namespace knowledge_questions_pane_test
}  // namespace tarvik
