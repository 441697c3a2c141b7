#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::views {

/// Who used the AI budget: `detail` joins the actor's descriptions with " · " (empty when
/// there are none).
struct TarvikUsageActor {
  std::string name{};
  std::string detail{};
  int requests = 0;
  bool operator==(const TarvikUsageActor&) const = default;
};

/// One day of the usage chart: `label` reads month "월 " day "일".
struct TarvikUsageDay {
  std::string label{};
  int requests = 0;
  /// The day had warnings.
  bool warning = false;
  bool operator==(const TarvikUsageDay&) const = default;
};

/// What the usage overview shows: the period, the budget used, requests per day and per
/// actor, deployments and preview links.
struct TarvikUsageOverview {
  std::string periodLabel{};
  /// Share of the budget used, in percent; none without a budget.
  std::optional<int> usagePercent{};
  std::string usageCaption{};
  int requestCount = 0;
  std::string requestCaption{};
  std::vector<TarvikUsageDay> days{};
  std::vector<TarvikUsageActor> actors{};
  std::optional<int> deployments{};
  std::optional<int> productionDeployments{};
  std::optional<int> stagingDeployments{};
  std::optional<int> previewLinks{};
  int otherUsersRequests = 0;
  std::function<void()> onExport{};
  bool exporting = false;
  std::string note{};

  /// The decimal form with a comma before every group of three digits that ends the
  /// number: 1234567 → "1,234,567", 999 → "999", -1234 → "-1,234".
  static std::string number(long long value);
};

}  // namespace tarvik::views
