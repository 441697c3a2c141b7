#pragma once

#include "app/knowledge/knowledge_corpus_reader.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// What the knowledge page shows while a project's documents are read: the last three
/// documents finished, the one being read and the rest waiting, with a bar and a count.
/// Stateless: the page rebuilds it with every progress snapshot.
class KnowledgeRebuildCard final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    /// None before the first report.
    std::optional<KnowledgeReadProgress> progress{};
  };
  explicit KnowledgeRebuildCard(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  /// The first level-1 heading of the read document at `path`, else its file name
  /// without ".md".
  static std::string titleOf(const std::optional<KnowledgeReadProgress>& progress, const std::string& path);
  /// "03~05" when the waiting file names are numbered without gaps, else "남은 문서 N개".
  static std::string waitingTitle(const std::vector<std::string>& waiting);

  Props props;
};

}  // namespace tarvik
