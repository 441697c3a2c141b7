#pragma once

#include "app/knowledge/knowledge_repository.hpp"
#include "app/knowledge/publication/knowledge_publication.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvik {

/// Publishing a project's knowledge documents: binds a publication controller to the port,
/// the documents and the project name, hands `builder` a publish button and, while there
/// is an outcome to announce, a notice, and lays the publication dialog (choosing the
/// documents, reviewing the masked draft, confirming a revocation) over what the builder
/// returns. A new port, documents list (by identity) or project name starts over with a
/// new controller.
class KnowledgePublicationTools final : public engine::StatefulWidget {
 public:
  /// Gets the publish button and the notice view (null while there is none).
  using Builder = std::function<engine::WidgetRef(engine::WidgetRef publishButton, engine::WidgetRef notice)>;
  struct Props {
    engine::Key key{};
    /// None when the project cannot be published.
    std::shared_ptr<KnowledgePublicationPort> port{};
    std::shared_ptr<const std::vector<KnowledgeDocument>> documents{};
    std::string projectName{};
    Builder builder{};
  };
  explicit KnowledgePublicationTools(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The documents as publication candidates, in order: those kept internal (the open
  /// questions) are marked, and those the service would refuse are left out.
  static std::vector<KnowledgePublicationDocument> candidatesOf(const std::vector<KnowledgeDocument>& documents);

  Props props;
};

}  // namespace tarvik
