#include "app/contracts/agent_request.hpp"

#include "platform/base/errors.hpp"

namespace tarvik {
namespace {

constexpr const char* kEmpty = "비어 있을 수 없다";
constexpr const char* kNul = "NUL 문자를 담을 수 없다";

}  // namespace

FileReadRequested::FileReadRequested(std::string requestId, std::string path)
    : AgentRequest(std::move(requestId)), path_(std::move(path)) {
  if (path_.empty()) throw platform::ArgumentError("path", kEmpty);
  if (path_.find('\0') != std::string::npos) throw platform::ArgumentError("path", kNul);
}

CommandRequested::CommandRequested(std::string requestId, std::vector<std::string> argv)
    : AgentRequest(std::move(requestId)), argv_(std::move(argv)) {
  if (argv_.empty() || argv_.front().empty()) throw platform::ArgumentError("argv", kEmpty);
  for (const auto& argument : argv_) {
    if (argument.find('\0') != std::string::npos) throw platform::ArgumentError("argv", kNul);
  }
}

}  // namespace tarvik
