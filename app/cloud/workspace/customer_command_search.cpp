#include "app/cloud/workspace/customer_command_search.hpp"

#include "app/cloud/customer_records.hpp"
#include "app/cloud/workspace/customer_dialog.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "platform/base/enum_names.hpp"
#include "platform/base/overloaded.hpp"

#include "engine/widgets/basic.hpp"

#include <array>

namespace tarvik {

namespace {

constexpr std::string_view kProjectPrefix = "project:";
constexpr std::string_view kRemoteProjectPrefix = "remote-project:";
constexpr std::string_view kRemoteCommandPrefix = "remote-command:";

constexpr std::array<std::pair<std::string_view, CustomerPage>, 5> kCustomerMenuPages{{{"홈", CustomerPage::home},
                                                                                      {"내 앱", CustomerPage::apps},
                                                                                      {"공유", CustomerPage::share},
                                                                                      {"지식", CustomerPage::knowledge},
                                                                                      {"설정", CustomerPage::settings}}};

/// The command's bare name ("restart"), without the type its printed form starts with.
std::string remoteCommandName(CustomerRemoteCommand command) {
  std::string printed = toString(command);
  const auto dot = printed.rfind('.');
  return dot == std::string::npos ? printed : printed.substr(dot + 1);
}

kit::CommandItem commandEntry(std::string value, std::string label) {
  return kit::CommandItem{.value = std::move(value), .label = std::move(label)};
}

class CustomerCommandSearchState final : public engine::State<CustomerCommandSearch> {
 public:
  void initState() override {
    subscription_ = widget().props.controller->addListener([this] { setState(); });
    if (widget().props.remote) {
      remoteSubscription_ =
          widget().props.remote->addListener([this] { setState(); });
    }
  }
  void dispose() override {
    subscription_ = {};
    remoteSubscription_ = {};
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& props = widget().props;
    const CustomerController& controller = *props.controller;
    static const std::vector<CustomerProject> kNoProjects;
    const auto& projects = controller.snapshot() ? controller.snapshot()->projects : kNoProjects;
    std::vector<CustomerRemoteProject> remoteProjects;
    std::vector<CustomerRemoteCommand> commands;
    if (props.remote) {
      commands = availableCommands(*props.remote, controller.page() == CustomerPage::fullstack);
      if (const auto& snapshot = props.remote->snapshot()) remoteProjects = snapshot->projects;
    }
    return CustomerDialog(
        {.children = {kit::Command({.key = engine::ValueKey(std::string("customer.command-search")),
                                    .groups = customerCommandGroups(projects, remoteProjects, commands),
                                    .query = query_,
                                    .placeholder = "앱 검색 · 메뉴 이동",
                                    .emptyTitle = "검색 결과가 없어요",
                                    .emptyDescription = "다른 이름으로 찾아보세요.",
                                    .onQueryChanged = [this](const std::string& q) { setState([&] { query_ = q; }); },
                                    .onSelect = [this](const std::string& value) { choose(value); },
                                    .onDismiss = props.onClose})},
         .maxWidth = 520});
  }

 private:
  void choose(const std::string& value) {
    // Copied first: closing the dialog may destroy this state.
    const CustomerCommandSearch::Props props = widget().props;
    if (props.onClose) props.onClose();
    std::visit(platform::Overloaded{
                   [&](const CustomerOpenRemoteProject& c) {
                     if (props.onOpenRemote) props.onOpenRemote(c.remoteProjectId);
                   },
                   [&](const CustomerRunRemoteCommand& c) {
                     if (props.onRunRemote) props.onRunRemote(c.command);
                   },
                   [&](const CustomerOpenProject& c) {
                     props.controller->setSelectedProjectId(c.projectId);
                     props.controller->navigate(CustomerPage::editor);
                   },
                   [&](const CustomerOpenPage& c) { props.controller->navigate(c.page); },
                   [](const CustomerUnknownChoice&) {},
               },
               customerCommandChoice(value));
  }

  std::string query_;
  platform::Subscription subscription_;
  platform::Subscription remoteSubscription_;
};

}  // namespace

std::vector<kit::CommandGroup> customerCommandGroups(const std::vector<CustomerProject>& projects,
                                                     const std::vector<CustomerRemoteProject>& remoteProjects,
                                                     const std::vector<CustomerRemoteCommand>& remoteCommands) {
  std::vector<kit::CommandGroup> groups;
  if (!projects.empty()) {
    kit::CommandGroup apps{.heading = "내 앱"};
    apps.items.reserve(projects.size());
    for (const auto& project : projects) {
      apps.items.push_back(commandEntry(std::string(kProjectPrefix) + project.id, project.name));
    }
    groups.push_back(std::move(apps));
  }
  if (!remoteCommands.empty()) {
    kit::CommandGroup remote{.heading = "풀스택 앱"};
    for (const auto& project : remoteProjects) {
      if (project.state == "ready") {
        remote.items.push_back(commandEntry(std::string(kRemoteProjectPrefix) + project.id, project.name));
      }
    }
    for (const auto command : remoteCommands) {
      remote.items.push_back(commandEntry(std::string(kRemoteCommandPrefix) + remoteCommandName(command), label(command)));
    }
    groups.push_back(std::move(remote));
  }
  kit::CommandGroup menu{.heading = "메뉴"};
  for (const auto& [text, page] : kCustomerMenuPages) {
    menu.items.push_back(commandEntry(std::string(platform::enumValueName(page)), std::string(text)));
  }
  groups.push_back(std::move(menu));
  return groups;
}

CustomerCommandChoice customerCommandChoice(const std::string& value) {
  const std::string_view v = value;
  if (v.starts_with(kRemoteProjectPrefix)) return CustomerOpenRemoteProject{value.substr(kRemoteProjectPrefix.size())};
  if (v.starts_with(kRemoteCommandPrefix)) {
    const std::string_view name = v.substr(kRemoteCommandPrefix.size());
    for (int i = 0; i <= static_cast<int>(CustomerRemoteCommand::cancelTurn); ++i) {
      const auto command = static_cast<CustomerRemoteCommand>(i);
      if (remoteCommandName(command) == name) return CustomerRunRemoteCommand{command};
    }
    return CustomerUnknownChoice{};
  }
  if (v.starts_with(kProjectPrefix)) return CustomerOpenProject{value.substr(kProjectPrefix.size())};
  if (const auto page = platform::enumFromName<CustomerPage>(v)) return CustomerOpenPage{*page};
  return CustomerUnknownChoice{};
}

std::unique_ptr<engine::StateBase> CustomerCommandSearch::createState() const {
  return std::make_unique<CustomerCommandSearchState>();
}

awaitable<void> showCustomerCommandSearch(engine::BuildContext& context, CustomerController& controller,
                                          CustomerRemoteController* remote,
                                          std::function<void(CustomerRemoteCommand)> onRunRemote,
                                          std::function<void(std::string)> onOpenRemote) {
  CustomerController* c = &controller;
  kit::DialogBuilder builder = [c, remote, onRunRemote, onOpenRemote](engine::BuildContext&) -> engine::WidgetRef {
    return engine::Builder({.builder = [=](engine::BuildContext& inner) -> engine::WidgetRef {
      return CustomerCommandSearch({.controller = c,
                                    .remote = remote,
                                    .onRunRemote = onRunRemote,
                                    .onOpenRemote = onOpenRemote,
                                    .onClose = [&inner] { kit::closeDialogRouteOf(inner, std::any(true)); }});
    }});
  };
  const auto route = kit::showDialog(std::move(builder), context, kit::ShowDialogOptions{});
  co_await route->result<bool>();
}

}  // namespace tarvik
