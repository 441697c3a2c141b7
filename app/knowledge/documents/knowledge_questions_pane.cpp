#include "app/knowledge/documents/knowledge_questions_pane.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/display/badge.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/views/problem_badge.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>

namespace tarvik {

namespace {

using engine::WidgetList;
using engine::WidgetRef;

engine::TextStyle pretendard(double size, engine::FontWeight weight, engine::Color color) {
  engine::TextStyle style = views::tarvikFontStyle(views::kTarvikPretendard);
  style.fontSize = size;
  style.fontWeight = weight;
  style.height = 1.5;
  style.color = color;
  return style;
}

views::TarvikAlertTone toneOf(KnowledgeQuestionStatus status) {
  switch (status) {
    case KnowledgeQuestionStatus::blocked:
      return views::TarvikAlertTone::danger;
    case KnowledgeQuestionStatus::needsAnswer:
      return views::TarvikAlertTone::warning;
    case KnowledgeQuestionStatus::suggested:
      return views::TarvikAlertTone::info;
  }
  return views::TarvikAlertTone::info;
}

struct RowLook {
  engine::Color onSurface;
  engine::Color subtle;
  double scale;
  double sizeScale;
};

WidgetRef questionRow(const KnowledgeQuestionEntry& entry, const RowLook& look,
                      const std::function<void(const KnowledgeQuestionEntry&)>& onAnswer) {
  const KnowledgeOpenQuestion& q = entry.question;
  WidgetRef id = engine::Text({.text = q.id.value_or("—"), .style = pretendard(13, engine::FontWeight::w500, look.subtle)});
  WidgetRef text = engine::Column(
      {.mainAxisSize = engine::MainAxisSize::min,
       .crossAxisAlignment = engine::CrossAxisAlignment::start,
       .spacing = 2,
       .children = {engine::Text({.text = q.text, .style = pretendard(15, engine::FontWeight::w600, look.onSurface)}),
                    engine::Text({.text = "관련: " + q.related.value_or(entry.document.title),
                                  .style = pretendard(12, engine::FontWeight::w400, look.subtle)})}});
  WidgetRef badge;
  if (!q.status) {
    badge = kit::Badge({.tone = CoreBadgeTone::neutral,
                        .form = CoreBadgeForm::label,
                        .size = CoreComponentSize::md,
                        .label = engine::Text(q.statusLabel())});
  } else {
    badge = views::TarvikProblemBadge({.label = q.statusLabel(), .tone = toneOf(*q.status), .filled = true});
  }
  const double buttonHeight = std::max(32.0, 1.4 * 13 * look.scale + 8);
  WidgetRef answer = kit::Button({.key = engine::ValueKey(KnowledgeQuestionsPane::answerKey(entry)),
                                  .child = engine::Text("답하기"),
                                  .onPressed = [onAnswer, entry] {
                                    if (onAnswer) onAnswer(entry);
                                  },
                                  .variant = CoreButtonVariant::secondary,
                                  .size = CoreComponentSize::sm,
                                  .shape = CoreButtonShape::rectangle,
                                  .style = CoreButtonStyle{.borderRadius = CoreBorderRadius::circular(8),
                                                           .height = buttonHeight,
                                                           .padding = CoreEdgeInsets::symmetric(12, 4)}});

  return engine::LayoutBuilder(
      {.builder = [=](engine::BuildContext&, const engine::BoxConstraints& constraints) -> WidgetRef {
        WidgetRef content;
        if (constraints.maxWidth >= 600 * look.scale * look.sizeScale) {
          content = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                                 .spacing = 14,
                                 .children = {id, engine::Expanded({.child = text}), badge, answer}});
        } else {
          content = engine::Column(
              {.mainAxisSize = engine::MainAxisSize::min,
               .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
               .spacing = 8,
               .children = {engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                         .spacing = 14,
                                         .children = {id, engine::Expanded({.child = text})}}),
                            engine::Wrap({.alignment = engine::WrapAlignment::end,
                                          .spacing = 14,
                                          .runSpacing = 8,
                                          .crossAxisAlignment = engine::WrapCrossAlignment::center,
                                          .children = {badge, answer}})}});
        }
        return engine::Padding({.padding = engine::EdgeInsets::symmetric(0, 14), .child = content});
      }});
}

}  // namespace

std::string KnowledgeQuestionsPane::answerKey(const KnowledgeQuestionEntry& entry) {
  const KnowledgeOpenQuestion& q = entry.question;
  std::string suffix = q.id ? *q.id : q.line ? std::to_string(*q.line) : q.text;
  return "knowledge.question.answer." + entry.document.path + "." + suffix;
}

engine::WidgetRef KnowledgeQuestionsPane::build(engine::BuildContext& context) const {
  if (props.questions.empty()) return engine::Center({.child = renewalText("열린 질문이 없습니다")});
  const kit::ThemeData& theme = kit::Theme::of(context);
  auto role = [&](CoreColorToken token) {
    return kit::CoreColorToToolkit::toValue(theme.colorScheme().resolve(CoreColor(token)));
  };
  const RowLook look{.onSurface = role(CoreColorToken::onSurface),
                     .subtle = role(CoreColorToken::onSurfaceSubtle),
                     .scale = engine::MediaQuery::textScaleFactorOf(context),
                     .sizeScale = theme.scaling()};
  const engine::Color line = role(CoreColorToken::surfaceContainerHigh);

  WidgetList rows;
  for (std::size_t i = 0; i < props.questions.size(); ++i) {
    if (i > 0) rows.push_back(engine::SizedBox({.height = 1, .child = engine::ColoredBox({.color = line})}));
    rows.push_back(questionRow(props.questions[i], look, props.onAnswer));
  }
  return engine::SingleChildScrollView(
      {.key = engine::ValueKey(std::string("knowledge.questions")),
       .child = engine::Padding(
           {.padding = engine::EdgeInsets::only(24, 20, 24, 24),
            .child = engine::Container(
                {.padding = engine::EdgeInsets::only(20, 12, 20, 8),
                 .decoration = engine::BoxDecoration{.color = role(CoreColorToken::surfaceContainerLow),
                                                     .borderRadius = engine::BorderRadius::circular(16)},
                 .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                          .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                          .children = std::move(rows)})})})});
}

}  // namespace tarvik
