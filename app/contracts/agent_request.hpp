#pragma once

#include "app/contracts/agent_request_error.hpp"
#include "app/contracts/file_edit_operation.hpp"
#include "app/contracts/file_edit_result.hpp"
#include "platform/base/errors.hpp"

#include <string>
#include <vector>

namespace tarvik {

/// A file's content decoded as UTF-8.
struct FileReadResult {
  std::string text{};
  bool operator==(const FileReadResult&) const = default;
};

/// Result of a command request. This system's hosts never complete one (they fail it), so
/// it carries nothing.
struct CommandResult {
  bool operator==(const CommandResult&) const = default;
};

/// Result of a permission request; like `CommandResult`, never delivered here.
struct PermissionResult {
  bool operator==(const PermissionResult&) const = default;
};

/// Something an agent asks its host to do, answered exactly once with a `Result` or an
/// `AgentRequestError`. Hosts check `isSettled()` before acting and before settling; a
/// request still unsettled when its handler ends is failed with `hostFailure`.
template <class Result>
class AgentRequest {
 public:
  using ResultType = Result;

  explicit AgentRequest(std::string requestId) : requestId_(std::move(requestId)) {
    if (requestId_.empty()) throw platform::ArgumentError("requestId", "비어 있을 수 없다");
  }
  virtual ~AgentRequest() = default;
  AgentRequest(const AgentRequest&) = delete;
  AgentRequest& operator=(const AgentRequest&) = delete;

  /// Unique within its session.
  virtual const std::string& requestId() const { return requestId_; }
  virtual bool isSettled() const = 0;
  /// Settles with a result; ignored once the request is settled.
  virtual void complete(Result result) = 0;
  /// Settles with an error; ignored once the request is settled.
  virtual void fail(const AgentRequestError& error) = 0;

 private:
  std::string requestId_;
};

/// The agent wants to read a file. `path` is not empty and holds no NUL character.
class FileReadRequested : public AgentRequest<FileReadResult> {
 public:
  FileReadRequested(std::string requestId, std::string path);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

/// The agent wants to change a file.
class FileEditRequested : public AgentRequest<FileEditResult> {
 public:
  FileEditRequested(std::string requestId, FileEditOperation operation)
      : AgentRequest(std::move(requestId)), operation_(std::move(operation)) {}
  const FileEditOperation& operation() const { return operation_; }

 private:
  FileEditOperation operation_;
};

/// The agent wants to run a command. `argv` is not empty, its first element is not empty,
/// and no element holds a NUL character.
class CommandRequested : public AgentRequest<CommandResult> {
 public:
  CommandRequested(std::string requestId, std::vector<std::string> argv);
  const std::vector<std::string>& argv() const { return argv_; }

 private:
  std::vector<std::string> argv_;
};

class PermissionRequested : public AgentRequest<PermissionResult> {
 public:
  using AgentRequest::AgentRequest;
};

/// The settle-once behaviour every concrete request mixes in: the first `complete` or
/// `fail` wins and later ones are silent no-ops. The flag is set before delivery, so a
/// request whose delivery throws still counts as settled.
///
///   class InProcessFileReadRequest : public AgentRequestSettlement<FileReadRequested> {
///     void deliverResult(FileReadResult r) override { ... }
///     void deliverError(const AgentRequestError& e) override { ... }
///   };
template <class Request>
class AgentRequestSettlement : public Request {
 public:
  using Request::Request;
  using Result = typename Request::ResultType;

  bool isSettled() const override { return settled_; }

  void complete(Result result) override {
    if (settled_) return;
    settled_ = true;
    deliverResult(std::move(result));
  }

  void fail(const AgentRequestError& error) override {
    if (settled_) return;
    settled_ = true;
    deliverError(error);
  }

 protected:
  /// Hand the outcome to whoever waits for it.
  virtual void deliverResult(Result result) = 0;
  virtual void deliverError(const AgentRequestError& error) = 0;

 private:
  bool settled_ = false;
};

}  // namespace tarvik
