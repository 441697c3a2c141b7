#pragma once

#include "app/cloud/customer_controller.hpp"
#include "app/customer/controllers/customer_remote_controller.hpp"
#include "app/design/components/components/control/command.hpp"
#include "platform/async/awaitable.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace tarvik {

struct CustomerProject;

/// What choosing a palette entry asks for.
struct CustomerOpenProject {
  std::string projectId;
  bool operator==(const CustomerOpenProject&) const = default;
};
struct CustomerOpenRemoteProject {
  std::string remoteProjectId;
  bool operator==(const CustomerOpenRemoteProject&) const = default;
};
struct CustomerRunRemoteCommand {
  CustomerRemoteCommand command;
  bool operator==(const CustomerRunRemoteCommand&) const = default;
};
struct CustomerOpenPage {
  CustomerPage page;
  bool operator==(const CustomerOpenPage&) const = default;
};
struct CustomerUnknownChoice {
  bool operator==(const CustomerUnknownChoice&) const = default;
};
using CustomerCommandChoice =
    std::variant<CustomerOpenProject, CustomerOpenRemoteProject, CustomerRunRemoteCommand, CustomerOpenPage,
                 CustomerUnknownChoice>;

/// The palette's groups, in order: "내 앱" (the user's apps), "풀스택 앱" (ready full-stack
/// apps, then `remoteCommands`; only when `remoteCommands` is not empty) and "메뉴". Empty
/// groups are left out.
std::vector<kit::CommandGroup> customerCommandGroups(const std::vector<CustomerProject>& projects,
                                                     const std::vector<CustomerRemoteProject>& remoteProjects,
                                                     const std::vector<CustomerRemoteCommand>& remoteCommands);

/// What an entry's value asks for; only the value's prefix is cut, so ids may hold ":".
CustomerCommandChoice customerCommandChoice(const std::string& value);

/// The customer workspace's keyboard palette over the user's apps, the full-stack apps and
/// commands, and the menu pages. Choosing closes it (`onClose`) before the choice runs.
class CustomerCommandSearch final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Not owned.
    CustomerController* controller = nullptr;
    /// Not owned; none when the workspace has no full-stack identity.
    CustomerRemoteController* remote = nullptr;
    std::function<void(CustomerRemoteCommand)> onRunRemote{};
    std::function<void(std::string)> onOpenRemote{};
    std::function<void()> onClose{};
  };
  explicit CustomerCommandSearch(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// Opens the palette in a dialog over `context`; completes when it closes.
awaitable<void> showCustomerCommandSearch(engine::BuildContext& context, CustomerController& controller,
                                          CustomerRemoteController* remote,
                                          std::function<void(CustomerRemoteCommand)> onRunRemote,
                                          std::function<void(std::string)> onOpenRemote);

}  // namespace tarvik
