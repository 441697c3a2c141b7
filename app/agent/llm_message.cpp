#include "app/agent/llm_message.hpp"

#include "platform/base/errors.hpp"

namespace tarvik {

LlmMessage LlmMessage::user(std::string text) { return LlmMessage(LlmRole::user, std::move(text), std::nullopt, {}, false); }

LlmMessage LlmMessage::assistant(std::string text, const std::vector<LlmToolCall>& calls) {
  std::vector<LlmToolCall> copies;
  copies.reserve(calls.size());
  for (const auto& call : calls) {
    // A JSON value is copied deeply, so the copy is the frozen form.
    if (!call.arguments.is_object()) throw platform::StateError("TOOL_ARGUMENTS_NOT_A_MAP", call.toString());
    copies.push_back(call);
  }
  return LlmMessage(LlmRole::assistant, std::move(text), std::nullopt, std::move(copies), false);
}

LlmMessage LlmMessage::tool(std::optional<std::string> toolCallId, std::string text, bool isError) {
  return LlmMessage(LlmRole::tool, std::move(text), std::move(toolCallId), {}, isError);
}

}  // namespace tarvik
