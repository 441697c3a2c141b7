#pragma once

#include "app/knowledge/knowledge_open_question.hpp"
#include "app/knowledge/knowledge_repository.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <string>
#include <vector>

namespace tarvik {

/// An open question together with the document it stands in.
struct KnowledgeQuestionEntry {
  KnowledgeDocument document{};
  KnowledgeOpenQuestion question{};
  bool operator==(const KnowledgeQuestionEntry&) const = default;
};

/// The open-questions tab: every open question of every document in one panel, each with
/// its ID, its text and related document, a status badge and an answer button.
class KnowledgeQuestionsPane final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<KnowledgeQuestionEntry> questions{};
    std::function<void(const KnowledgeQuestionEntry&)> onAnswer{};
  };
  explicit KnowledgeQuestionsPane(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  /// "knowledge.question.answer." + the document's path + "." + the question's ID, else
  /// its line, else its text.
  static std::string answerKey(const KnowledgeQuestionEntry& entry);

  Props props;
};

}  // namespace tarvik
