#pragma once

#include "app/agent/llm_message.hpp"
#include "app/contracts/agent_request.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/base/enum_names.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// The six tools the in-process agent offers, in lookup order.
enum class AgentToolName { readFile, writeFile, deleteFile, renameFile, runCommand, requestPermission };

enum class PendingApprovalKind { completion, testChange };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::AgentToolName> {
  static constexpr std::string_view type = "AgentToolName";
  static constexpr std::array<std::string_view, 6> values{"readFile",   "writeFile",  "deleteFile",
                                                          "renameFile", "runCommand", "requestPermission"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::PendingApprovalKind> {
  static constexpr std::string_view type = "PendingApprovalKind";
  static constexpr std::array<std::string_view, 2> values{"completion", "testChange"};
};

namespace tarvik {

/// "read_file", "write_file", ...
std::string_view wireNameOf(AgentToolName tool);
/// The tool whose wire name equals `name` exactly.
std::optional<AgentToolName> agentToolFromWire(std::string_view name);

/// The six tools with their descriptions and argument schemas, in offer order.
const std::vector<LlmTool>& agentTools();

/// The file-edit operation of a write, delete or rename call whose arguments fit the
/// schema; nothing for any other call.
std::optional<FileEditOperation> fileEditOperationOf(const LlmToolCall& call);

/// The compact JSON with which the model learns how a file edit went.
std::string describeFileEditResult(const FileEditResult& result);

struct LlmToolOutcome {
  std::string toolCallId{};
  std::string text{};
  bool isError = false;
  bool operator==(const LlmToolOutcome&) const = default;
};

/// Where the answer to one tool call goes. Copies share one outcome; only the first
/// delivery counts.
class ToolResultSink {
 public:
  explicit ToolResultSink(std::string toolCallId) : toolCallId_(std::move(toolCallId)) {}

  void deliver(std::string text);
  /// "오류(" code "): " message, marked as an error.
  void deliverError(const AgentRequestError& error);

  const std::string& toolCallId() const { return toolCallId_; }
  bool isDelivered() const { return outcome_.isReady(); }
  awaitable<LlmToolOutcome> outcome() const { return outcome_.get(); }

 private:
  std::string toolCallId_;
  platform::SharedResult<LlmToolOutcome> outcome_;
};

class InProcessFileReadRequest final : public AgentRequestSettlement<FileReadRequested> {
 public:
  InProcessFileReadRequest(std::string requestId, std::string path, ToolResultSink sink)
      : AgentRequestSettlement(std::move(requestId), std::move(path)), sink_(std::move(sink)) {}

 protected:
  void deliverResult(FileReadResult result) override { sink_.deliver(std::move(result.text)); }
  void deliverError(const AgentRequestError& error) override { sink_.deliverError(error); }

 private:
  ToolResultSink sink_;
};

class InProcessFileEditRequest final : public AgentRequestSettlement<FileEditRequested> {
 public:
  InProcessFileEditRequest(std::string requestId, FileEditOperation operation, ToolResultSink sink)
      : AgentRequestSettlement(std::move(requestId), std::move(operation)), sink_(std::move(sink)) {}

 protected:
  void deliverResult(FileEditResult result) override { sink_.deliver(describeFileEditResult(result)); }
  void deliverError(const AgentRequestError& error) override { sink_.deliverError(error); }

 private:
  ToolResultSink sink_;
};

/// Only ever failed by this system's hosts.
class InProcessCommandRequest final : public AgentRequestSettlement<CommandRequested> {
 public:
  InProcessCommandRequest(std::string requestId, std::vector<std::string> argv, ToolResultSink sink)
      : AgentRequestSettlement(std::move(requestId), std::move(argv)), sink_(std::move(sink)) {}

 protected:
  void deliverResult(CommandResult) override { sink_.deliver(""); }
  void deliverError(const AgentRequestError& error) override { sink_.deliverError(error); }

 private:
  ToolResultSink sink_;
};

/// Only ever failed by this system's hosts.
class InProcessPermissionRequest final : public AgentRequestSettlement<PermissionRequested> {
 public:
  InProcessPermissionRequest(std::string requestId, PendingApprovalKind kind, ToolResultSink sink)
      : AgentRequestSettlement(std::move(requestId)), kind_(kind), sink_(std::move(sink)) {}
  PendingApprovalKind kind() const { return kind_; }

 protected:
  void deliverResult(PermissionResult) override { sink_.deliver(""); }
  void deliverError(const AgentRequestError& error) override { sink_.deliverError(error); }

 private:
  PendingApprovalKind kind_;
  ToolResultSink sink_;
};

}  // namespace tarvik
