#include "app/agent/server_llm_provider.hpp"

namespace tarvik {
namespace {

bool isBlank(const std::string& text) { return text.find_first_not_of(" \t\n\r\f\v") == std::string::npos; }

nlohmann::ordered_json argumentsOf(const IdeAiToolCall& call, bool cutOff) {
  nlohmann::ordered_json decoded;
  try {
    decoded = nlohmann::ordered_json::parse(call.inputJson);
  } catch (const nlohmann::json::parse_error&) {
    if (cutOff) return nlohmann::ordered_json::object();
    throw LlmProviderFailure("tarvik", "도구 인자가 JSON 이 아니다");
  }
  if (!decoded.is_object()) {
    if (cutOff) return nlohmann::ordered_json::object();
    throw LlmProviderFailure("tarvik", "도구 인자가 객체가 아니다");
  }
  return decoded;
}

}  // namespace

std::vector<IdeAiMessage> ServerLlmProvider::encodeMessages(const std::vector<LlmMessage>& messages) {
  std::vector<IdeAiMessage> groups;
  for (const auto& message : messages) {
    const bool assistant = message.role() == LlmRole::assistant;
    std::vector<IdeAiPart> parts;
    if (message.role() == LlmRole::tool) {
      parts.emplace_back(IdeAiToolResultPart{message.toolCallId().value_or(""), message.text(), message.isError()});
    } else {
      if (!isBlank(message.text())) parts.emplace_back(IdeAiTextPart{message.text()});
      for (const auto& call : message.toolCalls()) {
        parts.emplace_back(IdeAiToolUsePart{call.id, call.name, call.arguments.dump()});
      }
    }
    if (parts.empty()) continue;
    if (!groups.empty() && groups.back().isAssistant == assistant) {
      for (auto& part : parts) groups.back().parts.push_back(std::move(part));
    } else {
      groups.push_back(IdeAiMessage{assistant, std::move(parts)});
    }
  }
  return groups;
}

awaitable<LlmTurnResult> ServerLlmProvider::runTurn(platform::CancelSignal stop, LlmTurnRequest request) {
  IdeAiTurn turn;
  turn.purpose = IdeAiPurpose::agent;
  turn.messages = encodeMessages(request.messages);
  for (const auto& tool : request.tools) turn.tools.push_back(IdeAiTool{tool.name, tool.description, tool.schema.dump()});

  const IdeAiReply reply = co_await client_.turn(std::move(turn), std::move(stop));
  LlmTurnResult result;
  result.text = reply.text;
  result.cutOff = reply.cutOff();
  for (const auto& call : reply.toolCalls) {
    result.toolCalls.push_back(LlmToolCall{call.id, call.name, argumentsOf(call, result.cutOff)});
  }
  co_return result;
}

}  // namespace tarvik
