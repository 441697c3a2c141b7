#pragma once

#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvik::views {

/// `asking`: the buttons are live. `saving`: a save pass runs; nothing reacts.
enum class TarvikDispositionPhase { asking, saving };

/// What the user chose in the unsaved-changes dialog.
enum class TarvikDispositionChoice {
  save,
  discard,
  cancel,
  saveAllAndContinue,
  discardAllAndContinue,
  stopAndContinue,
  retry,
  discardFailedAndContinue,
};

/// The caption of the choice's button ("저장", "폐기", …).
std::string_view label(TarvikDispositionChoice choice);
/// The view key of the choice's button ("tarvik.disposition.save_button", …).
std::string_view viewKey(TarvikDispositionChoice choice);
/// Whether the choice throws work away (drawn in the destructive look).
bool isDestructive(TarvikDispositionChoice choice);

/// Why the folder's sessions end: the dialog names it when only running sessions are left.
enum class TarvikClosePurpose { switchWorkspace, closeWorkspace, quitApp };

/// The title shown when only running sessions are left to stop.
std::string_view stopTitle(TarvikClosePurpose purpose);
/// The caption that replaces "멈추고 계속" on the stop button.
std::string_view stopLabel(TarvikClosePurpose purpose);

/// A running terminal, run or preview session, named as the workbench lists it.
struct TarvikRunningSession {
  std::string name{};
  bool operator==(const TarvikRunningSession& other) const { return name == other.name; }
};

/// A document whose save failed: `name` as shown (hosts store its path key) and the error.
struct TarvikDispositionFailure {
  std::string name{};
  std::string message{};
  bool operator==(const TarvikDispositionFailure&) const = default;
};

/// One unsaved editor tab is closing.
struct TarvikSingleDisposition {
  TarvikDispositionPhase phase = TarvikDispositionPhase::asking;
  /// The tab title of the document.
  std::string name{};
  bool operator==(const TarvikSingleDisposition&) const = default;
};

/// The folder, the program or the current project is closing with unsaved documents,
/// running sessions, or documents whose save just failed.
struct TarvikBatchDisposition {
  TarvikDispositionPhase phase = TarvikDispositionPhase::asking;
  /// One per unsaved document: display labels, or the path keys of the documents that
  /// failed after a save pass.
  std::vector<std::string> dirtyNames{};
  std::vector<TarvikRunningSession> runningSessions{};
  /// Empty until a save pass failed.
  std::vector<TarvikDispositionFailure> failures{};
  TarvikClosePurpose purpose = TarvikClosePurpose::closeWorkspace;
  /// The project being closed.
  std::optional<std::string> projectName{};
  /// The project the user switches to.
  std::optional<std::string> targetProjectName{};

  bool needsDecision() const { return !dirtyNames.empty() || !runningSessions.empty(); }
  /// Only running sessions are left to decide on.
  bool onlyStopsProcesses() const { return dirtyNames.empty() && failures.empty(); }
  bool operator==(const TarvikBatchDisposition&) const = default;
};

/// What the dialog shows. Hosts make a new request for every change (a copy with
/// `phase` set to `saving` while a save pass runs, failures after it).
using TarvikDispositionRequest = std::variant<TarvikSingleDisposition, TarvikBatchDisposition>;

TarvikDispositionPhase phaseOf(const TarvikDispositionRequest& request);

/// The two faces of the dialog: the project-switch one for a batch that switches from a
/// named project to another with unsaved documents and no failures; the standard one for
/// everything else.
enum class TarvikDispositionLayout { standard, projectSwitch };

TarvikDispositionLayout layoutOf(const TarvikDispositionRequest& request);
/// The title of the standard layout.
std::string titleOf(const TarvikDispositionRequest& request);
/// The buttons of the standard layout, in order.
std::vector<TarvikDispositionChoice> choicesOf(const TarvikDispositionRequest& request);

}  // namespace tarvik::views

template <>
struct std::hash<tarvik::views::TarvikDispositionFailure> {
  std::size_t operator()(const tarvik::views::TarvikDispositionFailure& failure) const {
    return tarvik::platform::hashOf(failure.name, failure.message);
  }
};

template <>
struct tarvik::platform::EnumNames<tarvik::views::TarvikDispositionPhase> {
  static constexpr std::string_view type = "TarvikDispositionPhase";
  static constexpr std::array<std::string_view, 2> values{"asking", "saving"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::views::TarvikDispositionChoice> {
  static constexpr std::string_view type = "TarvikDispositionChoice";
  static constexpr std::array<std::string_view, 8> values{"save",
                                                          "discard",
                                                          "cancel",
                                                          "saveAllAndContinue",
                                                          "discardAllAndContinue",
                                                          "stopAndContinue",
                                                          "retry",
                                                          "discardFailedAndContinue"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::views::TarvikClosePurpose> {
  static constexpr std::string_view type = "TarvikClosePurpose";
  static constexpr std::array<std::string_view, 3> values{"switchWorkspace", "closeWorkspace", "quitApp"};
};

template <>
struct std::hash<tarvik::views::TarvikRunningSession> {
  std::size_t operator()(const tarvik::views::TarvikRunningSession& session) const {
    return std::hash<std::string>{}(session.name);
  }
};
