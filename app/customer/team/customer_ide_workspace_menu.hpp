#pragma once

#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <optional>
#include <string>

namespace tarvik {

class CustomerIdeWorkspaceController;

/// The first user-perceived character of `name` (a whole emoji sequence), for avatars.
std::string firstGraphemeOf(const std::string& name);

/// The workspace picker of the main window: a compact button naming the open team
/// workspace, opening a list of the catalogue with the invitation inbox and the creation of
/// a new workspace. It owns no data: it shows the controller's state and calls it.
class CustomerIdeWorkspaceMenu final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Must outlive the view.
    CustomerIdeWorkspaceController* controller = nullptr;
    /// How many apps this computer lists in the open workspace; when given, the open
    /// workspace's item counts these instead of the catalogue's figure, which knows only
    /// the apps the cloud holds.
    std::optional<int> openWorkspaceAppCount{};
  };
  explicit CustomerIdeWorkspaceMenu(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// Shows the create-workspace dialog, which a tap outside does not close; after a create
/// it closes and then switches to the new workspace. Completes when the dialog closes.
awaitable<void> showCreateIdeWorkspace(engine::BuildContext& context, CustomerIdeWorkspaceController& controller);

}  // namespace tarvik
