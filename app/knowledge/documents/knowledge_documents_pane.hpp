#pragma once

#include "app/knowledge/knowledge_repository.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace tarvik {

class KnowledgeDocumentChanges;

/// The documents tab: every document in outline order in a navigation column (or, on a
/// narrow window or at a large text scale, a select box) beside the chosen document in
/// its reading layout, with its changed sources and the age of the last organisation.
class KnowledgeDocumentsPane final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<KnowledgeDocument> documents{};
    std::optional<KnowledgeDocument> selected{};
    std::function<void(const KnowledgeDocument&)> onSelect{};
    std::function<void()> onClose{};
    /// The page's change tracker, or null without one; not owned.
    const KnowledgeDocumentChanges* changes = nullptr;
    std::function<void()> onReorganize{};
  };
  explicit KnowledgeDocumentsPane(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  /// A copy sorted by section, glossaries ("용어집" or "glossary" in the path or title, in
  /// any case) last, then by path.
  static std::vector<KnowledgeDocument> outlineOrder(const std::vector<KnowledgeDocument>& documents);
  /// The document whose path is the selected one's, else the first in load order; none
  /// without documents.
  static std::optional<KnowledgeDocument> currentOf(const std::vector<KnowledgeDocument>& documents,
                                                    const std::optional<KnowledgeDocument>& selected);

  Props props;
};

}  // namespace tarvik
