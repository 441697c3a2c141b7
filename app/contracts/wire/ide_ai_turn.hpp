#pragma once

#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvik {

/// Why a turn is sent.
enum class IdeAiPurpose { workspaceEdit, agent };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::IdeAiPurpose> {
  static constexpr std::string_view type = "IdeAiPurpose";
  static constexpr std::array<std::string_view, 2> values{"workspaceEdit", "agent"};
};

namespace tarvik {

/// "workspace_edit" or "agent".
std::string_view wireValueOf(IdeAiPurpose purpose);

struct IdeAiTextPart {
  std::string text{};
  bool operator==(const IdeAiTextPart&) const = default;
};

struct IdeAiToolUsePart {
  std::string toolUseId{};
  std::string toolName{};
  /// The tool input as JSON text.
  std::string inputJson{};
  bool operator==(const IdeAiToolUsePart&) const = default;
};

struct IdeAiToolResultPart {
  std::string toolUseId{};
  std::string text{};
  bool isError = false;
  bool operator==(const IdeAiToolResultPart&) const = default;
};

using IdeAiPart = std::variant<IdeAiTextPart, IdeAiToolUsePart, IdeAiToolResultPart>;

/// {"kind": "text" | "tool_use" | "tool_result", ...fields in declaration order}.
nlohmann::ordered_json toJson(const IdeAiPart& part);

struct IdeAiMessage {
  /// True for the assistant, false for the user.
  bool isAssistant = false;
  std::vector<IdeAiPart> parts{};

  bool operator==(const IdeAiMessage&) const = default;
  /// {"role": "assistant" | "user", "parts": [...]}.
  nlohmann::ordered_json toJson() const;
};

struct IdeAiTool {
  std::string name{};
  std::string description{};
  /// The input's JSON Schema as JSON text.
  std::string inputSchemaJson{};

  bool operator==(const IdeAiTool&) const = default;
  /// {"name", "description", "inputSchemaJson"}.
  nlohmann::ordered_json toJson() const;
};

/// One request to the cloud AI service. Nothing is checked on construction; the size limits
/// are checked when the turn is sent.
struct IdeAiTurn {
  static constexpr int kMaxOutputTokens = 16384;

  IdeAiPurpose purpose = IdeAiPurpose::agent;
  /// May be empty.
  std::string system{};
  std::vector<IdeAiMessage> messages{};
  std::vector<IdeAiTool> tools{};

  int maxOutputTokens() const { return kMaxOutputTokens; }

  bool operator==(const IdeAiTurn&) const = default;
  /// {"purpose", "system", "messages", "tools", "maxOutputTokens"} in that order. The
  /// second form moves the texts over and leaves this turn's texts unspecified.
  nlohmann::ordered_json toJson() const&;
  nlohmann::ordered_json toJson() &&;
};

/// The fixed size limits of a turn.
struct IdeAiLimits {
  static constexpr std::size_t kMaxMessages = 400;
  static constexpr std::size_t kMaxTools = 32;
  static constexpr std::size_t kMaxPartsPerMessage = 128;
  static constexpr std::size_t kMaxParts = 4000;
  /// Counted in UTF-16 code units over the system text, every tool's name, description and
  /// schema, and every part's texts and ids; role names and JSON syntax do not count.
  static constexpr std::size_t kMaxCharacters = 1'000'000;

  static bool allows(const IdeAiTurn& turn);
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::IdeAiTextPart> {
  std::size_t operator()(const tarvik::IdeAiTextPart& p) const { return tarvik::platform::hashOf(p.text); }
};
template <>
struct std::hash<tarvik::IdeAiToolUsePart> {
  std::size_t operator()(const tarvik::IdeAiToolUsePart& p) const {
    return tarvik::platform::hashOf(p.toolUseId, p.toolName, p.inputJson);
  }
};
template <>
struct std::hash<tarvik::IdeAiToolResultPart> {
  std::size_t operator()(const tarvik::IdeAiToolResultPart& p) const {
    return tarvik::platform::hashOf(p.toolUseId, p.text, p.isError);
  }
};
template <>
struct std::hash<tarvik::IdeAiMessage> {
  std::size_t operator()(const tarvik::IdeAiMessage& m) const { return tarvik::platform::hashOf(m.isAssistant, m.parts); }
};
template <>
struct std::hash<tarvik::IdeAiTool> {
  std::size_t operator()(const tarvik::IdeAiTool& t) const {
    return tarvik::platform::hashOf(t.name, t.description, t.inputSchemaJson);
  }
};
template <>
struct std::hash<tarvik::IdeAiTurn> {
  std::size_t operator()(const tarvik::IdeAiTurn& t) const {
    return tarvik::platform::hashOf(t.purpose, t.system, t.messages, t.tools);
  }
};
