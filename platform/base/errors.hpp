#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace tarvik::platform {

/// A broken invariant of the program's own state. `code()` is the short upper-case code
/// or message the error was raised with; `what()` is its text form, "Bad state: " and the
/// code, followed by the detail when there is one.
class StateError : public std::logic_error {
 public:
  explicit StateError(std::string code);
  StateError(std::string code, std::string detail);

  const std::string& code() const { return code_; }
  const std::string& detail() const { return detail_; }
  /// The message alone, as a dialog shows it.
  const std::string& message() const { return code_; }

 private:
  std::string code_;
  std::string detail_;
};

/// A caller passed a value that the callee refuses. It names the argument and, where
/// known, carries the offending value. Text form: "Invalid argument(s) (name): message",
/// or "Invalid argument (name): message: value" when a value is attached.
class ArgumentError : public std::invalid_argument {
 public:
  ArgumentError(std::string name, std::string message);
  ArgumentError(std::string name, std::string message, std::string value);

  const std::string& name() const { return name_; }
  const std::string& message() const { return message_; }
  const std::optional<std::string>& value() const { return value_; }

 private:
  std::string name_;
  std::string message_;
  std::optional<std::string> value_;
};

/// An operation that this platform or this object does not offer.
/// Text form: "Unsupported operation: " and the message.
class UnsupportedError : public std::logic_error {
 public:
  explicit UnsupportedError(std::string message);
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

/// Input (a stored file, a peer's message) that breaks its format. The message is kept as
/// given; callers prefix the file and line where they know them.
class FormatError : public std::runtime_error {
 public:
  explicit FormatError(std::string message);
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

/// The text form of an exception as the user sees it: the text forms above for our own
/// errors, `what()` for any other standard exception.
std::string errorText(const std::exception& error);
std::string errorText(const std::exception_ptr& error);

}  // namespace tarvik::platform
