#include "app/agent/agent_tools.hpp"

#include <array>
#include <variant>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<std::string_view, 6> kWireNames{"read_file",   "write_file",  "delete_file",
                                                     "rename_file", "run_command", "request_permission"};

Json stringProperty(std::optional<std::string_view> description = std::nullopt) {
  Json property = Json::object();
  property["type"] = "string";
  if (description) property["description"] = *description;
  return property;
}

Json objectSchema(Json properties, std::vector<std::string> required) {
  Json schema = Json::object();
  schema["type"] = "object";
  schema["properties"] = std::move(properties);
  schema["required"] = std::move(required);
  return schema;
}

std::vector<LlmTool> buildAgentTools() {
  std::vector<LlmTool> tools;
  {
    Json p = Json::object();
    p["path"] = stringProperty("워크스페이스 루트 기준 상대 경로");
    tools.push_back({"read_file", "워크스페이스 안 파일의 내용을 읽는다.", objectSchema(p, {"path"})});
  }
  {
    Json p = Json::object();
    p["path"] = stringProperty();
    p["content"] = stringProperty();
    tools.push_back(
        {"write_file", "워크스페이스 안 파일에 내용을 쓴다(없으면 만든다).", objectSchema(p, {"path", "content"})});
  }
  {
    Json p = Json::object();
    p["path"] = stringProperty();
    tools.push_back({"delete_file", "워크스페이스 안 파일을 지운다.", objectSchema(p, {"path"})});
  }
  {
    Json p = Json::object();
    p["from_path"] = stringProperty();
    p["to_path"] = stringProperty();
    tools.push_back(
        {"rename_file", "워크스페이스 안 파일의 이름·위치를 바꾼다.", objectSchema(p, {"from_path", "to_path"})});
  }
  {
    Json argv = Json::object();
    argv["type"] = "array";
    argv["items"] = Json{{"type", "string"}};
    argv["description"] = "실행 파일과 인자. 셸을 거치지 않는다";
    Json p = Json::object();
    p["argv"] = std::move(argv);
    tools.push_back(
        {"run_command", "워크스페이스에서 명령을 실행하고 종료 코드와 출력을 받는다.", objectSchema(p, {"argv"})});
  }
  {
    Json kind = Json::object();
    kind["type"] = "string";
    kind["enum"] = Json::array({"completion", "testChange"});
    Json p = Json::object();
    p["kind"] = std::move(kind);
    tools.push_back(
        {"request_permission", "사람의 승인이 필요한 동작에 대해 승인을 요청한다.", objectSchema(p, {"kind"})});
  }
  return tools;
}

std::optional<std::string> nonEmptyString(const Json& arguments, const char* key) {
  const auto it = arguments.find(key);
  if (it == arguments.end() || !it->is_string()) return std::nullopt;
  auto value = it->get<std::string>();
  if (value.empty()) return std::nullopt;
  return value;
}

Json pathOrNull(const std::string& path) { return path.empty() ? Json(nullptr) : Json(path); }

}  // namespace

std::string_view wireNameOf(AgentToolName tool) { return kWireNames[static_cast<std::size_t>(tool)]; }

std::optional<AgentToolName> agentToolFromWire(std::string_view name) {
  for (std::size_t i = 0; i < kWireNames.size(); ++i) {
    if (kWireNames[i] == name) return static_cast<AgentToolName>(i);
  }
  return std::nullopt;
}

const std::vector<LlmTool>& agentTools() {
  static const std::vector<LlmTool> tools = buildAgentTools();
  return tools;
}

std::optional<FileEditOperation> fileEditOperationOf(const LlmToolCall& call) {
  const auto tool = agentToolFromWire(call.name);
  if (!tool) return std::nullopt;
  const Json& args = call.arguments;
  switch (*tool) {
    case AgentToolName::writeFile: {
      auto path = nonEmptyString(args, "path");
      const auto content = args.find("content");
      if (!path || content == args.end() || !content->is_string()) return std::nullopt;
      return WriteFileOperation{std::move(*path), content->get<std::string>()};
    }
    case AgentToolName::deleteFile: {
      auto path = nonEmptyString(args, "path");
      if (!path) return std::nullopt;
      return DeleteFileOperation{std::move(*path)};
    }
    case AgentToolName::renameFile: {
      auto from = nonEmptyString(args, "from_path");
      auto to = nonEmptyString(args, "to_path");
      if (!from || !to) return std::nullopt;
      return RenameFileOperation{std::move(*from), std::move(*to)};
    }
    default:
      return std::nullopt;
  }
}

std::string describeFileEditResult(const FileEditResult& result) {
  Json out = Json::object();
  std::visit(
      [&](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, FileEditApplied>) {
          out["status"] = "applied";
          Json files = Json::array();
          for (const auto& edit : r.edits) files.push_back(edit.path);
          out["files"] = std::move(files);
        } else if constexpr (std::is_same_v<R, FileEditHeldForApproval>) {
          out["status"] = "held_for_approval";
          out["paths"] = r.paths;
          out["reason"] = r.reason;
        } else if constexpr (std::is_same_v<R, FileEditConflict>) {
          out["status"] = "conflict";
          out["kind"] = std::string(platform::enumValueName(r.kind));
          out["reason"] = r.message;
          out["path"] = pathOrNull(r.path);
        } else {
          out["status"] = "rejected";
          out["code"] = std::string(platform::enumValueName(r.rejection));
          out["reason"] = r.message;
          out["path"] = pathOrNull(r.path);
        }
      },
      result);
  return out.dump();
}

void ToolResultSink::deliver(std::string text) {
  if (outcome_.isReady()) return;
  outcome_.set(LlmToolOutcome{toolCallId_, std::move(text), false});
}

void ToolResultSink::deliverError(const AgentRequestError& error) {
  if (outcome_.isReady()) return;
  outcome_.set(LlmToolOutcome{
      toolCallId_, "오류(" + std::string(platform::enumValueName(error.code())) + "): " + error.message(), true});
}

}  // namespace tarvik
