#include "app/agent_team/team_headless_output.hpp"

#include "app/agent_team/agent_team_executor.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvik {

/// What a piece holds, found in one pass over it.
struct TeamHeadlessOutput::PieceBytes {
  /// ASCII without the control characters that cleaning drops (tab, line feed and
  /// carriage return stay): such text is already clean and counts one UTF-16 unit per byte.
  bool plain = true;
  bool ascii = true;
  bool brace = false;
  bool carriage = false;
};

TeamHeadlessOutput::PieceBytes TeamHeadlessOutput::scanPiece(std::string_view text) {
  auto plainByte = [](unsigned char u) { return u < 0x80 && (u >= 0x20 || u == '\t' || u == '\n' || u == '\r'); };
  PieceBytes found;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: as signed bytes, those at 0x80 and above are below 0x20 too.
  const __m128i spaces = _mm_set1_epi8(0x20);
  const __m128i tabs = _mm_set1_epi8('\t');
  const __m128i feeds = _mm_set1_epi8('\n');
  const __m128i returns = _mm_set1_epi8('\r');
  const __m128i braces = _mm_set1_epi8('{');
  __m128i dropped = _mm_setzero_si128();
  __m128i high = _mm_setzero_si128();
  __m128i brace = _mm_setzero_si128();
  __m128i carriage = _mm_setzero_si128();
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i isReturn = _mm_cmpeq_epi8(bytes, returns);
    const __m128i kept =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, tabs), _mm_or_si128(_mm_cmpeq_epi8(bytes, feeds), isReturn));
    dropped = _mm_or_si128(dropped, _mm_andnot_si128(kept, _mm_cmplt_epi8(bytes, spaces)));
    high = _mm_or_si128(high, bytes);
    brace = _mm_or_si128(brace, _mm_cmpeq_epi8(bytes, braces));
    carriage = _mm_or_si128(carriage, isReturn);
  }
  found.plain = _mm_movemask_epi8(dropped) == 0;
  found.ascii = _mm_movemask_epi8(high) == 0;
  found.brace = _mm_movemask_epi8(brace) != 0;
  found.carriage = _mm_movemask_epi8(carriage) != 0;
#endif
  for (; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    found.plain = found.plain && plainByte(u);
    found.ascii = found.ascii && u < 0x80;
    found.brace = found.brace || u == '{';
    found.carriage = found.carriage || u == '\r';
  }
  return found;
}

void TeamHeadlessOutput::addStdout(std::string piece) {
  const auto bytes = scanPiece(piece);
  stdoutBytes_ += piece.size();
  if (stdoutBytes_ > kResultLimit) overLimit_ = true;
  if (!overLimit_) {
    if (shape_ == Shape::undecided) {
      const auto first = std::string_view(piece).find_first_not_of(" \t\n\r");
      if (first == std::string_view::npos) {
        keep(piece);
      } else if (piece[first] == '{' || piece[first] == '\xEF') {
        // An object, or a byte-order mark before one.
        shape_ = Shape::whole;
        keep(piece);
      } else {
        // White space so far: no line of it is an object. The line of `first` is none either.
        shape_ = Shape::lines;
        result_.clear();
        line_ = Line::dropped;
        keepObjectLines(std::string_view(piece).substr(first), bytes);
      }
    } else if (shape_ == Shape::whole) {
      keep(piece);
    } else {
      keepObjectLines(piece, bytes);
    }
  }
  show(std::move(piece), bytes.plain);
}

void TeamHeadlessOutput::keep(std::string_view piece) {
  // Room for the whole limit once the output outgrows a first block: a string that
  // doubles copies what it holds each time and touches fresh pages for it, while room
  // reserved and not written costs no memory.
  if (result_.size() + piece.size() > result_.capacity() && result_.capacity() >= kFirstBlock) {
    result_.reserve(kResultLimit);
  }
  result_ += piece;
}

void TeamHeadlessOutput::keepObjectLines(std::string_view piece, const PieceBytes& bytes) {
  // Lines end at a line feed or a carriage return, as the verdicts split them. A line is
  // an object only if it starts, after blanks, with "{" (or a byte-order mark right at
  // its start, which blanks are kept for): the others are dropped as they arrive. Dropped
  // text is passed over by searching for those two bytes rather than walking its lines.
  const char* const begin = piece.data();
  const char* const end = begin + piece.size();
  // The next of each byte at or after where it was last searched from; `end` for none.
  struct Next {
    char byte;
    const char* at = nullptr;
    const char* from(const char* start, const char* limit) {
      if (at == nullptr || (at != limit && at < start)) {
        at = static_cast<const char*>(std::memchr(start, byte, limit - start));
        if (at == nullptr) at = limit;
      }
      return at;
    }
  };
  // Bytes the piece does not hold are not searched for.
  Next feed{'\n'}, carriage{'\r', bytes.carriage ? nullptr : end}, brace{'{', bytes.brace ? nullptr : end},
      mark{'\xEF', bytes.ascii ? end : nullptr};
  const auto lastBreak = [&](const char* start, const char* stop) -> const char* {
    const auto* f = static_cast<const char*>(::memrchr(start, '\n', stop - start));
    if (!bytes.carriage) return f;
    const auto* r = static_cast<const char*>(::memrchr(start, '\r', stop - start));
    return f == nullptr ? r : r == nullptr ? f : std::max(f, r);
  };
  const char* at = begin;
  while (at != end) {
    if (line_ == Line::start) {
      const char* text = at;
      while (text != end && (*text == ' ' || *text == '\t')) ++text;
      keep(std::string_view(at, text - at));
      at = text;
      if (at == end) break;
      if (*at == '{' || *at == '\xEF') {
        line_ = Line::kept;
      } else {
        result_.resize(lineBegin_);
        line_ = Line::dropped;
      }
    }
    if (line_ == Line::kept) {
      const char* stop = std::min(feed.from(at, end), carriage.from(at, end));
      const char* next = stop == end ? end : stop + 1;
      keep(std::string_view(at, next - at));
      at = next;
      if (stop != end) {
        line_ = Line::start;
        lineBegin_ = result_.size();
      }
      continue;
    }
    // Dropped up to the line of the next byte that may begin an object, if one ends first.
    const char* candidate = std::min(brace.from(at, end), mark.from(at, end));
    const char* lineBreak = lastBreak(at, candidate);
    if (lineBreak == nullptr) {
      at = candidate == end ? end : candidate + 1;
      continue;
    }
    at = lineBreak + 1;
    line_ = Line::start;
    lineBegin_ = result_.size();
  }
}

void TeamHeadlessOutput::addStderr(std::string piece) {
  const bool plain = scanPiece(piece).plain;
  show(std::move(piece), plain);
}

void TeamHeadlessOutput::show(std::string piece, bool plain) {
  // The same text as `bounded(visible() + piece)`, without going over the kept part again:
  // the kept part is already clean (an escape character cut off at its end was dropped
  // with it, so nothing joins across pieces), and only the new piece needs cleaning.
  constexpr std::size_t kBlock = 16u * 1024u;
  Kept added;
  if (plain) {
    added.units = piece.size();
    added.text = std::move(piece);
  } else {
    added.text = AgentTeamExecutor::bounded(piece);
    added.units = platform::utf16Length(added.text);
    added.ascii = added.units == added.text.size();
  }
  if (added.text.empty()) return;
  visibleUnits_ += added.units;
  if (added.text.size() < kBlock / 16) {
    if (kept_.empty() || !kept_.back().block || kept_.back().text.size() + added.text.size() > kBlock) {
      Kept block;
      block.block = true;
      block.text.reserve(kBlock);
      kept_.push_back(std::move(block));
    }
    auto& block = kept_.back();
    block.text += added.text;
    block.units += added.units;
    block.ascii = block.ascii && added.ascii;
  } else {
    kept_.push_back(std::move(added));
  }
  while (visibleUnits_ > AgentTeamExecutor::kOutputLimit) {
    const auto excess = visibleUnits_ - AgentTeamExecutor::kOutputLimit;
    auto& front = kept_.front();
    if (front.units <= excess) {
      visibleUnits_ -= front.units;
      kept_.pop_front();
      continue;
    }
    std::size_t byte = front.cut;
    std::size_t units = 0;
    if (front.ascii) {
      // One byte is one unit.
      byte += excess;
      units = excess;
    }
    while (units < excess) {
      // Runs of ASCII, eight bytes and units at a time.
      std::uint64_t word = 0;
      if (units + 8 <= excess && byte + 8 <= front.text.size()) {
        std::memcpy(&word, front.text.data() + byte, 8);
        if ((word & 0x8080808080808080ULL) == 0) {
          byte += 8;
          units += 8;
          continue;
        }
      }
      const auto lead = static_cast<unsigned char>(front.text[byte]);
      const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      units += length == 4 ? 2 : 1;
      byte += length;
    }
    // A cut inside a surrogate pair drops that whole character, as `bounded` does.
    front.cut = byte;
    front.units -= units;
    visibleUnits_ -= units;
    if (front.units == 0) kept_.pop_front();
  }
}

std::string TeamHeadlessOutput::visible() const {
  std::size_t size = 0;
  for (const auto& piece : kept_) size += piece.text.size() - piece.cut;
  std::string text;
  text.reserve(size);
  for (const auto& piece : kept_) text.append(piece.text, piece.cut);
  return text;
}

std::optional<std::string> TeamHeadlessOutput::error(CodingAgent provider, int exitCode) const {
  if (overLimit_) return std::string(kOverLimitMessage);
  // The kept lines are not the output claude is judged by: that is not one object.
  if (shape_ == Shape::lines && provider == CodingAgent::claude) {
    return AgentTeamExecutor::resultError(provider, {}, exitCode);
  }
  return AgentTeamExecutor::resultError(provider, result_, exitCode);
}

}  // namespace tarvik
