#pragma once

// The company AI budget and the month's usage report. Money is micro-KRW; calendar days are
// Korean days (the UTC date of an instant plus nine hours). Parsers refuse a reply whole
// with a `FormatError` naming the broken rule, a `CustomerTypeError` for a mistyped member
// or the date parser's `FormatError`.

#include "app/contracts/json.hpp"
#include "app/contracts/wire/iso_time.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

struct CustomerCompanyUsage {
  std::int64_t limitMicroKrw = 0;
  std::int64_t spentMicroKrw = 0;
  std::int64_t reservedMicroKrw = 0;
  Microseconds periodEnd{};
  bool pricingCurrent = false;

  /// `periodEnd` plus nine hours: its UTC date is the Korean date the budget starts again.
  Microseconds resetsAtSeoul() const;
  bool operator==(const CustomerCompanyUsage&) const = default;

  static CustomerCompanyUsage fromJson(const Json& object);
};

struct CustomerUsageDay {
  /// Midnight UTC of the Korean date of the entry.
  Microseconds day{};
  std::int64_t requests = 0;
  /// Calls that need their cost confirmed; at most `requests`.
  std::int64_t warnings = 0;
  bool operator==(const CustomerUsageDay&) const = default;
};

struct CustomerUsageActor {
  std::string name;
  std::vector<std::string> models;
  std::int64_t requests = 0;
  bool operator==(const CustomerUsageActor&) const = default;
};

struct CustomerCompanyUsageReport {
  Microseconds periodStart{};
  Microseconds periodEnd{};
  Microseconds asOf{};
  std::int64_t requests = 0;
  std::int64_t previousRequests = 0;
  std::int64_t pendingRequests = 0;
  std::int64_t actorCount = 0;
  /// One entry per Korean day from the period's start to the day of `asOf`, gaps filled.
  std::vector<CustomerUsageDay> days;
  /// At most 20, in the order received.
  std::vector<CustomerUsageActor> actors;
  std::optional<std::int64_t> limitMicroKrw;
  std::int64_t spentMicroKrw = 0;
  std::int64_t reservedMicroKrw = 0;
  std::optional<bool> pricingCurrent;
  std::optional<std::int64_t> deployments;
  std::optional<std::int64_t> productionDeployments;
  std::optional<std::int64_t> stagingDeployments;
  std::optional<std::int64_t> previewLinks;

  /// The calls of people and agents not listed.
  std::int64_t otherRequests() const;
  std::string requestCaption() const;
  std::string usageCaption() const;
  /// "M월 D일 ~ M월 D일" over the Korean dates of the period, its end day excluded.
  std::string periodLabel() const;
  /// The report for a spreadsheet: a byte-order mark, CRLF rows, every cell quoted and
  /// cells that a spreadsheet would take for a formula prefixed with an apostrophe.
  std::string toCsv() const;
  bool operator==(const CustomerCompanyUsageReport&) const = default;

  static CustomerCompanyUsageReport fromJson(const Json& object);
};

}  // namespace tarvik
