#include "app/contracts/ide_ai_turn.hpp"

#include "platform/base/overloaded.hpp"
#include "platform/text/utf8.hpp"

namespace tarvik {

using nlohmann::ordered_json;
using platform::Overloaded;
using platform::utf16Length;

std::string_view wireValueOf(IdeAiPurpose purpose) {
  return purpose == IdeAiPurpose::workspaceEdit ? "workspace_edit" : "agent";
}

ordered_json toJson(const IdeAiPart& part) {
  ordered_json out = ordered_json::object();
  std::visit(Overloaded{
                 [&](const IdeAiTextPart& p) {
                   out["kind"] = "text";
                   out["text"] = p.text;
                 },
                 [&](const IdeAiToolUsePart& p) {
                   out["kind"] = "tool_use";
                   out["toolUseId"] = p.toolUseId;
                   out["toolName"] = p.toolName;
                   out["inputJson"] = p.inputJson;
                 },
                 [&](const IdeAiToolResultPart& p) {
                   out["kind"] = "tool_result";
                   out["toolUseId"] = p.toolUseId;
                   out["text"] = p.text;
                   out["isError"] = p.isError;
                 },
             },
             part);
  return out;
}

ordered_json IdeAiMessage::toJson() const {
  ordered_json out = ordered_json::object();
  out["role"] = isAssistant ? "assistant" : "user";
  ordered_json list = ordered_json::array();
  for (const auto& part : parts) list.push_back(tarvik::toJson(part));
  out["parts"] = std::move(list);
  return out;
}

ordered_json IdeAiTool::toJson() const {
  ordered_json out = ordered_json::object();
  out["name"] = name;
  out["description"] = description;
  out["inputSchemaJson"] = inputSchemaJson;
  return out;
}

ordered_json IdeAiTurn::toJson() const {
  ordered_json out = ordered_json::object();
  // Room for every member first: an object's members are a vector, which copies them
  // (and so the messages, which can be a megabyte) when it grows.
  out.get_ref<ordered_json::object_t&>().reserve(6);
  out["purpose"] = std::string(wireValueOf(purpose));
  out["system"] = system;
  ordered_json messageList = ordered_json::array();
  for (const auto& message : messages) messageList.push_back(message.toJson());
  out["messages"] = std::move(messageList);
  ordered_json toolList = ordered_json::array();
  for (const auto& tool : tools) toolList.push_back(tool.toJson());
  out["tools"] = std::move(toolList);
  out["maxOutputTokens"] = kMaxOutputTokens;
  return out;
}

bool IdeAiLimits::allows(const IdeAiTurn& turn) {
  if (turn.messages.size() > kMaxMessages) return false;
  if (turn.tools.size() > kMaxTools) return false;
  std::size_t parts = 0;
  for (const auto& message : turn.messages) {
    if (message.parts.size() > kMaxPartsPerMessage) return false;
    parts += message.parts.size();
  }
  if (parts > kMaxParts) return false;

  std::size_t characters = utf16Length(turn.system);
  for (const auto& tool : turn.tools) {
    characters += utf16Length(tool.name) + utf16Length(tool.description) + utf16Length(tool.inputSchemaJson);
  }
  for (const auto& message : turn.messages) {
    for (const auto& part : message.parts) {
      characters += std::visit(Overloaded{
                                   [](const IdeAiTextPart& p) { return utf16Length(p.text); },
                                   [](const IdeAiToolUsePart& p) {
                                     return utf16Length(p.toolUseId) + utf16Length(p.toolName) +
                                            utf16Length(p.inputJson);
                                   },
                                   [](const IdeAiToolResultPart& p) {
                                     return utf16Length(p.toolUseId) + utf16Length(p.text);
                                   },
                               },
                               part);
    }
  }
  return characters <= kMaxCharacters;
}

}  // namespace tarvik
