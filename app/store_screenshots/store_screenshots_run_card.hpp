#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>
#include <string>

namespace tarvik {

class StoreScreenshotsController;
class WorkspaceTrustStore;

/// Step ④: the request Claude Code will get, the start and stop of the run, its terminal,
/// the hosts the proxy refused (to allow and resume) and where the results are.
class StoreScreenshotsRunCard final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    StoreScreenshotsController* controller = nullptr;
    std::string workspacePath;
    double terminalHeight = 360;
    std::function<void(std::string)> openExternally{};
    /// Asked before a start; without one the run's own trust check decides.
    const WorkspaceTrustStore* trustStore = nullptr;
  };
  explicit StoreScreenshotsRunCard(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
