#pragma once

#include "app/contracts/wire/iso_time.hpp"
#include "platform/base/enum_names.hpp"

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

enum class UpdateDiagnosticLevel { info, warning, error };
enum class UpdateDiagnosticStage { check, descriptor, download, verify, stage, install, cleanup };

struct UpdateDiagnosticEntry {
  Microseconds timestamp{};
  UpdateDiagnosticStage stage = UpdateDiagnosticStage::check;
  UpdateDiagnosticLevel level = UpdateDiagnosticLevel::info;
  std::string message;
  /// The error that caused the entry, if any.
  std::exception_ptr error;
};

/// A failure with the trail that led to it. Rendered by `toPlainText` with credentials
/// masked.
struct UpdateProblemReport {
  static constexpr std::size_t kMaxEntries = 80;

  /// Keeps the last `kMaxEntries` entries and counts the rest as omitted.
  UpdateProblemReport(Microseconds generatedAt, std::vector<UpdateDiagnosticEntry> entries, std::size_t omittedEntries,
                      std::exception_ptr failure, std::optional<std::string> appVersion = std::nullopt,
                      std::optional<std::string> updateVersion = std::nullopt,
                      std::optional<std::string> stagingPath = std::nullopt, std::string platform = "linux");

  Microseconds generatedAt{};
  std::string packageVersion;
  std::string platform;
  std::string channel;
  std::vector<UpdateDiagnosticEntry> entries;
  std::size_t omittedEntries = 0;
  std::optional<std::string> appVersion;
  std::optional<std::string> updateVersion;
  std::optional<std::string> stagingPath;
  std::exception_ptr failure;

  std::string toPlainText() const;
};

/// The bounded trail of one update session: the last 80 entries, oldest first, in memory.
class UpdateDiagnosticsRecorder {
 public:
  using Clock = std::function<Microseconds()>;
  static constexpr std::size_t kMaxEntries = UpdateProblemReport::kMaxEntries;

  /// `platform` is the updater's platform name copied into reports.
  explicit UpdateDiagnosticsRecorder(Clock clock = nullptr, std::string platform = "linux");

  void record(UpdateDiagnosticLevel level, std::string message, UpdateDiagnosticStage stage,
              std::exception_ptr error = nullptr);
  void clear();
  UpdateProblemReport buildReport(std::optional<std::string> appVersion, std::exception_ptr failure,
                                  std::optional<std::string> stagingPath = std::nullopt,
                                  std::optional<std::string> updateVersion = std::nullopt) const;

  const std::vector<UpdateDiagnosticEntry>& entries() const { return entries_; }
  std::size_t omittedEntries() const { return omitted_; }

 private:
  Clock clock_;
  std::string platform_;
  std::vector<UpdateDiagnosticEntry> entries_;
  std::size_t omitted_ = 0;
};

/// Masks authorization header values and secret-looking assignments ("token=…",
/// "password: …") in text written to a report.
std::string redactUpdateText(std::string_view text);

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::UpdateDiagnosticLevel> {
  static constexpr std::string_view type = "UpdateDiagnosticLevel";
  static constexpr std::array<std::string_view, 3> values{"info", "warning", "error"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::UpdateDiagnosticStage> {
  static constexpr std::string_view type = "UpdateDiagnosticStage";
  static constexpr std::array<std::string_view, 7> values{"check",  "descriptor", "download", "verify",
                                                          "stage", "install",    "cleanup"};
};
