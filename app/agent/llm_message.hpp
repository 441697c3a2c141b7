#pragma once

#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvik {

enum class LlmRole { user, assistant, tool };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::LlmRole> {
  static constexpr std::string_view type = "LlmRole";
  static constexpr std::array<std::string_view, 3> values{"user", "assistant", "tool"};
};

namespace tarvik {

/// A tool call of the model. Equal by id and name; the arguments are not compared.
struct LlmToolCall {
  std::string id{};
  std::string name{};
  /// Always a JSON object.
  nlohmann::ordered_json arguments = nlohmann::ordered_json::object();

  bool operator==(const LlmToolCall& other) const { return id == other.id && name == other.name; }
  /// "LlmToolCall(" name "#" id ")".
  std::string toString() const { return "LlmToolCall(" + name + "#" + id + ")"; }
};

/// One message of an agent conversation. Built once and never changed: the history holds
/// its own copies of the calls, so later changes to a provider's result cannot reach it.
class LlmMessage {
 public:
  static LlmMessage user(std::string text);
  /// The calls' arguments must be JSON objects (`StateError` otherwise).
  static LlmMessage assistant(std::string text, const std::vector<LlmToolCall>& calls);
  static LlmMessage tool(std::optional<std::string> toolCallId, std::string text, bool isError);

  LlmRole role() const { return role_; }
  const std::string& text() const { return text_; }
  /// Set only on tool messages.
  const std::optional<std::string>& toolCallId() const { return toolCallId_; }
  const std::vector<LlmToolCall>& toolCalls() const { return toolCalls_; }
  bool isError() const { return isError_; }

  bool operator==(const LlmMessage&) const = default;

 private:
  LlmMessage(LlmRole role, std::string text, std::optional<std::string> toolCallId, std::vector<LlmToolCall> calls,
             bool isError)
      : role_(role), text_(std::move(text)), toolCallId_(std::move(toolCallId)), toolCalls_(std::move(calls)),
        isError_(isError) {}

  LlmRole role_;
  std::string text_;
  std::optional<std::string> toolCallId_;
  std::vector<LlmToolCall> toolCalls_;
  bool isError_;
};

/// A tool offered to the model.
struct LlmTool {
  std::string name{};
  std::string description{};
  nlohmann::ordered_json schema = nlohmann::ordered_json::object();
  bool operator==(const LlmTool&) const = default;
};

struct LlmTurnRequest {
  std::vector<LlmMessage> messages{};
  std::vector<LlmTool> tools{};
};

struct LlmTurnResult {
  std::string text{};
  std::vector<LlmToolCall> toolCalls{};
  /// The reply stopped at the output limit.
  bool cutOff = false;
};

/// A provider could not make sense of the model's reply.
/// Text form: "LlmProviderFailure(" id "): " message.
class LlmProviderFailure : public std::runtime_error {
 public:
  LlmProviderFailure(std::string providerId, std::string message)
      : std::runtime_error("LlmProviderFailure(" + providerId + "): " + message),
        providerId_(std::move(providerId)),
        message_(std::move(message)) {}
  const std::string& providerId() const { return providerId_; }
  const std::string& message() const { return message_; }

 private:
  std::string providerId_;
  std::string message_;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::LlmToolCall> {
  std::size_t operator()(const tarvik::LlmToolCall& c) const { return tarvik::platform::hashOf(c.id, c.name); }
};
template <>
struct std::hash<tarvik::LlmMessage> {
  std::size_t operator()(const tarvik::LlmMessage& m) const {
    return tarvik::platform::hashOf(m.role(), m.text(), m.toolCallId().value_or(""), m.isError(), m.toolCalls());
  }
};
