#pragma once

#include "app/cloud/workspace/customer_workspace_pages.hpp"
#include "app/customer/controllers/customer_remote_controller.hpp"

#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik {

/// The full-stack apps as hosts embed them: the list of the user's apps, or one app (its
/// create page while it is being made, else its editor), switched by the host's view or,
/// when the host gives none, by the workspace's own.
///
/// Embedded (the customer workspace shell), the list is the bare section and the host
/// loads the controller. As a full page (the development environment), the workspace loads
/// the controller whenever it shows the list, shows loading, failure and unavailable
/// panels on the dark page background, and starts creating the app named by
/// `initialName` once, when the first answer allows it.
class CustomerRemoteWorkspace final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// None: the workspace counts as not enabled. Must outlive the view.
    CustomerRemoteController* controller = nullptr;
    /// Server work is allowed for the signed-in user.
    bool enabled = false;
    /// None: the workspace keeps its own view, starting at the list.
    std::optional<CustomerRemoteView> view{};
    std::function<void(CustomerRemoteView)> onViewChanged{};
    CustomerPreviewBuilder previewBuilder{};
    bool embedded = false;
    std::optional<std::string> initialName{};
  };
  explicit CustomerRemoteWorkspace(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// Runs `shown` (the caller switches to the app view), then opens `appId`.
  static awaitable<void> open(CustomerRemoteController& controller, std::string appId, std::function<void()> shown);
  /// Runs `command`; only `create` runs `shown` after starting the creation. The
  /// conversations and history commands open their dialogs over `context`.
  static void run(engine::BuildContext& context, CustomerRemoteController& controller, CustomerRemoteCommand command,
                  std::function<void()> shown);
  /// Leaves the open app, then runs `left`.
  static void leave(CustomerRemoteController& controller, const std::function<void()>& left);

  Props props;
};

/// The user's full-stack apps with their commands; nothing unless the service is known to
/// be available.
class CustomerRemoteSection final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    CustomerRemoteController* controller = nullptr;
    std::function<void()> onCreate{};
    std::function<void(const CustomerRemoteProject&)> onOpen{};
    /// A rule above the section.
    bool divided = true;
  };
  explicit CustomerRemoteSection(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The app view: the create page, the editor, or a panel while the feature is loading,
/// unavailable or refused. Polling runs while it is on screen.
class CustomerRemotePage final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    CustomerRemoteController* controller = nullptr;
    std::function<void(CustomerRemoteCommand)> onCommand{};
    std::function<void()> onLeave{};
    CustomerPreviewBuilder previewBuilder{};
    std::string initialName{};
  };
  explicit CustomerRemotePage(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The shell's full-stack page builder and openers.
CustomerWorkspacePages::Builder<CustomerRemoteWorkspaceArgs> customerRemoteWorkspacePage();
std::function<void(CustomerRemoteController&, const std::string&, std::function<void()>)> customerOpenRemote(
    boost::asio::any_io_executor executor);
std::function<void(engine::BuildContext&, CustomerRemoteController&, CustomerRemoteCommand, std::function<void()>)>
customerRunRemote();

/// The full page of the development environment: the workspace on its own view, with the
/// name of an app to create when one was handed over.
engine::WidgetRef customerRemoteAppsPage(CustomerRemoteController& controller, bool serverAllowed,
                                         const std::optional<std::string>& pendingName,
                                         CustomerPreviewBuilder previewBuilder = nullptr);

}  // namespace tarvik
