#pragma once

#include <stdexcept>
#include <string>

namespace tarvik {

/// Why a request to the language server got no usable answer. The text form is the kind
/// followed by the message, as error texts show it.
class LspFailure : public std::runtime_error {
 public:
  LspFailure(const std::string& kind, const std::string& message)
      : std::runtime_error(kind + ": " + message), message_(message) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

/// The channel to the server ended before the answer came.
class LspConnectionClosed : public LspFailure {
 public:
  explicit LspConnectionClosed(const std::string& message) : LspFailure("LspConnectionClosed", message) {}
};

/// The server's output ended (it closed the stream or died): the failure of every request
/// that was waiting and of every later one.
inline constexpr const char* kLspStreamEnded = "The language server closed its response stream.";

/// No answer within the request's time limit.
class LspRequestTimeout : public LspFailure {
 public:
  explicit LspRequestTimeout(const std::string& message) : LspFailure("LspRequestTimeout", message) {}
};

/// The server answered with an error, or with a reply of the wrong shape.
class LspResponseError : public LspFailure {
 public:
  explicit LspResponseError(const std::string& message) : LspFailure("LspResponseError", message) {}
};

}  // namespace tarvik
