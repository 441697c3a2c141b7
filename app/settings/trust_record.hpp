#pragma once

#include "app/contracts/workspace_trust.hpp"
#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace tarvik {

/// Why a trust decision was recorded last.
enum class TrustReason { created, cloned, opened, agentRun, settings };

/// How the trust list names the reason, e.g. "폴더를 열며 확인".
std::string_view trustReasonLabel(TrustReason reason);
/// The reason named exactly by `json` when it is such a text; `settings` for anything else.
TrustReason parseTrustReason(const nlohmann::ordered_json& json);

/// The user's trust decision for one repository. The key is the record's identity in the
/// stored map and is not part of its JSON form.
struct WorkspaceTrustRecord {
  using Instant = std::chrono::sys_time<std::chrono::microseconds>;

  /// The repository key's text.
  std::string key{};
  /// The repository root as resolved.
  std::string path{};
  WorkspaceTrust state = WorkspaceTrust::untrusted;
  TrustReason reason = TrustReason::settings;
  /// When it was written last, UTC.
  Instant at{};
  /// The remote address cleaned for display, when known.
  std::optional<std::string> remote{};

  /// Nothing unless `json` is an object with a non-empty text "path". Only "trusted"
  /// exactly is trusted; an unreadable time reads as the epoch; an empty remote as none.
  static std::optional<WorkspaceTrustRecord> fromJson(const std::string& key, const nlohmann::ordered_json& json);
  /// "path", "state", "reason", "at", then "remote" only when there is one.
  nlohmann::ordered_json toJson() const;

  /// "WorkspaceTrustRecord(" path ", " state ")".
  std::string toString() const;
  bool operator==(const WorkspaceTrustRecord&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const WorkspaceTrustRecord& record) {
  return out << record.toString();
}

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::TrustReason> {
  static constexpr std::string_view type = "TrustReason";
  static constexpr std::array<std::string_view, 5> values{"created", "cloned", "opened", "agentRun", "settings"};
};

template <>
struct std::hash<tarvik::WorkspaceTrustRecord> {
  std::size_t operator()(const tarvik::WorkspaceTrustRecord& r) const {
    return tarvik::platform::hashOf(r.key, r.path, r.state, r.reason, r.at.time_since_epoch().count(), r.remote);
  }
};
