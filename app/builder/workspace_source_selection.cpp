#include "app/builder/workspace_source_selection.hpp"

#include "app/builder/redaction_pattern.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace tarvik {
namespace {

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trimIgnoreLine(std::string_view line) {
  const auto* ws = " \t\r\n\f\v";
  const auto begin = line.find_first_not_of(ws);
  if (begin == std::string_view::npos) return {};
  return line.substr(begin, line.find_last_not_of(ws) - begin + 1);
}

/// The glob of one ignore line as a pattern that must start at the path's start or after
/// a "/" and end at its end or before a "/".
std::string ignoreLinePattern(std::string_view glob) {
  std::string out = "(?:^|/)";
  for (std::size_t i = 0; i < glob.size(); ++i) {
    const char c = glob[i];
    if (c == '*' && i + 1 < glob.size() && glob[i + 1] == '*') {
      out += "[\\s\\S]*";
      ++i;
    } else if (c == '*') {
      out += "[^/]*";
    } else if (c == '?') {
      out += "[\\s\\S]";
    } else if (static_cast<unsigned char>(c) < 0x80 && !std::isalnum(static_cast<unsigned char>(c))) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  out += "(?:/|\\z)";
  return out;
}

}  // namespace

std::vector<std::size_t> SourceWindow::lineStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  if (text.empty()) return starts;
  starts.push_back(0);
  for (std::size_t p = 0; p < text.size(); ++p) {
    if (text[p] == '\n' && p + 1 < text.size()) starts.push_back(p + 1);
  }
  return starts;
}

std::optional<SourceWindow> SourceWindow::around(std::string_view text, const std::vector<int>& lines,
                                                 std::size_t budget) {
  const auto starts = lineStarts(text);
  const int count = static_cast<int>(starts.size());
  std::vector<int> kept;
  for (int line : lines) {
    if (line >= 1 && line <= count && std::find(kept.begin(), kept.end(), line) == kept.end()) kept.push_back(line);
  }
  if (kept.empty()) return std::nullopt;
  auto slice = [&](int from, int to) {
    const auto begin = starts[from - 1];
    const auto end = to == count ? text.size() : starts[to];
    return text.substr(begin, end - begin);
  };
  auto fits = [&](int from, int to) {
    const auto part = slice(from, to);
    return part.size() <= 24000 && platform::utf16Length(part) <= budget;
  };
  for (int radius : {120, 60, 30, 15, 7, 3, 1, 0}) {
    const int first = kept.front();
    int start = std::max(first - radius, 1);
    int end = std::min(first + radius, count);
    if (!fits(start, end)) continue;
    for (std::size_t i = 1; i < kept.size(); ++i) {
      const int widerStart = std::min(start, std::max(kept[i] - radius, 1));
      const int widerEnd = std::max(end, std::min(kept[i] + radius, count));
      if (fits(widerStart, widerEnd)) {
        start = widerStart;
        end = widerEnd;
      }
    }
    return SourceWindow{std::string(slice(start, end)), start, end, count};
  }
  return std::nullopt;
}

bool isWorkspaceSourceCandidate(std::string_view path) {
  static constexpr std::array<std::string_view, 7> kExtensions{".dart", ".js", ".jsx", ".ts", ".tsx", ".css", ".html"};
  static constexpr std::array<std::string_view, 4> kExcludedFolders{"build", "vendor", "node_modules", "generated"};
  static constexpr std::array<std::string_view, 4> kSecretWords{"secret", "credential", "firebase_options", "env."};
  const auto lastSlash = path.rfind('/');
  const auto name = lastSlash == std::string_view::npos ? path : path.substr(lastSlash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos ||
      std::find(kExtensions.begin(), kExtensions.end(), name.substr(dot)) == kExtensions.end()) {
    return false;
  }
  bool sourceFolder = false;
  std::size_t begin = 0;
  while (begin <= path.size()) {
    auto end = path.find('/', begin);
    if (end == std::string_view::npos) end = path.size();
    const auto segment = path.substr(begin, end - begin);
    if (segment.starts_with('.')) return false;
    if (std::find(kExcludedFolders.begin(), kExcludedFolders.end(), segment) != kExcludedFolders.end()) return false;
    if (segment == "lib" || segment == "src") sourceFolder = true;
    begin = end + 1;
  }
  if (!sourceFolder || path.ends_with(".g.dart") || path.ends_with(".freezed.dart")) return false;
  const auto lower = lowerAscii(path);
  return std::none_of(kSecretWords.begin(), kSecretWords.end(),
                      [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

struct WorkspaceIgnoreLines::Patterns {
  std::vector<std::unique_ptr<RedactionPattern>> compiled;
};

WorkspaceIgnoreLines::WorkspaceIgnoreLines(std::string_view fileText) : patterns_(std::make_unique<Patterns>()) {
  std::size_t begin = 0;
  while (begin <= fileText.size()) {
    auto end = fileText.find('\n', begin);
    if (end == std::string_view::npos) end = fileText.size();
    auto line = trimIgnoreLine(fileText.substr(begin, end - begin));
    begin = end + 1;
    if (line.empty() || line.starts_with('#') || line.starts_with('!')) continue;
    if (line.starts_with('/')) line.remove_prefix(1);
    if (line.ends_with('/')) line.remove_suffix(1);
    if (line.empty() || !platform::isValidUtf8(line)) continue;
    patterns_->compiled.push_back(std::make_unique<RedactionPattern>(ignoreLinePattern(line)));
  }
}

WorkspaceIgnoreLines::~WorkspaceIgnoreLines() = default;
WorkspaceIgnoreLines::WorkspaceIgnoreLines(WorkspaceIgnoreLines&&) noexcept = default;
WorkspaceIgnoreLines& WorkspaceIgnoreLines::operator=(WorkspaceIgnoreLines&&) noexcept = default;

bool WorkspaceIgnoreLines::ignores(std::string_view path) const {
  return std::any_of(patterns_->compiled.begin(), patterns_->compiled.end(),
                     [&](const auto& pattern) { return pattern->matches(path); });
}

}  // namespace tarvik
