#pragma once

#include "app/cloud/workspace/customer_login.hpp"
#include "app/cloud/workspace/customer_workspace_pages.hpp"

#include "engine/widgets/framework.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <optional>
#include <string>

namespace tarvik {

class CustomerController;
class CustomerServerService;

namespace platform {
class Clock;
}

/// The frame of the customer face of the product: the login screen while nobody is signed
/// in and nobody browses, else the top bar over a navigation sidebar (from 700 wide) or a
/// navigation row (narrower), the error and build notices, and the page the controller
/// names. On the editor page outside browse mode the editor draws its own app sidebar, so
/// the shell draws neither. Ctrl+K (and Super+K) opens the command search, or leaves
/// browse mode while browsing.
///
/// It owns the one full-stack controller, bound to the signed-in identity: a change of
/// identity resets it, and it is loaded once per visit of the apps or full-stack page. It
/// holds no business data; the session controller outlives it.
class CustomerWorkspace final : public engine::StatefulWidget {
 public:
  static constexpr double kSidebarWidth = 232;
  static constexpr double kCollapsedSidebarWidth = 64;
  /// The body width from which the sidebar shows in place of the navigation row.
  static constexpr double kSidebarBreakpoint = 700;

  struct Props {
    engine::Key key{};
    /// Not owned; both outlive the shell.
    CustomerServerService* server = nullptr;
    CustomerController* controller = nullptr;
    CustomerPreviewBuilder previewBuilder{};
    /// Opens the update dialog.
    std::function<void(engine::BuildContext&)> showUpdates{};
    CustomerWorkspacePages pages{};
    /// Opens outside addresses for the login screen.
    CustomerLogin::UrlOpener openUrl{};
    /// The loop the controller lives on, and the clock of the full-stack controller.
    boost::asio::any_io_executor executor{};
    platform::Clock* clock = nullptr;
  };
  explicit CustomerWorkspace(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The build notice's words while a followed build shows outside the editor page.
struct CustomerBuildNoticeText {
  std::string title;
  std::string text;
  /// The building project, which "진행 상황 보기" opens; none for a new app.
  std::optional<std::string> projectId;
  bool operator==(const CustomerBuildNoticeText&) const = default;
};

/// None unless `building` and `page` is not the editor.
std::optional<CustomerBuildNoticeText> customerBuildNotice(bool building, bool customizing,
                                                           const std::optional<std::string>& buildingProjectId,
                                                           CustomerPage page);

/// The build notice in the info tone, announced as a live region.
engine::WidgetRef customerBuildNoticeView(const CustomerBuildNoticeText& notice,
                                          std::function<void(std::string projectId)> onOpenProject);

/// The controller's message shows as "요청을 확인해 주세요" everywhere but on the editor page
/// and in the start flow, which show it themselves.
bool customerShowsErrorNotice(bool hasMessage, CustomerPage page, bool showsStart);

}  // namespace tarvik
