#pragma once

#include "app/cloud/workspace/customer_workspace_pages.hpp"

#include "engine/widgets/framework.hpp"

#include <memory>
#include <string>

namespace tarvik {

class CustomerServerService;

/// The four knowledge documents of one app: each opened to read or edit, the outdated ones
/// pointed out, and the public set chosen and published at the app's public address (or
/// withdrawn). The page shows what the server last answered and never edits documents
/// itself; every save and publish names the version it was read at.
///
/// It loads when first shown and again when it is given another app or client. A dialog
/// opened before the latest load started saves nothing: it fails with
/// "knowledge_project_changed" and keeps the typed text. One dialog at a time.
///
/// Keys: "knowledge.reorganize", "knowledge.publish", "knowledge.retry", "knowledge.documents",
/// "knowledge.document." + id, "knowledge.badge." + id, "knowledge.outdated", "knowledge.copy".
class CustomerKnowledgePage final : public engine::StatefulWidget {
 public:
  static constexpr double kNarrowBelow = 900;

  struct Props {
    engine::Key key{};
    std::string projectId{};
    std::string projectName{};
    /// Not owned; outlives the page.
    CustomerServerService* server = nullptr;
  };
  explicit CustomerKnowledgePage(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The customer workspace's knowledge page.
CustomerWorkspacePages::Builder<CustomerKnowledgeArgs> customerKnowledgePage();

}  // namespace tarvik
