#pragma once

#include "app/projects/deployment_controller.hpp"
#include "engine/painting/color.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// The one text look of the deployment screens.
struct DeploymentTextOptions {
  /// None: the theme's bright text colour.
  std::optional<engine::Color> color{};
  /// None: minus a hundredth of the size for the proportional face, 0 for the mono one.
  std::optional<double> letterSpacing{};
  double lineHeight = 1.5;
  /// None: as many lines as the text needs, never cut.
  std::optional<int> maxLines = 1;
  bool mono = false;
  double size = 14;
  engine::FontWeight weight = engine::FontWeight::normal;
};
engine::WidgetRef deploymentText(std::string text, DeploymentTextOptions options = {});

/// "방금", "N분 전", "N시간 전", "어제", or the month and day of `time` ("3월 7일") in the
/// zone the time is held in.
std::string deploymentRelative(const DateTime& time, const DateTime& now);

/// A 16 × 16 icon of the deployment screens ("undo-2", "external-link").
engine::WidgetRef deploymentAsset(const std::string& name);

/// The state badge of runs, history records and environments: success, else danger, else
/// running (an info badge with a small info dot), else a warning.
class DeploymentStatusBadge final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string label;
    bool success = false;
    bool danger = false;
    bool running = false;
  };
  explicit DeploymentStatusBadge(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// What one environment card shows.
struct DeploymentEnvironmentCardModel {
  DeploymentEnvironment environment = DeploymentEnvironment::development;
  bool healthy = false;
  std::string badge;
  std::string version;
  std::string line;
  std::string tooltip;
  bool operator==(const DeploymentEnvironmentCardModel&) const = default;
};

/// The card of `environment` over the snapshots (only `projectPath`'s when given): the
/// app whose last change there is the newest, its live version, and whether it answered
/// healthily within the last 30 seconds before `now`.
DeploymentEnvironmentCardModel deploymentEnvironmentCard(const std::vector<ProjectDeploymentSnapshot>& snapshots,
                                                         const std::optional<std::string>& projectPath,
                                                         DeploymentEnvironment environment, bool singleProject,
                                                         bool compact, const DateTime& now);

/// The three environment cards over given snapshots, in one row from 650 (times the text
/// scale) wide, stacked below that.
class DeploymentEnvironmentCardRow final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<ProjectDeploymentSnapshot> snapshots;
    std::optional<std::string> projectPath{};
    bool singleProject = false;
    bool compact = false;
    std::function<DateTime()> now = DateTime::nowUtc;
  };
  explicit DeploymentEnvironmentCardRow(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The environment cards following a controller's snapshots.
class DeploymentEnvironmentCards final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Must outlive the view.
    DeploymentController* controller = nullptr;
    std::optional<std::string> projectPath{};
    bool singleProject = false;
    bool compact = false;
    std::function<DateTime()> now = DateTime::nowUtc;
  };
  explicit DeploymentEnvironmentCards(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
