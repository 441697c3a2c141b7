#include "app/agent_team/team_headless_output.hpp"

#include "app/agent_team/agent_team_executor.hpp"

namespace tarvik {

void TeamHeadlessOutput::addStdout(std::string_view piece) {
  stdoutBytes_ += piece.size();
  if (stdoutBytes_ > kResultLimit) overLimit_ = true;
  if (!overLimit_) result_ += piece;
  show(piece);
}

void TeamHeadlessOutput::addStderr(std::string_view piece) { show(piece); }

void TeamHeadlessOutput::show(std::string_view piece) {
  std::string joined;
  joined.reserve(visible_.size() + piece.size());
  joined += visible_;
  joined += piece;
  visible_ = AgentTeamExecutor::bounded(joined);
}

std::optional<std::string> TeamHeadlessOutput::error(CodingAgent provider, int exitCode) const {
  if (overLimit_) return std::string(kOverLimitMessage);
  return AgentTeamExecutor::resultError(provider, result_, exitCode);
}

}  // namespace tarvik
