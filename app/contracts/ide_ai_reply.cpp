#include "app/contracts/ide_ai_reply.hpp"

#include "platform/base/errors.hpp"

namespace tarvik {

IdeAiToolCall IdeAiToolCall::fromJson(const nlohmann::ordered_json& value) {
  const auto stringAt = [&](const char* key) -> const std::string* {
    const auto it = value.find(key);
    return it != value.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  if (!value.is_object()) throw platform::FormatError("Invalid tool call");
  const auto* id = stringAt("id");
  const auto* name = stringAt("name");
  const auto* inputJson = stringAt("inputJson");
  if (!id || !name || !inputJson) throw platform::FormatError("Invalid tool call");
  return IdeAiToolCall{*id, *name, *inputJson};
}

IdeAiReply IdeAiReply::fromJson(const nlohmann::ordered_json& value) {
  if (!value.is_object()) throw platform::FormatError("Invalid reply");
  const auto text = value.find("text");
  if (text == value.end() || !text->is_string()) throw platform::FormatError("Invalid reply");
  const auto calls = value.find("toolCalls");
  if (calls == value.end() || !calls->is_array()) throw platform::FormatError("Invalid reply");
  IdeAiReply reply;
  reply.text = text->get<std::string>();
  for (const auto& call : *calls) reply.toolCalls.push_back(IdeAiToolCall::fromJson(call));
  const auto stop = value.find("stopReason");
  if (stop != value.end() && stop->is_string()) reply.stopReason = stop->get<std::string>();
  return reply;
}

}  // namespace tarvik
