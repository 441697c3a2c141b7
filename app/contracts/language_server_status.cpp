#include "app/contracts/language_server_status.hpp"

#include "platform/base/overloaded.hpp"

namespace tarvik {

std::string toString(const LanguageServerStatus& status) {
  return std::visit(platform::Overloaded{
                        [](const LanguageServerStarting&) { return std::string("LanguageServerStatus.starting()"); },
                        [](const LanguageServerRunning&) { return std::string("LanguageServerStatus.running()"); },
                        [](const LanguageServerAbsent& s) { return "LanguageServerStatus.absent(" + s.message + ")"; },
                        [](const LanguageServerExited& s) {
                          return "LanguageServerStatus.exited(" + std::to_string(s.exitCode) + ")";
                        },
                    },
                    status);
}

}  // namespace tarvik
