#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvik {

/// A checkpoint's files: recorded relative path to "sha256:" and the content's digits, in
/// recording order.
using AgentHistoryFiles = std::vector<std::pair<std::string, std::string>>;

/// One event of a task's history: when it started, when it finished, or a checkpoint the
/// user asked for. Events form a graph through `parents`; an event with `files` carries a
/// file checkpoint whose contents lie in the store's blob store.
struct AgentHistoryEvent {
  /// A lower-case UUID.
  std::string id{};
  std::string runId{};
  std::string taskId{};
  std::string kind{};
  /// What the user sees ("작업 시작", ...).
  std::string label{};
  std::chrono::sys_time<std::chrono::microseconds> timestamp{};
  /// The ids of the events this one follows; empty for a task's first event.
  std::vector<std::string> parents{};
  /// An object.
  nlohmann::ordered_json details = nlohmann::ordered_json::object();
  std::optional<AgentHistoryFiles> files{};

  /// "version" 1, "id", "runId", "taskId", "kind", "label", "timestamp" (UTC with
  /// milliseconds, and microseconds when not zero), "parents", "details", then "files"
  /// when present.
  nlohmann::ordered_json toJson() const;
  /// Throws `FormatError` with the Korean text of the first check that fails, and
  /// `ArgumentError` ("encoded") for a file value without the "sha256:" prefix.
  static AgentHistoryEvent fromJson(const nlohmann::ordered_json& json);
};

/// Refuses (`FormatError` "복원할 수 없는 경로: " and the path) a recorded path that is
/// empty, holds a backslash, ":" or NUL, has an empty, ".", "..", ".git" or ".tarvik"
/// segment (the last two in any case), or ends with "." or a space.
void validateHistoryPath(std::string_view path);

/// `json` with every object's keys sorted by UTF-16 code units, as compact text.
std::string canonicalHistoryJson(const nlohmann::ordered_json& json);

/// Whether `a` sorts before `b` by UTF-16 code units, the order of the history's keys
/// and paths.
bool historyCodeUnitLess(const std::string& a, const std::string& b);

/// A new random (version 4) UUID in lower case.
std::string newHistoryEventId();

}  // namespace tarvik
