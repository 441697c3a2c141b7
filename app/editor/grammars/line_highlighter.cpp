#include "app/editor/grammars/line_highlighter.hpp"

#include "platform/text/utf8.hpp"

#include <algorithm>
#include <cctype>

namespace tarvik {
namespace {

constexpr std::size_t kLineNoMatch = std::string_view::npos;
// Ends instantiated from begin matches are kept for reuse up to this many.
constexpr std::size_t kMaxTemplateRegexes = 256;

}  // namespace

HighlightState initialHighlightState(const Grammar& grammar) {
  HighlightState state;
  if (grammar.startMode() > 0) state.frames.push_back(HighlightFrame{.mode = grammar.startMode()});
  return state;
}

struct LineHighlighter::Found {
  enum class Kind { none, end, begin } kind = Kind::none;
  std::size_t frame = 0;  // end: the frame that ends
  int mode = 0;           // begin: the mode entered
  RegexMatch match{};
};

LineHighlighter::LineHighlighter(const Grammar& grammar) : grammar_(grammar) {}
LineHighlighter::~LineHighlighter() = default;

bool LineHighlighter::search(int id, const CompiledRegex& regex, std::size_t from, bool nonEmpty, RegexMatch& match) {
  // Begins skip empty matches while ends take them, so one expression used both ways
  // keeps two entries.
  const auto slot = static_cast<std::size_t>(id) * 2 + (nonEmpty ? 1 : 0);
  if (cache_.size() <= slot) cache_.resize(slot + 1);
  CacheEntry& entry = cache_[slot];
  // The first match at or after `entry.from` is also the first at or after any later
  // start up to it.
  if (entry.stamp == stamp_ && entry.from <= from && (!entry.found || entry.match.start >= from)) {
    if (!entry.found) return false;
    match = entry.match;
    return true;
  }
  entry.stamp = stamp_;
  entry.from = from;
  entry.found = regex.find(line_, from, scratch_, entry.match, nonEmpty);
  if (entry.found) match = entry.match;
  return entry.found;
}

const CompiledRegex& LineHighlighter::endTemplateRegex(const std::string& pattern, int& id) {
  auto it = templateIds_.find(pattern);
  if (it == templateIds_.end()) {
    if (templateRegexes_.size() >= kMaxTemplateRegexes) {
      templateIds_.clear();
      templateRegexes_.clear();
      cache_.resize(grammar_.regexCount() * 2);
    }
    templateRegexes_.push_back(CompiledRegex::compile(pattern, grammar_.caseInsensitive()));
    it = templateIds_.emplace(pattern, static_cast<int>(grammar_.regexCount() + templateRegexes_.size() - 1)).first;
  }
  id = it->second;
  return *templateRegexes_[static_cast<std::size_t>(id) - grammar_.regexCount()];
}

std::optional<HighlightScope> LineHighlighter::scopeOf(const std::vector<HighlightFrame>& stack,
                                                      std::size_t depth) const {
  for (std::size_t i = depth + 1; i-- > 0;) {
    const auto& mode = grammar_.modes()[static_cast<std::size_t>(stack[i].mode)];
    if (mode.scope || mode.plain) return mode.scope;
  }
  return std::nullopt;
}

void LineHighlighter::emit(std::size_t from, std::size_t to, std::optional<HighlightScope> scope) {
  if (from >= to || !scope) return;
  auto& spans = *spans_;
  if (!spans.empty() && spans.back().scope == *scope &&
      static_cast<std::size_t>(spans.back().start + spans.back().length) == from) {
    spans.back().length += static_cast<int>(to - from);
    return;
  }
  spans.push_back({static_cast<int>(from), static_cast<int>(to - from), *scope});
}

void LineHighlighter::emitGap(std::size_t from, std::size_t to, const std::vector<HighlightFrame>& stack) {
  const auto& mode = grammar_.modes()[static_cast<std::size_t>(stack.back().mode)];
  const auto scope = scopeOf(stack, stack.size() - 1);
  if (mode.keywordRegex < 0 || from >= to) {
    emit(from, to, scope);
    return;
  }
  const CompiledRegex& words = grammar_.regex(mode.keywordRegex);
  const std::string_view gap = line_.substr(0, to);
  std::size_t at = from;
  RegexMatch match;
  while (at < to && words.find(gap, at, scratch_, match, true)) {
    emit(at, match.start, scope);
    std::string word(gap.substr(match.start, match.end - match.start));
    if (grammar_.caseInsensitive()) {
      for (auto& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const auto keyword = mode.keywords.find(word);
    emit(match.start, match.end, keyword == mode.keywords.end() ? scope : std::optional(keyword->second));
    at = match.end;
  }
  emit(at, to, scope);
}

void LineHighlighter::emitMatch(const RegexMatch& match, std::optional<HighlightScope> base,
                                const std::vector<std::pair<int, std::optional<HighlightScope>>>& captures) {
  std::size_t at = match.start;
  if (!captures.empty()) {
    std::vector<std::pair<std::pair<std::size_t, std::size_t>, std::optional<HighlightScope>>> groups;
    for (const auto& [group, scope] : captures) {
      if (group < 1 || static_cast<std::size_t>(group) > RegexMatch::kGroups) continue;
      const auto range = match.groups[static_cast<std::size_t>(group) - 1];
      if (range.first != kLineNoMatch) groups.push_back({range, scope});
    }
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [range, scope] : groups) {
      if (range.first < at) continue;
      emit(at, range.first, base);
      emit(range.first, range.second, scope);
      at = range.second;
    }
  }
  emit(at, match.end, base);
}

void LineHighlighter::emitEmbedded(std::size_t from, std::size_t to, HighlightFrame& frame) {
  if (frame.embedded >= static_cast<int>(platform::EnumNames<HighlightGrammar>::values.size())) return;
  auto& sub = embedded_[frame.embedded];
  if (!sub) sub = std::make_unique<LineHighlighter>(grammarOf(static_cast<HighlightGrammar>(frame.embedded)));
  HighlightState state{std::move(frame.inner)};
  state = sub->highlight(line_.substr(from, to - from), state, embeddedSpans_);
  frame.inner = std::move(state.frames);
  for (const auto& span : embeddedSpans_) {
    emit(from + static_cast<std::size_t>(span.start), from + static_cast<std::size_t>(span.start + span.length),
         span.scope);
  }
}

bool LineHighlighter::takeLine(std::string_view line) {
  const bool tooLong = line.size() > kMaxLineBytes;
  if (tooLong) {
    std::size_t cut = kMaxLineBytes;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line = line.substr(0, cut);
  }
  if (const auto bad = platform::firstInvalidUtf8(line)) {
    sanitized_.assign(line);
    for (std::size_t at = *bad; at < sanitized_.size();) {
      if (const auto next = platform::firstInvalidUtf8(std::string_view(sanitized_).substr(at))) {
        sanitized_[at + *next] = '?';
        at += *next + 1;
      } else {
        break;
      }
    }
    line_ = sanitized_;
  } else {
    line_ = line;
  }
  ++stamp_;
  return tooLong;
}

std::vector<HighlightFrame> LineHighlighter::stackOf(const HighlightState& state) const {
  const auto& modes = grammar_.modes();
  std::vector<HighlightFrame> stack;
  stack.reserve(state.frames.size() + 1);
  stack.push_back({});
  for (const auto& frame : state.frames) {
    if (frame.mode > 0 && static_cast<std::size_t>(frame.mode) < modes.size()) stack.push_back(frame);
  }
  return stack;
}

LineHighlighter::Found LineHighlighter::innermostEnd(const std::vector<HighlightFrame>& stack, std::size_t pos) {
  Found best;
  if (stack.size() <= 1) return best;
  RegexMatch match;
  const std::size_t depth = stack.size() - 1;
  const auto& mode = grammar_.modes()[static_cast<std::size_t>(stack[depth].mode)];
  int id = mode.end;
  const CompiledRegex* regex = nullptr;
  if (!mode.endTemplate.empty()) {
    regex = &endTemplateRegex(instantiateEndTemplate(mode.endTemplate, stack[depth].capture), id);
  } else if (id >= 0) {
    regex = &grammar_.regex(id);
  }
  if (regex != nullptr && search(id, *regex, pos, false, match)) best = {Found::Kind::end, depth, 0, match};
  return best;
}

void LineHighlighter::earliestBegin(const std::vector<HighlightFrame>& stack, std::size_t pos, Found& best) {
  if (stack.size() >= kMaxDepth) return;
  const auto& modes = grammar_.modes();
  RegexMatch match;
  for (const int child : modes[static_cast<std::size_t>(stack.back().mode)].contains) {
    const auto& mode = modes[static_cast<std::size_t>(child)];
    if (search(mode.begin, grammar_.regex(mode.begin), pos, true, match) &&
        (best.kind == Found::Kind::none || match.start < best.match.start)) {
      best = {Found::Kind::begin, 0, child, match};
    }
  }
}

void LineHighlighter::closeFrame(const Found& best, std::vector<HighlightFrame>& stack) {
  const auto& mode = grammar_.modes()[static_cast<std::size_t>(stack[best.frame].mode)];
  emit(best.match.start, best.match.end, mode.endScope ? mode.endScope : scopeOf(stack, best.frame));
  stack.resize(best.frame);
}

void LineHighlighter::openFrame(const Found& best, std::vector<HighlightFrame>& stack, std::size_t& embeddedHere) {
  const auto& mode = grammar_.modes()[static_cast<std::size_t>(best.mode)];
  HighlightFrame frame;
  frame.mode = best.mode;
  if (!mode.endTemplate.empty() && best.match.groups[0].first != kLineNoMatch) {
    frame.capture = line_.substr(best.match.groups[0].first, best.match.groups[0].second - best.match.groups[0].first);
  }
  if (mode.embedCapture > 0 && static_cast<std::size_t>(mode.embedCapture) <= RegexMatch::kGroups) {
    const auto group = best.match.groups[static_cast<std::size_t>(mode.embedCapture) - 1];
    const auto grammar =
        group.first == kLineNoMatch ? std::nullopt
                                    : embeddedGrammarNamed(line_.substr(group.first, group.second - group.first));
    if (grammar) {
      frame.embedded = static_cast<int>(*grammar);
      frame.inner = initialHighlightState(grammarOf(*grammar)).frames;
      embeddedHere = stack.size();
    }
  }
  stack.push_back(std::move(frame));
  const auto base = mode.plainBegin  ? std::nullopt
                    : mode.beginScope ? mode.beginScope
                                      : scopeOf(stack, stack.size() - 1);
  emitMatch(best.match, base, mode.beginCaptures);
  if (mode.singleToken) stack.pop_back();
}

HighlightState LineHighlighter::stateAfter(std::vector<HighlightFrame>& stack) const {
  const auto& modes = grammar_.modes();
  HighlightState out;
  std::size_t keep = stack.size();
  for (std::size_t depth = 1; depth < stack.size(); ++depth) {
    if (modes[static_cast<std::size_t>(stack[depth].mode)].endsAtLineEnd) {
      keep = depth;
      break;
    }
  }
  out.frames.assign(std::make_move_iterator(stack.begin() + 1), std::make_move_iterator(stack.begin() + static_cast<std::ptrdiff_t>(keep)));
  return out;
}

HighlightState LineHighlighter::highlight(std::string_view line, const HighlightState& state,
                                          std::vector<HighlightSpan>& spans) {
  spans.clear();
  spans_ = &spans;
  const bool tooLong = takeLine(line);
  std::vector<HighlightFrame> stack = stackOf(state);

  std::size_t pos = 0;
  // Where in the stack an embedding mode entered on this line sits: its lines start
  // with the next one.
  std::size_t embeddedHere = kLineNoMatch;
  while (true) {
    // The innermost mode's end first: at equal positions it wins over a begin.
    Found best = innermostEnd(stack, pos);
    if (stack.size() > 1 && stack.back().embedded >= 0) {
      // Inside, the other grammar colours everything up to this mode's end.
      const std::size_t to = best.kind == Found::Kind::end ? best.match.start : line_.size();
      if (to > pos || embeddedHere != stack.size() - 1) emitEmbedded(pos, to, stack.back());
      if (best.kind == Found::Kind::none) break;
      closeFrame(best, stack);
      pos = best.match.end;
      continue;
    }
    earliestBegin(stack, pos, best);
    if (best.kind == Found::Kind::none) {
      emitGap(pos, line_.size(), stack);
      break;
    }
    emitGap(pos, best.match.start, stack);
    if (best.kind == Found::Kind::end) {
      closeFrame(best, stack);
    } else {
      openFrame(best, stack, embeddedHere);
    }
    pos = best.match.end;
  }

  spans_ = nullptr;
  if (tooLong) return state;
  return stateAfter(stack);
}

}  // namespace tarvik
