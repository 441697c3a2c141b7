#include "app/projects/git_clone_progress.hpp"

#include <charconv>
#include <cstddef>

namespace tarvik {
namespace {

bool progressBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool progressLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool progressDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view progressTrimmed(std::string_view text) {
  while (!text.empty() && progressBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && progressBlank(text.back())) text.remove_suffix(1);
  return text;
}

struct PhaseMatch {
  std::string phase;
  int percentage = 0;
};

/// "<Phase>:" + blanks + one to three digits + "%" at the start of `text`.
std::optional<PhaseMatch> matchPhase(std::string_view text) {
  if (text.empty() || !progressLetter(text.front())) return std::nullopt;
  std::size_t at = 1;
  while (at < text.size() && (progressLetter(text[at]) || text[at] == ' ')) ++at;
  if (at >= text.size() || text[at] != ':') return std::nullopt;
  const auto phase = text.substr(0, at);
  ++at;
  const auto blanksFrom = at;
  while (at < text.size() && progressBlank(text[at])) ++at;
  if (at == blanksFrom) return std::nullopt;
  const auto digitsFrom = at;
  while (at < text.size() && progressDigit(text[at]) && at - digitsFrom < 3) ++at;
  if (at == digitsFrom || at >= text.size() || text[at] != '%') return std::nullopt;
  int percentage = 0;
  std::from_chars(text.data() + digitsFrom, text.data() + at, percentage);
  return PhaseMatch{std::string(phase), percentage};
}

std::optional<std::int64_t> readCount(std::string_view digitsAndCommas) {
  std::string digits;
  for (char c : digitsAndCommas) {
    if (c != ',') digits.push_back(c);
  }
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

/// The first "(<digits and commas>/<digits and commas>)" in the line.
std::optional<std::pair<std::string_view, std::string_view>> findCounts(std::string_view line) {
  const auto countChar = [](char c) { return progressDigit(c) || c == ','; };
  for (std::size_t open = line.find('('); open != std::string_view::npos; open = line.find('(', open + 1)) {
    std::size_t at = open + 1;
    const auto firstFrom = at;
    while (at < line.size() && countChar(line[at])) ++at;
    if (at == firstFrom || at >= line.size() || line[at] != '/') continue;
    const auto first = line.substr(firstFrom, at - firstFrom);
    ++at;
    const auto secondFrom = at;
    while (at < line.size() && countChar(line[at])) ++at;
    if (at == secondFrom || at >= line.size() || line[at] != ')') continue;
    return std::pair{first, line.substr(secondFrom, at - secondFrom)};
  }
  return std::nullopt;
}

}  // namespace

std::optional<GitCloneProgress> GitCloneProgress::parse(std::string_view line) {
  const auto text = progressTrimmed(line);
  std::optional<PhaseMatch> match;
  constexpr std::string_view kRemote = "remote:";
  if (text.starts_with(kRemote)) {
    auto rest = text.substr(kRemote.size());
    while (!rest.empty() && progressBlank(rest.front())) rest.remove_prefix(1);
    match = matchPhase(rest);
  }
  if (!match) match = matchPhase(text);
  if (!match || match->percentage > 100) return std::nullopt;
  GitCloneProgress progress{match->phase, match->percentage, std::nullopt, std::nullopt};
  if (auto counts = findCounts(text)) {
    const auto done = readCount(counts->first);
    const auto total = readCount(counts->second);
    if (done && total && *total >= 1 && *done <= *total) {
      progress.done = done;
      progress.total = total;
    }
  }
  return progress;
}

std::optional<double> GitCloneProgress::overall() const {
  const double fraction = percentage / 100.0;
  if (phase == "Receiving objects") return fraction * 0.8;
  if (phase == "Resolving deltas") return 0.8 + fraction * 0.15;
  if (phase == "Updating files" || phase == "Checking out files") return 0.95 + fraction * 0.05;
  return std::nullopt;
}

std::string GitCloneProgress::label() const {
  std::string word = phase;
  if (phase == "Enumerating objects" || phase == "Counting objects" || phase == "Compressing objects") {
    word = "원격 준비 중";
  } else if (phase == "Receiving objects") {
    word = "받는 중";
  } else if (phase == "Resolving deltas") {
    word = "정리 중";
  } else if (phase == "Updating files" || phase == "Checking out files") {
    word = "파일 쓰는 중";
  }
  return word + " " + std::to_string(percentage) + "%";
}

std::string GitCloneProgress::toString() const {
  return "GitCloneProgress(" + phase + " " + std::to_string(percentage) + "%)";
}

std::ostream& operator<<(std::ostream& out, const GitCloneProgress& progress) { return out << progress.toString(); }

std::string groupThousands(std::int64_t value) {
  const bool negative = value < 0;
  std::string digits = std::to_string(value);
  if (negative) digits.erase(0, 1);
  std::string out;
  const auto size = digits.size();
  for (std::size_t i = 0; i < size; ++i) {
    if (i > 0 && (size - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return negative ? "-" + out : out;
}

}  // namespace tarvik
