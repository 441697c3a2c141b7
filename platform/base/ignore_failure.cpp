#include "platform/base/ignore_failure.hpp"

#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <exception>
#include <string>

namespace tarvik::platform {

void ignoreFailure(std::string_view logger, std::string_view reason) {
  const auto failure = std::current_exception();
  std::string line = "ignored failure (" + std::string(reason) + ")";
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const StateError&) {
      throw;
    } catch (const ArgumentError&) {
      throw;
    } catch (...) {
      line += ": " + errorText(failure);
    }
  }
  log(LogLevel::debug, logger, line);
}

}  // namespace tarvik::platform
