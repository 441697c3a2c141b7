#pragma once

#include "app/agent/managed_agent_host.hpp"
#include "app/agent/views/managed_handoff_dialog.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

/// What the new-session dialog hands its start callback.
struct ManagedSessionDraft {
  std::string project;
  ManagedAgentHost::ProviderKey provider;
  /// Trimmed.
  std::string prompt;
  bool fileApproval = true;
  /// Kept only while the chosen project is the one the selection was taken in.
  std::optional<ManagedEditorContext> editorContext;
};

/// The modal form that starts a managed session: app, agent (when there is a choice),
/// the first task and whether file changes wait for approval. It only collects and
/// checks; `onStart` starts the session and closes the dialog, and its failure stays in
/// the dialog as an error line. While it runs every control is disabled and the route
/// cannot be popped.
class ManagedNewSessionDialog final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Path and display name, in the order shown.
    std::vector<std::pair<std::string, std::string>> projects{};
    std::string currentProject{};
    ManagedProviderChoices providers{};
    std::optional<ManagedAgentHost::ProviderKey> initialProvider{};
    std::string ownerName{};
    std::optional<std::string> branch{};
    std::optional<ManagedEditorContext> editorContext{};
    std::optional<std::string> initialPrompt{};
    std::function<awaitable<void>(ManagedSessionDraft)> onStart{};
    std::function<void()> onClose{};
  };
  explicit ManagedNewSessionDialog(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
