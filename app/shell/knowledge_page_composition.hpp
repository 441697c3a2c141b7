#pragma once

#include "app/knowledge/knowledge_evidence_request.hpp"
#include "app/shell/knowledge_publication_port.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik {

class CustomerIdeWorkspaceController;
class ProjectRegistry;
class UnconfiguredCustomerService;

/// What the knowledge map page is built from.
struct KnowledgePageInputs {
  std::optional<std::string> folder{};
  /// None when the project cannot be published.
  std::shared_ptr<KnowledgePublicationPort> port{};
  /// The registry's name of the open folder, none when it is not registered.
  std::optional<std::string> projectName{};
  std::function<void()> chooseApp{};
  /// Given only while a folder is open: opens a project-relative path at a line.
  std::function<void(std::string relativePath, int line)> openSource{};
  /// The main window's latest evidence request, passed on unchanged.
  std::optional<KnowledgeEvidenceRequest> request{};
};

/// Everything the page's publication port is bound to, compared as a whole: a change of
/// any member replaces the port.
struct KnowledgePortBindingRecord {
  std::optional<std::string> folder{};
  const ProjectRegistry* registry = nullptr;
  const CustomerIdeWorkspaceController* controller = nullptr;
  std::string userId{};
  std::optional<std::string> selectedId{};
  std::optional<std::string> role{};
  bool accessRevoked = false;
  bool offline = false;
  bool switching = false;
  std::int64_t reopenCounter = 0;
  const UnconfiguredCustomerService* cloud = nullptr;

  bool operator==(const KnowledgePortBindingRecord&) const = default;

  /// Whether a port may be made for this binding: a folder, a selected workspace whose
  /// role is "admin", access not revoked, a list from the service and no switch running.
  bool allowsPort() const;
};

/// The workbench's knowledge destination: binds one publication port to the open
/// project, the signed-in user and the selected team workspace, and replaces it (closing
/// the old one first) whenever any of them changes. Owns only the port.
class TarvikKnowledgePage final : public engine::StatefulWidget {
 public:
  using PageBuilder = std::function<engine::WidgetRef(const KnowledgePageInputs&)>;

  struct Props {
    engine::Key key{};
    std::optional<std::string> folder{};
    std::shared_ptr<ProjectRegistry> registry{};
    /// Must outlive the page.
    CustomerIdeWorkspaceController* controller = nullptr;
    /// Must outlive the page.
    UnconfiguredCustomerService* cloud = nullptr;
    /// The application state's open folder now; none once the state is gone.
    std::function<std::optional<std::string>()> currentRoot{};
    /// The user the team-workspace controller sees now (the cloud client's when empty).
    std::function<std::optional<std::string>()> currentUserId{};
    /// Whether server work is allowed now; none reads as unavailable.
    std::function<bool()> serverAvailable{};
    /// The cloud's API base address; plain-http publication links open only on loopback.
    std::string apiBaseAddress{};
    std::function<awaitable<bool>(std::string)> openExternal{};
    /// The window's clipboard when empty.
    std::function<awaitable<void>(std::string)> setClipboard{};
    std::function<void()> chooseApp{};
    std::function<void(std::string relativePath, int line)> openSource{};
    std::optional<KnowledgeEvidenceRequest> request{};
    /// The knowledge map page; a short placeholder page when empty.
    PageBuilder knowledgePage{};
  };
  explicit TarvikKnowledgePage(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The placeholder shown without a knowledge map page: the choose-an-app button with no
  /// folder open, else the project's name.
  static engine::WidgetRef placeholderPage(const KnowledgePageInputs& inputs);

  Props props;
};

}  // namespace tarvik
