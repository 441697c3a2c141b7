#pragma once

#include "app/cloud/customer_controller.hpp"
#include "app/customer/controllers/customer_remote_controller.hpp"

#include "engine/widgets/framework.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik {

class CustomerServerService;
struct CustomerProject;

namespace platform {
class Clock;
class TaskSet;
}  // namespace platform

/// Makes the preview web view for an address and port; the shell only hands it on.
using CustomerPreviewBuilder = std::function<engine::WidgetRef(const std::string& url, int port)>;

/// What each page of the customer workspace is built from. The shell fills these from its
/// controller and its own view state; the page views read them unchanged.
struct CustomerBrowseEditorArgs {
  /// Leaves browse mode for the login screen.
  std::function<void()> onSignIn{};
  /// The short name of the example app now shown.
  std::function<void(std::string)> onExample{};
};

struct CustomerEditorArgs {
  CustomerController* controller = nullptr;
  bool sidebarCollapsed = false;
  CustomerPreviewBuilder previewBuilder{};
};

struct CustomerBaseStartArgs {
  CustomerController* controller = nullptr;
  /// None while starting is not possible.
  std::function<void()> onStart{};
  CustomerPreviewBuilder previewBuilder{};
};

struct CustomerProjectsArgs {
  CustomerController* controller = nullptr;
  bool home = false;
  /// None while a build runs.
  std::function<void()> onNewApp{};
  std::function<void(const CustomerProject&)> onOpen{};
  std::function<void(const CustomerProject&)> onShare{};
  CustomerPreviewBuilder previewBuilder{};
  /// The full-stack apps shown with the apps, or none.
  engine::WidgetRef remoteSection{};
};

struct CustomerRemoteWorkspaceArgs {
  CustomerRemoteController* remote = nullptr;
  bool enabled = false;
  CustomerRemoteView view = CustomerRemoteView::list;
  std::function<void(CustomerRemoteView)> onViewChanged{};
  CustomerPreviewBuilder previewBuilder{};
  /// The list renders as a section inside the apps page.
  bool section = true;
};

struct CustomerShareArgs {
  CustomerController* controller = nullptr;
  bool wide = false;
};

struct CustomerKnowledgeArgs {
  std::string projectId{};
  std::string projectName{};
  CustomerServerService* server = nullptr;
};

struct CustomerFeedbackArgs {
  CustomerServerService* server = nullptr;
};

struct CustomerSettingsArgs {
  CustomerController* controller = nullptr;
};

struct CustomerInvitationsArgs {
  CustomerController* controller = nullptr;
  CustomerServerService* server = nullptr;
  std::string userId{};
  std::function<std::optional<std::string>()> currentUserId{};
  std::function<bool()> canAccept{};
};

/// Where the shell keeps the full-stack controller and how it drives it. The program's
/// form owns a `CustomerRemoteController` and runs its loads on the loop; tests replace
/// `reset` and `load` to count them.
class CustomerRemoteSlot {
 public:
  CustomerRemoteSlot(CustomerServerService& server, boost::asio::any_io_executor executor, platform::Clock& clock);
  virtual ~CustomerRemoteSlot();
  CustomerRemoteSlot(const CustomerRemoteSlot&) = delete;
  CustomerRemoteSlot& operator=(const CustomerRemoteSlot&) = delete;

  CustomerRemoteController& controller() { return *controller_; }
  /// Drops what was loaded for the previous identity.
  virtual void reset();
  /// Fetches the full-stack snapshot.
  virtual void load();

 private:
  std::unique_ptr<CustomerRemoteController> controller_;
  std::unique_ptr<platform::TaskSet> tasks_;
};

/// The views and openers the customer workspace hosts, built by the pages' own libraries.
/// A page left empty shows a plain placeholder that names it; an opener left empty opens
/// a placeholder dialog (`showInvitations`) or does nothing (the full-stack commands).
struct CustomerWorkspacePages {
  template <class Args>
  using Builder = std::function<engine::WidgetRef(engine::BuildContext&, const Args&)>;

  Builder<CustomerBrowseEditorArgs> browseEditor{};
  Builder<CustomerEditorArgs> baseEditor{};
  Builder<CustomerEditorArgs> editor{};
  Builder<CustomerBaseStartArgs> baseStart{};
  Builder<CustomerProjectsArgs> projects{};
  Builder<CustomerRemoteWorkspaceArgs> remoteWorkspace{};
  /// The share page; it reports where its publishing area stands with a
  /// `CustomerPublishingLocationNotification`.
  Builder<CustomerShareArgs> share{};
  Builder<CustomerKnowledgeArgs> knowledge{};
  Builder<CustomerFeedbackArgs> feedback{};
  Builder<CustomerSettingsArgs> settings{};

  /// Opens the invitation inbox in a dialog.
  std::function<void(engine::BuildContext&, const CustomerInvitationsArgs&)> showInvitations{};
  /// Opens a full-stack app: runs `shown` (which shows the full-stack page), then opens it.
  std::function<void(CustomerRemoteController&, const std::string& remoteProjectId, std::function<void()> shown)>
      openRemote{};
  /// Runs a full-stack command of the palette; `shown` shows the full-stack page.
  std::function<void(engine::BuildContext&, CustomerRemoteController&, CustomerRemoteCommand,
                     std::function<void()> shown)>
      runRemote{};
  /// Makes the full-stack slot; none makes the program's form.
  std::function<std::unique_ptr<CustomerRemoteSlot>(CustomerServerService&)> makeRemote{};
};

/// The placeholder shown for a page that is not built into this program: the page's name,
/// muted, in the middle (key "customer.placeholder." followed by the name).
engine::WidgetRef customerPagePlaceholder(const std::string& name);

}  // namespace tarvik
