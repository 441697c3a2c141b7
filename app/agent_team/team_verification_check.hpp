#pragma once

#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvik {

/// The checks of a verification, in the order they run, are stored and are shown.
enum class TeamCheck { analyze, unit, golden, integration };

/// The label the verification pane shows ("정적 분석", "단위 테스트", ...).
std::string_view teamCheckLabel(TeamCheck check);
/// `unit`, `golden` and `integration`: the checks that run tests and carry test counts.
bool isTestCheck(TeamCheck check);

/// Where one check of an attempt stands. Every state but `notRun` and `running` is final;
/// only `passed` and `noTarget` let the next check run.
enum class TeamCheckState {
  notRun,
  running,
  passed,
  failed,
  noTarget,
  unavailable,
  timedOut,
  cancelled,
  interrupted,
};

bool isFinished(TeamCheckState state);

/// What qualifies a state where the state alone does not say enough.
enum class TeamCheckReason {
  noPubspec,
  noSources,
  noTests,
  noDesktopTarget,
  pinnedSdkUnavailable,
  invalidProject,
  tooManyTargets,
  processUnavailable,
  processFailed,
  incompleteReport,
  outputLimit,
};

/// The outcome of one check. A fresh result has only its check and `notRun`.
struct TeamCheckResult {
  TeamCheck check = TeamCheck::analyze;
  TeamCheckState state = TeamCheckState::notRun;
  std::optional<TeamCheckReason> reason{};
  /// The command's exit code when it ran to its end; any value, also negative.
  std::optional<std::int64_t> exitCode{};
  /// Wall time of the check, once a command was started.
  std::optional<std::int64_t> durationMs{};
  /// Test checks only.
  std::optional<std::int64_t> passedTests{};
  std::optional<std::int64_t> failedTests{};
  std::optional<std::int64_t> skippedTests{};

  /// The same result in `newState`; every other field kept.
  TeamCheckResult withState(TeamCheckState newState) const;

  /// Members "check", "state", then "reason", "exitCode", "durationMs", "passedTests",
  /// "failedTests", "skippedTests", each only when set (a 0 is written).
  nlohmann::ordered_json toJson() const;
  /// Null members read as absent. Throws `FormatError`: "Count" for a negative count or
  /// duration, "A passed test check needs actual tests" for a passed test check without
  /// at least one passed test, and a message naming the member for a wrong kind or an
  /// unknown name.
  static TeamCheckResult fromJson(const nlohmann::ordered_json& json);

  bool operator==(const TeamCheckResult&) const = default;
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::TeamCheck> {
  static constexpr std::string_view type = "TeamCheck";
  static constexpr std::array<std::string_view, 4> values{"analyze", "unit", "golden", "integration"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::TeamCheckState> {
  static constexpr std::string_view type = "TeamCheckState";
  static constexpr std::array<std::string_view, 9> values{"notRun",      "running",   "passed",
                                                          "failed",      "noTarget",  "unavailable",
                                                          "timedOut",    "cancelled", "interrupted"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::TeamCheckReason> {
  static constexpr std::string_view type = "TeamCheckReason";
  static constexpr std::array<std::string_view, 11> values{
      "noPubspec",      "noSources",          "noTests",       "noDesktopTarget",  "pinnedSdkUnavailable",
      "invalidProject", "tooManyTargets",     "processUnavailable", "processFailed", "incompleteReport",
      "outputLimit"};
};

template <>
struct std::hash<tarvik::TeamCheckResult> {
  std::size_t operator()(const tarvik::TeamCheckResult& r) const {
    return tarvik::platform::hashOf(r.check, r.state, r.reason, r.exitCode, r.durationMs, r.passedTests,
                                    r.failedTests, r.skippedTests);
  }
};
