#pragma once

#include "app/projects/deployment_controller.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// How a history record's state reads: its text and badge flags.
struct DeploymentRecordState {
  std::string text;
  bool success = false;
  bool danger = false;
  bool operator==(const DeploymentRecordState&) const = default;
};
/// A verified rollback reads "롤백됨"; "failure" is the danger tone, "error" a warning.
DeploymentRecordState deploymentRecordState(const DeploymentHistoryRecord& record);

/// One listed record with the snapshot it belongs to.
struct DeploymentHistoryRow {
  const ProjectDeploymentSnapshot* snapshot = nullptr;
  const DeploymentHistoryRecord* record = nullptr;
};
/// Every record of the snapshots (only `projectPath`'s when given) whose environment is
/// named `filter`, or all for "all", newest first. The rows point into `snapshots`.
std::vector<DeploymentHistoryRow> deploymentHistoryRows(const std::vector<ProjectDeploymentSnapshot>& snapshots,
                                                        const std::optional<std::string>& projectPath,
                                                        const std::string& filter);

/// The version label of a record: the catalog's label for its revision, else the first
/// seven characters.
std::string deploymentRecordVersion(const ProjectDeploymentSnapshot& snapshot, const DeploymentHistoryRecord& record);

using DeploymentHistoryOpen = std::function<void(const ProjectDeploymentSnapshot&, const DeploymentHistoryRecord&)>;

/// The deployment records over given snapshots: with `projectPath`, one app's list with a
/// "새 배포" button; without, every app's with an environment filter and a column header.
/// Rows, "자세히" and "새 배포" are disabled while `busy`.
class DeploymentHistoryList final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<ProjectDeploymentSnapshot> snapshots;
    bool busy = false;
    std::optional<std::string> projectPath{};
    /// "all", "production" or "staging".
    std::string filter = "all";
    std::function<void(std::string)> onFilterChanged{};
    std::function<void()> onNewDeployment{};
    DeploymentHistoryOpen onOpen{};
    std::function<DateTime()> now = DateTime::nowUtc;
  };
  explicit DeploymentHistoryList(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The history list following a controller.
class DeploymentHistory final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Must outlive the view.
    DeploymentController* controller = nullptr;
    std::optional<std::string> projectPath{};
    std::string filter = "all";
    std::function<void(std::string)> onFilterChanged{};
    std::function<void()> onNewDeployment{};
    DeploymentHistoryOpen onOpen{};
    std::function<DateTime()> now = DateTime::nowUtc;
  };
  explicit DeploymentHistory(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
