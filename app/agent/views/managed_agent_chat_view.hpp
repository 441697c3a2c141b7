#pragma once

#include "app/agent/managed_agent_file_bridge.hpp"
#include "app/agent/managed_agent_host.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace tarvik {

/// The active editor group and tab; another value means the user switched editors.
struct ManagedEditorIdentity {
  std::string group;
  std::string tab;
  bool operator==(const ManagedEditorIdentity&) const = default;
};

/// One managed conversation on screen: its messages, the changes of its latest turn
/// waiting for a decision, and the input for the next request. As a chat page it fills
/// the workbench's chat area; as a code panel it works on the code selected in the
/// editor (the base). It owns no conversation data: the host and the bridge rebuild it.
class ManagedAgentChatView final : public engine::StatefulWidget {
 public:
  using PresentedCallback = std::function<void(const std::set<std::string>&)>;
  struct Props {
    engine::Key key{};
    ManagedAgentHost* host = nullptr;
    std::string sessionId{};
    ManagedAgentFileBridge* bridge = nullptr;
    std::function<void()> onNewSession{};
    std::function<void(std::string)> onSelect{};
    std::function<void()> onBuilderChat{};
    /// Shows the review page in the task slot; none: the view pushes the page itself.
    std::function<void(PresentedCallback)> onOpenReview{};
    bool codePanel = false;
    /// For the code panel: whether it is on screen.
    bool panelShown = true;
    ManagedEditorIdentity editorIdentity{};
    /// Reads the active editor's selection; none when the active tab is not a file.
    std::function<awaitable<std::optional<ManagedEditorContext>>()> capture{};
    /// Fails when the selection no longer matches.
    std::function<awaitable<void>(ManagedEditorContext)> validate{};
  };
  explicit ManagedAgentChatView(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
