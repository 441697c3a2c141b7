#include "app/terminal/flutter_reload_output_parser.hpp"

#include "platform/text/utf8.hpp"

namespace tarvik {

namespace {

// The thousands separators a locale may print: comma, period, space, no-break space and
// narrow no-break space.
#define TARVIK_RELOAD_NUMBER "[\\d,. \\x{00A0}\\x{202F}]"

std::chrono::milliseconds reloadElapsedOf(std::string_view number) {
  long long value = 0;
  for (const char c : number) {
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  }
  return std::chrono::milliseconds(value);
}

FlutterReloadKind reloadKindOf(std::string_view word) {
  return word == "restart" || word == "Restarted" ? FlutterReloadKind::restart : FlutterReloadKind::reload;
}

}  // namespace

FlutterReloadOutputParser::FlutterReloadOutputParser()
    : startPattern_(R"(Performing hot (reload|restart)\.\.\.)"),
      applicationDone_(R"(\b(Reloaded|Restarted) application in ()" TARVIK_RELOAD_NUMBER R"(+)ms\b)"),
      librariesDone_(R"(\bReloaded (?:\d+ of \d+|\d+) librar(?:y|ies) in ()" TARVIK_RELOAD_NUMBER R"(+)ms\b)"),
      compileError_(R"(^\s*(.+?\.dart):(\d+):\d+: Error:)"),
      statusLine_(R"(Performing hot (?:reload|restart)\.\.\.\s*)" TARVIK_RELOAD_NUMBER R"(+ms\s*$)") {}

std::vector<FlutterReloadEvent> FlutterReloadOutputParser::add(std::string_view chunk) {
  std::vector<FlutterReloadEvent> events;
  for (const std::string& line : lines_.add(chunk)) {
    handleLine(line, events);
    startedOnPartial_ = false;
  }
  lines_.trimPending();
  if (!startedOnPartial_) {
    if (const auto groups = startPattern_.match(withoutAnsi(lines_.pending()))) {
      startedOnPartial_ = true;
      start(reloadKindOf((*groups)[1]), events);
    }
  }
  return events;
}

void FlutterReloadOutputParser::handleLine(const std::string& raw, std::vector<FlutterReloadEvent>& events) {
  std::string line = withoutAnsi(raw);
  if (!startedOnPartial_) {
    if (const auto groups = startPattern_.match(line)) start(reloadKindOf((*groups)[1]), events);
  }
  line = applyBackspaces(line);
  if (const auto groups = applicationDone_.match(line)) {
    finish(FlutterReloadSucceeded{reloadKindOf((*groups)[1]), reloadElapsedOf((*groups)[2])}, events);
    return;
  }
  if (const auto groups = librariesDone_.match(line)) {
    finish(FlutterReloadSucceeded{FlutterReloadKind::reload, reloadElapsedOf((*groups)[1])}, events);
    return;
  }
  if (!current_) return;
  if (!failureLocation_) {
    if (const auto groups = compileError_.match(line)) failureLocation_ = (*groups)[1] + ":" + (*groups)[2];
  }
  if (line.find("Recompile complete. No client connected.") != std::string::npos) {
    finish(FlutterReloadNoClient{*current_}, events);
    return;
  }
  if (line.find("Try again after fixing the above error(s).") != std::string::npos ||
      line.find("Hot reload failed:") != std::string::npos || line.find("Reassembling failed:") != std::string::npos ||
      (failureLocation_ && statusLine_.match(line))) {
    finish(FlutterReloadFailed{*current_, failureLocation_}, events);
  }
}

void FlutterReloadOutputParser::start(FlutterReloadKind kind, std::vector<FlutterReloadEvent>& events) {
  if (current_ == kind) return;
  current_ = kind;
  failureLocation_.reset();
  events.push_back(FlutterReloadStarted{kind});
}

void FlutterReloadOutputParser::finish(FlutterReloadEvent event, std::vector<FlutterReloadEvent>& events) {
  current_.reset();
  failureLocation_.reset();
  events.push_back(std::move(event));
}

std::string applyBackspaces(std::string_view line) {
  if (line.find('\b') == std::string_view::npos) return std::string(line);
  std::u32string buffer;
  std::size_t cursor = 0;
  for (const char32_t c : platform::toCodePoints(line)) {
    if (c == U'\b') {
      if (cursor > 0) --cursor;
    } else if (cursor < buffer.size()) {
      buffer[cursor++] = c;
    } else {
      buffer.push_back(c);
      ++cursor;
    }
  }
  std::string out;
  for (const char32_t c : buffer) platform::appendUtf8(out, c);
  return out;
}

}  // namespace tarvik
