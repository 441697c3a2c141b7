#include "app/agent_team/team_headless_output.hpp"

#include "app/agent_team/agent_team_executor.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tarvik {

namespace {

/// ASCII without the control characters that cleaning drops (tab, line feed and carriage
/// return stay): such text is already clean and counts one UTF-16 unit per byte.
bool isPlainText(std::string_view text) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  constexpr std::uint64_t kSpaces = 0x2020202020202020ull;
  auto plainByte = [](unsigned char u) { return u < 0x80 && (u >= 0x20 || u == '\t' || u == '\n' || u == '\r'); };
  std::size_t i = 0;
  while (i + 8 <= text.size()) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if ((word & kHigh) != 0) return false;
    // With no high bit set, a byte below 0x20 is one whose subtraction borrows.
    if (((word - kSpaces) & ~word & kHigh) != 0) {
      for (std::size_t k = 0; k < 8; ++k) {
        if (!plainByte(static_cast<unsigned char>(text[i + k]))) return false;
      }
    }
    i += 8;
  }
  for (; i < text.size(); ++i) {
    if (!plainByte(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace

void TeamHeadlessOutput::addStdout(std::string_view piece) {
  stdoutBytes_ += piece.size();
  if (stdoutBytes_ > kResultLimit) overLimit_ = true;
  if (!overLimit_) {
    // Room for the whole limit once the output outgrows a first block: a string that
    // doubles copies what it holds each time and touches fresh pages for it, while room
    // reserved and not written costs no memory.
    if (result_.size() + piece.size() > result_.capacity() && result_.capacity() >= kFirstBlock) {
      result_.reserve(kResultLimit);
    }
    result_ += piece;
  }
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
    asciiFrom_ = visible_.size();
  }
  if (visibleUnits_ <= AgentTeamExecutor::kOutputLimit) return;
  const auto firstKept = visibleUnits_ - AgentTeamExecutor::kOutputLimit;
  std::size_t byte = dropped_;
  std::size_t units = 0;
  if (byte >= asciiFrom_) {
    // Only plain pieces since the kept part began: one byte is one unit.
    byte += firstKept;
    units = firstKept;
  }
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
    asciiFrom_ -= std::min(asciiFrom_, dropped_);
    dropped_ = 0;
  }
}

std::optional<std::string> TeamHeadlessOutput::error(CodingAgent provider, int exitCode) const {
  if (overLimit_) return std::string(kOverLimitMessage);
  return AgentTeamExecutor::resultError(provider, result_, exitCode);
}

}  // namespace tarvik
