#include "app/knowledge/markdown_graph_extractor.hpp"

#include "app/knowledge/knowledge_ids.hpp"
#include "app/knowledge/knowledge_pattern.hpp"
#include "app/knowledge/knowledge_text.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <tuple>
#include <unordered_set>

namespace tarvik::MarkdownGraphExtractor {

namespace {

constexpr std::size_t kSectionLimit = 4000;

struct ExtractorPatterns {
  KnowledgePattern heading{R"(^(#{1,6})\s+(.+))"};
  KnowledgePattern codeSpan{R"((?<!`)(`+)(?!`)(.+?)(?<!`)\1(?!`))"};
  KnowledgePattern inlineLink{
      R"RE((?<!!)\[[^\]]*\]\(\s*(?:<([^<>\n]+)>\s*(?:"[^"\n]*"|'[^'\n]*'|\([^()\n]*\))?\s*|<?([^)\s>]+)>?(?:\s+[^)]*)?)\))RE"};
  KnowledgePattern wikilink{R"((?<!!)\[\[([^\]|#]+?)(?:\\?\|[^\]]*|#[^\]]*)?\]\])"};
  KnowledgePattern referenceDefinition{
      R"RE(^\s{0,3}\[[^\]]+\]:\s*(?:<([^<>\n]+)>(?=\s*(?:["'(]|$))|<?([^\s>]+)>?))RE"};
  KnowledgePattern pathMention{R"(^([A-Za-z0-9_./\-]+\.[A-Za-z0-9]+)::([A-Za-z_]\w*(?:::[A-Za-z_]\w*)*)(?:\(\))?$)"};
  KnowledgePattern bareMention{R"(^(?:[A-Za-z_]\w*\.)*([A-Za-z_]\w*)(?:\(\))?$)"};
  KnowledgePattern strayPercent{R"(%(?![0-9A-Fa-f]{2}))"};
};

const ExtractorPatterns& patterns() {
  static const ExtractorPatterns instance;
  return instance;
}

constexpr std::array<std::string_view, 39> kFileExtensions{
    ".md",   ".mdx", ".qmd", ".markdown", ".rst",   ".txt", ".c",   ".cc",  ".cpp",  ".cs",
    ".css",  ".dart", ".go",  ".gradle",   ".h",     ".hpp", ".html", ".java", ".js",  ".json",
    ".jsx",  ".kt",  ".lock", ".m",       ".mm",    ".php", ".py",  ".rb",  ".rs",   ".scala",
    ".sh",   ".sql", ".swift", ".toml",   ".ts",    ".tsx", ".xml", ".yaml", ".yml"};

constexpr std::array<std::string_view, 6> kDocumentExtensions{".md", ".mdx", ".qmd", ".markdown", ".rst", ".txt"};

template <std::size_t N>
bool isOneOf(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool isBlank(std::string_view line) { return KnowledgeText::trim(line).empty(); }

struct Section {
  std::string id;
  std::string label;
  KnowledgeNodeKind kind = KnowledgeNodeKind::page;
  int line = 1;
  int endLine = 1;
  std::string buffer{};
  std::size_t bufferUnits = 0;

  void add(std::string_view text, int number) {
    if (!isBlank(text)) {
      endLine = number;
      if (bufferUnits < kSectionLimit) {
        buffer.append(text);
        buffer.push_back('\n');
        bufferUnits += KnowledgeText::length(text) + 1;
      }
    } else if (!buffer.empty()) {
      buffer.push_back('\n');
      ++bufferUnits;
    }
  }

  KnowledgeNode node(const std::string& path) const {
    const auto body = KnowledgeText::prefix(KnowledgeText::trim(buffer), kSectionLimit);
    return KnowledgeNode{.id = id,
                         .label = label,
                         .kind = kind,
                         .sourceFile = path,
                         .line = line,
                         .endLine = endLine,
                         .text = std::string(body)};
  }
};

std::size_t bodyStart(const std::vector<std::string_view>& lines) {
  if (lines.empty() || KnowledgeText::trim(lines[0]) != "---") return 0;
  const std::size_t limit = std::min<std::size_t>(lines.size(), 201);
  for (std::size_t i = 1; i < limit; ++i) {
    const auto trimmed = KnowledgeText::trim(lines[i]);
    if (trimmed == "---" || trimmed == "...") return i + 1;
  }
  return 0;
}

bool isExternal(std::string_view target) {
  if (target.find("://") != std::string_view::npos) return true;
  const std::string lower = asciiLower(target);
  for (const std::string_view scheme : {"mailto:", "tel:", "//", "data:"}) {
    if (lower.starts_with(scheme)) return true;
  }
  return false;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  if (!platform::isValidUtf8(out)) return std::nullopt;
  return out;
}

// The extension of the last "/"-separated segment: from its last "." unless that is the
// segment's first character.
std::string_view extensionOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view segment = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = segment.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return segment.substr(dot);
}

std::string normalizePath(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const auto segment = path.substr(start, slash - start);
    if (segment.empty() || segment == ".") {
      // dropped
    } else if (segment == ".." && !segments.empty() && segments.back() != "..") {
      segments.pop_back();
    } else {
      segments.push_back(segment);
    }
    start = slash + 1;
  }
  std::string out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(segments[i]);
  }
  return out;
}

std::size_t slashCount(std::string_view path) { return static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')); }

}  // namespace

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      lines.push_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::optional<std::string> resolveLink(std::string_view rawTarget, std::string_view documentPath,
                                       const std::unordered_set<std::string>& knownPaths, bool wikilink) {
  std::string_view trimmed = KnowledgeText::trim(rawTarget);
  trimmed = trimmed.substr(0, trimmed.find('#'));
  trimmed = trimmed.substr(0, trimmed.find('?'));
  std::string target(KnowledgeText::trim(trimmed));
  if (target.empty() || isExternal(target)) return std::nullopt;
  if (!wikilink && target.find('%') != std::string::npos && !patterns().strayPercent.test(target)) {
    if (auto decoded = percentDecode(target)) {
      if (isExternal(*decoded)) return std::nullopt;
      target = std::move(*decoded);
    }
  }
  std::string extension = asciiLower(extensionOf(target));
  if (extension.empty()) {
    target += ".md";
    extension = ".md";
  }
  if (!isOneOf(kDocumentExtensions, extension)) {
    if (!wikilink) return std::nullopt;
    return resolveLink(target + ".md", documentPath, knownPaths, true);
  }
  std::string candidate;
  if (target.starts_with('/')) {
    candidate = normalizePath(std::string_view(target).substr(1));
  } else {
    const std::size_t slash = documentPath.rfind('/');
    const std::string folder(slash == std::string_view::npos ? std::string_view() : documentPath.substr(0, slash));
    candidate = normalizePath(folder.empty() ? target : folder + "/" + target);
  }
  if (knownPaths.contains(candidate)) return candidate;
  if (!wikilink) return std::nullopt;
  const std::string suffix = "/" + target;
  const std::string* best = nullptr;
  for (const auto& known : knownPaths) {
    if (known != target && !known.ends_with(suffix)) continue;
    if (best == nullptr || slashCount(known) < slashCount(*best) ||
        (slashCount(known) == slashCount(*best) && KnowledgeText::less(known, *best))) {
      best = &known;
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

std::optional<MentionName> readMention(std::string_view code) {
  const std::string_view text = KnowledgeText::trim(code);
  if (text.empty() || text.find(' ') != std::string_view::npos) return std::nullopt;
  const auto& p = patterns();
  if (auto match = p.pathMention.find(text)) {
    MentionName name;
    name.path = std::string(*match->group(1));
    const std::string_view symbols = *match->group(2);
    std::size_t start = 0;
    while (true) {
      const std::size_t sep = symbols.find("::", start);
      name.names.emplace_back(symbols.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
      if (sep == std::string_view::npos) break;
      start = sep + 2;
    }
    return name;
  }
  if (auto match = p.bareMention.find(text)) {
    MentionName name;
    if (text.find('.') == std::string_view::npos) {
      name.names.emplace_back(*match->group(1));
      return name;
    }
    if (isOneOf(kFileExtensions, "." + asciiLower(*match->group(1)))) return std::nullopt;
    std::string_view dotted = text;
    if (dotted.ends_with("()")) dotted.remove_suffix(2);
    std::size_t start = 0;
    while (true) {
      const std::size_t dot = dotted.find('.', start);
      name.names.emplace_back(dotted.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
      if (dot == std::string_view::npos) break;
      start = dot + 1;
    }
    return name;
  }
  return std::nullopt;
}

MarkdownExtraction extract(const KnowledgeSource& source, const std::unordered_set<std::string>& knownPaths) {
  const auto& p = patterns();
  const std::string& path = source.path;
  const auto lines = splitLines(source.text);
  const std::size_t body = bodyStart(lines);
  const std::string pageId = KnowledgeIds::file(path);
  const std::string stem = KnowledgeIds::stem(path);
  const std::size_t slash = path.rfind('/');

  MarkdownExtraction result;
  std::vector<Section> sections;
  sections.push_back(Section{.id = pageId,
                             .label = slash == std::string::npos ? path : path.substr(slash + 1),
                             .kind = KnowledgeNodeKind::page});
  std::unordered_set<std::string> usedIds{pageId};
  std::vector<std::pair<int, std::string>> headingStack;
  bool fenced = false;
  std::unordered_set<std::string> linkTargets;
  std::set<std::tuple<std::string, std::optional<std::string>, std::string>> mentionKeys;

  auto link = [&](std::string_view target, bool wikilink) {
    const auto resolved = resolveLink(target, path, knownPaths, wikilink);
    if (!resolved) return;
    std::string id = KnowledgeIds::file(*resolved);
    if (id == pageId || linkTargets.contains(id)) return;
    linkTargets.insert(id);
    result.edges.push_back(KnowledgeEdge{.source = pageId, .target = std::move(id), .relation = "references"});
  };
  auto mention = [&](const std::string& owner, std::string_view code, int line) {
    auto name = readMention(code);
    if (!name) return;
    std::string joined;
    for (std::size_t i = 0; i < name->names.size(); ++i) {
      if (i > 0) joined.push_back('.');
      joined += name->names[i];
    }
    if (!mentionKeys.emplace(owner, name->path, std::move(joined)).second) return;
    result.mentions.push_back(KnowledgeMention{
        .line = line, .names = std::move(name->names), .owner = owner, .path = std::move(name->path), .sourceFile = path});
  };

  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::string_view line = lines[index];
    const int number = static_cast<int>(index) + 1;
    const bool inBody = index >= body;
    if (KnowledgeText::trim(line).starts_with("```")) {
      fenced = !fenced;
      if (inBody) sections.back().add(line, number);
      continue;
    }
    if (fenced) {
      if (inBody) sections.back().add(line, number);
      continue;
    }
    for (const auto& match : p.inlineLink.findAll(line)) {
      link(match.group(1) ? *match.group(1) : match.group(2).value_or(""), false);
    }
    for (const auto& match : p.wikilink.findAll(line)) link(*match.group(1), true);
    if (auto match = p.referenceDefinition.find(line)) {
      link(match->group(1) ? *match->group(1) : match->group(2).value_or(""), false);
    }
    if (!inBody) continue;
    if (auto heading = p.heading.find(line)) {
      const int depth = static_cast<int>(heading->group(1)->size());
      const std::string title(KnowledgeText::trim(*heading->group(2)));
      std::string id = KnowledgeIds::make({std::string_view(stem), std::string_view(title)});
      if (usedIds.contains(id)) {
        id = KnowledgeIds::make({std::string_view(stem), std::string_view(title), std::string_view(std::to_string(number))});
      }
      usedIds.insert(id);
      sections.push_back(
          Section{.id = id, .label = title, .kind = KnowledgeNodeKind::heading, .line = number, .endLine = number});
      while (!headingStack.empty() && headingStack.back().first >= depth) headingStack.pop_back();
      const std::string parent = headingStack.empty() ? pageId : headingStack.back().second;
      result.edges.push_back(KnowledgeEdge{.source = parent, .target = id, .relation = "contains"});
      headingStack.emplace_back(depth, id);
      for (const auto& span : p.codeSpan.findAll(title)) mention(id, *span.group(2), number);
      continue;
    }
    sections.back().add(line, number);
    const std::string owner = sections.back().id;
    for (const auto& span : p.codeSpan.findAll(line)) mention(owner, *span.group(2), number);
  }

  result.nodes.reserve(sections.size());
  for (const auto& section : sections) result.nodes.push_back(section.node(path));
  return result;
}

}  // namespace tarvik::MarkdownGraphExtractor
