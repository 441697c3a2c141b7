#pragma once

#include "app/agent_team/agent_resource_monitor.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/widgets/framework.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvik {

class AgentTeamFeature;

/// The resource manager dialog over one monitor: the process view (CPU and memory per
/// project, task and terminal, with trends) and the cleanup view (folder sizes, removal
/// checks, selection and removal of agent worktrees). While `visibility` says the
/// application is hidden the monitor is paused; it starts again when it is shown.
class ResourceManager final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    ResourceMonitor* monitor = nullptr;
    /// None: always visible.
    engine::ValueListenable<bool>* visibility = nullptr;
    /// Closes the dialog.
    std::function<void()> onClose{};
  };
  explicit ResourceManager(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The three summary figures above either view of the dialog.
class ResourceOverview final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    const ResourceMonitor* monitor = nullptr;
    bool cleanup = false;
  };
  explicit ResourceOverview(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// A trend line of `values` scaled to the largest (at least 1); nothing with fewer than
/// two values.
class ResourceSparkline final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<double> values{};
    std::uint32_t color = 0xFFB1B5BA;
  };
  explicit ResourceSparkline(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The button that opens the agent team, builds a monitor for this one opening and shows
/// the resource manager; disabled while the dialog is open.
class ResourceManagerButton final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    AgentTeamFeature* feature = nullptr;
    /// The application state's own rows: projects, the open folder, terminal sessions.
    std::function<std::vector<ResourceWorkspace>()> rows{};
    /// Opens a folder as the workbench folder.
    std::function<void(std::string path)> openFolder{};
    /// None: always visible.
    engine::ValueListenable<bool>* visibility = nullptr;
  };
  explicit ResourceManagerButton(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The total size of `rows` that have a size in `sizes`, a folder inside another measured
/// folder counted once (with the outer one).
std::int64_t resourceSizeOf(const std::vector<ResourceWorkspace>& rows, const std::map<std::string, std::int64_t>& sizes);

/// "—" for none, else the percentage with one decimal and "%".
std::string resourceCpuText(std::optional<double> percent);

}  // namespace tarvik
