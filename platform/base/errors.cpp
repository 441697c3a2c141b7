#include "platform/base/errors.hpp"

#include <utility>

namespace tarvik::platform {

StateError::StateError(std::string code)
    : std::logic_error("Bad state: " + code), code_(std::move(code)) {}

StateError::StateError(std::string code, std::string detail)
    : std::logic_error("Bad state: " + code + (detail.empty() ? "" : " (" + detail + ")")),
      code_(std::move(code)),
      detail_(std::move(detail)) {}

ArgumentError::ArgumentError(std::string name, std::string message)
    : std::invalid_argument("Invalid argument(s) (" + name + "): " + message),
      name_(std::move(name)),
      message_(std::move(message)) {}

ArgumentError::ArgumentError(std::string name, std::string message, std::string value)
    : std::invalid_argument("Invalid argument (" + name + "): " + message + ": " + value),
      name_(std::move(name)),
      message_(std::move(message)),
      value_(std::move(value)) {}

UnsupportedError::UnsupportedError(std::string message)
    : std::logic_error("Unsupported operation: " + message), message_(std::move(message)) {}

FormatError::FormatError(std::string message)
    : std::runtime_error(message), message_(std::move(message)) {}

std::string errorText(const std::exception& error) { return error.what(); }

std::string errorText(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace tarvik::platform
