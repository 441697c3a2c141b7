#include "app/agent_team/team_headless_output.hpp"

#include "app/agent_team/agent_team_executor.hpp"
#include "platform/text/utf8.hpp"

namespace tarvik {

void TeamHeadlessOutput::addStdout(std::string_view piece) {
  stdoutBytes_ += piece.size();
  if (stdoutBytes_ > kResultLimit) overLimit_ = true;
  if (!overLimit_) result_ += piece;
  show(piece);
}

void TeamHeadlessOutput::addStderr(std::string_view piece) { show(piece); }

void TeamHeadlessOutput::show(std::string_view piece) {
  // The same text as `bounded(visible_ + piece)`, without going over the kept part again:
  // the kept part is already clean (an escape character cut off at its end was dropped
  // with it, so nothing joins across pieces), and only the new piece needs cleaning.
  const auto clean = AgentTeamExecutor::bounded(piece);
  visible_ += clean;
  visibleUnits_ += platform::utf16Length(clean);
  if (visibleUnits_ <= AgentTeamExecutor::kOutputLimit) return;
  const auto firstKept = visibleUnits_ - AgentTeamExecutor::kOutputLimit;
  std::size_t byte = dropped_;
  std::size_t units = 0;
  while (units < firstKept && byte < visible_.size()) {
    const auto lead = static_cast<unsigned char>(visible_[byte]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    units += length == 4 ? 2 : 1;
    byte += length;
  }
  // A cut inside a surrogate pair drops that whole character, as `bounded` does.
  dropped_ = byte;
  visibleUnits_ -= units;
  if (dropped_ > visible_.size() / 2) {
    visible_.erase(0, dropped_);
    dropped_ = 0;
  }
}

std::optional<std::string> TeamHeadlessOutput::error(CodingAgent provider, int exitCode) const {
  if (overLimit_) return std::string(kOverLimitMessage);
  return AgentTeamExecutor::resultError(provider, result_, exitCode);
}

}  // namespace tarvik
