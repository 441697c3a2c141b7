#pragma once

#include "devcloud/devcloud_store.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace tarvik::platform {
struct HttpServerResponse;
}  // namespace tarvik::platform

namespace tarvik::devcloud {

/// The company's AI usage ("customerAccount/companyUsage" and "usageReport"). devcloud
/// is one company: every build it accepts counts as one AI request of the account that
/// asked, on the Korean day of its arrival, and stays counted when the app is deleted.
/// devcloud keeps no price table, so amounts are zero and the prices are reported as not
/// current. Without a company budget set by the operator both methods answer
/// "configured" false.
class DevCloudUsage {
 public:
  DevCloudUsage(SqliteDatabase& database, WallClock now);

  std::optional<platform::HttpServerResponse> handle(const std::string& method, const Account& account,
                                                     const nlohmann::ordered_json& body);

  /// The monthly company budget in micro-KRW (none: not configured). Must be positive.
  void setCompanyBudget(std::optional<std::int64_t> microKrw);

 private:
  std::optional<std::int64_t> budget();
  nlohmann::ordered_json report(std::int64_t limit);

  SqliteDatabase& database_;
  WallClock now_;
};

}  // namespace tarvik::devcloud
