#include "app/agent_team/team_headless_output.hpp"

#include "app/agent_team/agent_team_executor.hpp"
#include "platform/text/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace tarvik {

namespace {

/// ASCII without the control characters that cleaning drops (tab, line feed and carriage
/// return stay): such text is already clean and counts one UTF-16 unit per byte.
bool isPlainText(std::string_view text) {
  // Without branches, so that the compiler can take many bytes at a time.
  unsigned plain = 1;
  for (const char c : text) {
    const unsigned u = static_cast<unsigned char>(c);
    plain &= static_cast<unsigned>(u < 0x80) &
             (static_cast<unsigned>(u >= 0x20) | static_cast<unsigned>(u == '\t') |
              static_cast<unsigned>(u == '\n') | static_cast<unsigned>(u == '\r'));
  }
  return plain != 0;
}

}  // namespace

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
  if (isPlainText(piece)) {
    visible_ += piece;
    visibleUnits_ += piece.size();
  } else {
    const auto clean = AgentTeamExecutor::bounded(piece);
    visible_ += clean;
    visibleUnits_ += platform::utf16Length(clean);
  }
  if (visibleUnits_ <= AgentTeamExecutor::kOutputLimit) return;
  const auto firstKept = visibleUnits_ - AgentTeamExecutor::kOutputLimit;
  std::size_t byte = dropped_;
  std::size_t units = 0;
  while (units < firstKept && byte < visible_.size()) {
    // Runs of ASCII, eight bytes and units at a time.
    std::uint64_t word = 0;
    if (units + 8 <= firstKept && byte + 8 <= visible_.size()) {
      std::memcpy(&word, visible_.data() + byte, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        byte += 8;
        units += 8;
        continue;
      }
    }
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
