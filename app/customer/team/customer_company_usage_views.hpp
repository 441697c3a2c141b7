#pragma once

#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tarvik {

class UnconfiguredCustomerService;
struct CustomerCompanyUsageReport;

/// Whole percent of `limit` that `spent` and `reserved` use, truncated toward zero; the
/// product is formed in 128 bits, so amounts up to the records' bounds never wrap. Past the
/// range of `int` it stays at its largest value. None without a positive limit.
std::optional<int> companyUsagePercent(std::int64_t spent, std::int64_t reserved, std::int64_t limit);
/// The same share as a fraction, unclamped.
std::optional<double> companyUsageFraction(std::int64_t spent, std::int64_t reserved, std::int64_t limit);
/// "tarvik-ai-usage-YYYY-MM.csv" of the report's Korean month.
std::string companyUsageCsvName(const CustomerCompanyUsageReport& report);

/// The sidebar's card of the company's monthly AI budget; reloads every 60 seconds and when
/// the window gains focus.
class CustomerCompanyUsageCard final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Must outlive the view.
    UnconfiguredCustomerService* service = nullptr;
    bool offline = false;
  };
  explicit CustomerCompanyUsageCard(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The month's usage report with its CSV export; reloads like the card.
class CustomerCompanyUsagePage final : public engine::StatefulWidget {
 public:
  /// Saves the text the producer gives under a suggested name; true when a file was
  /// written. A producer giving none writes nothing.
  using SaveCsv = std::function<awaitable<bool>(std::string name, std::function<std::optional<std::string>()> text)>;
  struct Props {
    engine::Key key{};
    UnconfiguredCustomerService* service = nullptr;
    bool offline = false;
    SaveCsv saveCsv{};
  };
  explicit CustomerCompanyUsagePage(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
