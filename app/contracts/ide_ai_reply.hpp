#pragma once

#include "platform/base/hash.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tarvik {

/// A tool the model wants called.
struct IdeAiToolCall {
  std::string id{};
  std::string name{};
  std::string inputJson{};

  bool operator==(const IdeAiToolCall&) const = default;
  /// An object whose "id", "name" and "inputJson" are strings; `FormatError`
  /// "Invalid tool call" otherwise.
  static IdeAiToolCall fromJson(const nlohmann::ordered_json& value);
};

/// The model's answer to one turn.
struct IdeAiReply {
  std::string text{};
  std::vector<IdeAiToolCall> toolCalls{};
  /// "other" when the reply carried none.
  std::string stopReason = "other";

  bool finished() const { return stopReason == "end_turn"; }
  bool cutOff() const { return stopReason == "max_tokens"; }

  bool operator==(const IdeAiReply&) const = default;
  /// Requires a string "text" and an array "toolCalls" (`FormatError` "Invalid reply"
  /// otherwise, or the tool call's own error); other keys are ignored.
  static IdeAiReply fromJson(const nlohmann::ordered_json& value);
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::IdeAiToolCall> {
  std::size_t operator()(const tarvik::IdeAiToolCall& c) const {
    return tarvik::platform::hashOf(c.id, c.name, c.inputJson);
  }
};
template <>
struct std::hash<tarvik::IdeAiReply> {
  std::size_t operator()(const tarvik::IdeAiReply& r) const {
    return tarvik::platform::hashOf(r.text, r.toolCalls, r.stopReason);
  }
};
