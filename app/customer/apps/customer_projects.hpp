#pragma once

#include "app/cloud/workspace/customer_workspace_pages.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"

#include "engine/foundation/geometry.hpp"
#include "engine/widgets/framework.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

class CustomerController;
struct CustomerProject;
struct CustomerRevision;
struct CustomerSnapshot;

/// How the app cards share a row `width` wide. On the apps page, while there are fewer
/// apps than columns, each app card is `extra` wider than the new-app card (`widened`
/// cards in all); otherwise every card is `cardWidth`.
struct CustomerProjectGrid {
  int columns = 1;
  int widened = 0;
  double extra = 0;
  /// The new-app card's width, and every card's when none is widened.
  double cardWidth = 0;
  bool operator==(const CustomerProjectGrid&) const = default;
};
CustomerProjectGrid customerProjectGrid(double width, bool home, std::size_t apps);

/// Columns of the home summary's four tiles.
int customerProjectSummaryColumns(double width);

/// The home panels side by side from this content width; stacked below it.
inline constexpr double kCustomerProjectsSideBySideFrom = 1050;
/// Both home panels' minimum height beside each other, for the page's height.
double customerProjectsPanelMinHeight(double pageHeight);

/// "오늘", "어제", else "M월 D일" (no year, no leading zeros), by local calendar dates.
std::string customerProjectDay(platform::WallTime time, platform::WallTime now);

/// An app's preview link still opens at `now`.
bool customerProjectLinkOpen(const CustomerProject& project, platform::WallTime now);

/// The newest `limit` revisions of all apps, newest first, each with its app.
std::vector<std::pair<const CustomerProject*, const CustomerRevision*>> customerRecentRevisions(
    const std::vector<CustomerProject>& projects, std::size_t limit = 8);

/// The ids of the preview areas that overlap `viewport` (all rectangles in one space).
/// Only these hold a live page; the rest show the last frame their page drew.
std::set<std::string> customerLivePreviews(const std::vector<std::pair<std::string, engine::Rect>>& areas,
                                           const engine::Rect& viewport);

/// The customer's catalogue of apps: with `home` the overview with four counters, the
/// apps panel and the newest revisions; otherwise the apps page with a card per app, a
/// new-app card and the full-stack apps below them. Everything it shows comes from the
/// session controller's snapshot, taken afresh (with the current time) at each build.
///
/// An app card shows the app's running preview in a phone frame while its preview area is
/// on screen; once scrolled away it releases the page and shows the last frame it drew.
/// Preview addresses are opened only under the editor's rule (https, or http on a loopback
/// host); another one shows as no preview yet.
///
/// Keys: "customer.projects-panel", "customer.revisions-panel", "customer.projects.new",
/// "customer.projects.new-card", "customer.preview." + id, "customer.preview-frame." + id,
/// "customer.project." + id, "customer.project.menu." + id, "customer.project.open." + id,
/// "customer.project.share." + id, "customer.revision." + revision id.
class CustomerProjects final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Not owned; outlives the page.
    CustomerController* controller = nullptr;
    bool home = false;
    /// None while a new app cannot be started.
    std::function<void()> onNewApp{};
    std::function<void(const CustomerProject&)> onOpen{};
    std::function<void(const CustomerProject&)> onShare{};
    CustomerPreviewBuilder previewBuilder{};
    /// Shown below the cards on the apps page only.
    engine::WidgetRef remoteSection{};
  };
  explicit CustomerProjects(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The home overview's four counters: apps, saved revisions, apps with a preview and open
/// links.
class CustomerProjectSummary final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    CustomerController* controller = nullptr;
  };
  explicit CustomerProjectSummary(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// Asks for the app's exact name and deletes it through the controller. The dialog closes
/// itself when another account signs in, and, unless its own delete is under way, when the
/// app leaves the snapshot; a failed delete keeps it open with the error and the typed
/// name. Completes when the dialog has closed. Key "customer.project.delete-dialog".
awaitable<void> showCustomerProjectDeleteDialog(engine::BuildContext& context, CustomerController& controller,
                                                CustomerProject project);

/// The customer workspace's apps page and home overview.
CustomerWorkspacePages::Builder<CustomerProjectsArgs> customerProjectsPage();

}  // namespace tarvik
