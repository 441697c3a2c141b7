#include "app/run/run_output_lines.hpp"

namespace tarvik {
namespace {

bool isLineSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmedLine(std::string_view text) {
  while (!text.empty() && isLineSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isLineSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string withoutControlSequences(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < line.size() && line[j] >= 0x30 && line[j] <= 0x3f) ++j;
      while (j < line.size() && line[j] >= 0x20 && line[j] <= 0x2f) ++j;
      if (j < line.size() && line[j] >= 0x40 && line[j] <= 0x7e) {
        i = j + 1;
        continue;
      }
    }
    out += line[i++];
  }
  return out;
}

std::vector<std::string> takeCompleteLines(std::string& pending, std::string_view chunk) {
  pending.append(chunk);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (pending[i] == '\r' || pending[i] == '\n') {
      lines.emplace_back(pending, start, i - start);
      start = i + 1;
    }
  }
  pending.erase(0, start);
  return lines;
}

void keepLastCharacters(std::string& text, std::size_t limit) {
  if (text.size() <= limit) return;
  std::size_t characters = 0;
  std::size_t start = text.size();
  for (std::size_t i = text.size(); i > 0; --i) {
    if ((static_cast<unsigned char>(text[i - 1]) & 0xC0) == 0x80) continue;  // inside a sequence
    if (characters == limit) {
      text.erase(0, start);
      return;
    }
    ++characters;
    start = i - 1;
  }
}

bool isServerReadyLine(std::string_view line) {
  constexpr std::string_view kCheckMark = "\u2713";
  auto text = trimmedLine(line);
  if (text.starts_with(kCheckMark)) text = trimmedLine(text.substr(kCheckMark.size()));
  return text == "Server running.";
}

}  // namespace tarvik
