#pragma once

#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik {

class StoreScreenshotsController;
class WorkspaceTrustStore;

/// Opens an https address or a local folder in the desktop's default application through
/// `xdg-open`; anything else is refused. Returns whether it was handed over.
bool openStoreAddressExternally(StoreScreenshotsController& controller, const std::string& address);

/// The store-screenshots destination: a header and, for the open project, the four step
/// cards; without a project it asks for one. Starts the readiness probe and the device
/// and capture refreshes when shown.
class StoreScreenshotsPage final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    StoreScreenshotsController* controller = nullptr;
    std::optional<std::string> workspacePath{};
    std::function<void()> chooseProject{};
    std::function<void()> openAgentSettings{};
    /// Bumped on every save of the agent settings; a change asks for a fresh probe.
    int agentSettingsRevision = 0;
    std::function<awaitable<std::optional<std::string>>()> pickFolder{};
    const WorkspaceTrustStore* trustStore = nullptr;
    /// The desktop's opener when absent.
    std::function<void(std::string)> openExternally{};
  };
  explicit StoreScreenshotsPage(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
