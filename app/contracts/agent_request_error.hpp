#pragma once

#include "app/contracts/file_edit_operation.hpp"
#include "platform/base/enum_names.hpp"

#include <exception>
#include <ostream>
#include <string>

namespace tarvik {

enum class AgentRequestErrorCode {
  /// The user or the host declined: approval denied, session cancelled or stopped, project
  /// closing.
  refused,
  /// Unknown tool, arguments that break the tool's schema, or a request kind the host does
  /// not serve.
  unsupported,
  /// The host accepted the request but could not carry it out, or ended without settling it.
  hostFailure,
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::AgentRequestErrorCode> {
  static constexpr std::string_view type = "AgentRequestErrorCode";
  static constexpr std::array<std::string_view, 3> values{"refused", "unsupported", "hostFailure"};
};

namespace tarvik {

/// The error with which an agent request is failed. Equal when of the same class with the
/// same code and message (a subclass adds its own fields).
class AgentRequestError {
 public:
  AgentRequestError(AgentRequestErrorCode code, std::string message) : code_(code), message_(std::move(message)) {}
  virtual ~AgentRequestError() = default;
  AgentRequestError(const AgentRequestError&) = default;
  AgentRequestError& operator=(const AgentRequestError&) = default;

  AgentRequestErrorCode code() const { return code_; }
  const std::string& message() const { return message_; }

  virtual bool equals(const AgentRequestError& other) const;
  virtual std::size_t hash() const;
  friend bool operator==(const AgentRequestError& a, const AgentRequestError& b) { return a.equals(b); }

  /// "AgentRequestError(" code ": " message ")".
  std::string toString() const;

 private:
  AgentRequestErrorCode code_;
  std::string message_;
};

inline std::ostream& operator<<(std::ostream& out, const AgentRequestError& e) { return out << e.toString(); }

/// A file-edit request failed because applying it threw. Code `hostFailure`, message
/// "FileEditFailedError(" operation "): " cause.
class FileEditFailedError : public AgentRequestError {
 public:
  FileEditFailedError(FileEditOperation operation, std::exception_ptr cause);

  const FileEditOperation& operation() const { return operation_; }
  const std::exception_ptr& cause() const { return cause_; }

  bool equals(const AgentRequestError& other) const override;
  std::size_t hash() const override;

 private:
  FileEditOperation operation_;
  std::exception_ptr cause_;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::AgentRequestError> {
  std::size_t operator()(const tarvik::AgentRequestError& e) const { return e.hash(); }
};
