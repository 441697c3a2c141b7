#include "app/editor/grammars/highlight_grammar.hpp"

#include "app/editor/grammars/grammar_regex.hpp"
#include "platform/base/errors.hpp"

#include <array>
#include <cctype>
#include <mutex>

namespace tarvik {
namespace {

constexpr std::string_view kDefaultKeywordPattern = R"([A-Za-z_$][A-Za-z0-9_$]*)";

}  // namespace

Grammar::Grammar(Grammar&&) noexcept = default;
Grammar::~Grammar() = default;

GrammarBuilder::GrammarBuilder(bool caseInsensitive) : specs_(1), caseInsensitive_(caseInsensitive) {}

int GrammarBuilder::add(ModeSpec spec) {
  if (spec.begin.empty()) throw platform::ArgumentError("spec", "a mode needs a begin expression");
  specs_.push_back(std::move(spec));
  return static_cast<int>(specs_.size() - 1);
}

Grammar GrammarBuilder::build() const {
  Grammar grammar;
  grammar.caseInsensitive_ = caseInsensitive_;
  grammar.startMode_ = startMode_;
  std::unordered_map<std::string, int> regexIndex;
  const auto regexOf = [&](const std::string& pattern) {
    const auto [it, inserted] = regexIndex.emplace(pattern, static_cast<int>(grammar.regexes_.size()));
    if (inserted) grammar.regexes_.push_back(CompiledRegex::compile(pattern, caseInsensitive_));
    return it->second;
  };
  for (std::size_t id = 0; id < specs_.size(); ++id) {
    const ModeSpec& spec = specs_[id];
    Grammar::Mode mode;
    mode.scope = spec.scope;
    mode.beginScope = spec.beginScope;
    mode.endScope = spec.endScope;
    mode.beginCaptures = spec.beginCaptures;
    mode.endsAtLineEnd = spec.endsAtLineEnd;
    mode.plain = spec.plain;
    mode.plainBegin = spec.plainBegin;
    mode.embedCapture = spec.embedCapture;
    mode.contains = spec.contains;
    for (const int child : mode.contains) {
      if (child <= 0 || static_cast<std::size_t>(child) >= specs_.size()) {
        throw platform::StateError("GRAMMAR_MODE", "mode " + std::to_string(id) + " contains unknown mode " +
                                                       std::to_string(child));
      }
    }
    if (id != 0) mode.begin = regexOf(spec.begin);
    if (spec.endFromCapture) {
      mode.endTemplate = spec.end;
      // The template must compile with any text in its holes.
      CompiledRegex::compile(instantiateEndTemplate(spec.end, "x"), caseInsensitive_);
    } else if (!spec.end.empty()) {
      mode.end = regexOf(spec.end);
    }
    mode.singleToken = id != 0 && spec.end.empty() && !spec.endFromCapture &&
                       !spec.endsAtLineEnd;
    if (!spec.keywords.empty()) {
      for (const auto& [word, scope] : spec.keywords) {
        std::string key = word;
        if (caseInsensitive_) {
          for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        mode.keywords.emplace(std::move(key), scope);
      }
      mode.keywordRegex =
          regexOf(spec.keywordPattern.empty() ? std::string(kDefaultKeywordPattern) : spec.keywordPattern);
    }
    grammar.modes_.push_back(std::move(mode));
  }
  return grammar;
}

std::string instantiateEndTemplate(std::string_view pattern, std::string_view capture) {
  std::string literal;
  for (const char c : capture) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && !std::isalnum(byte)) literal += '\\';
    literal += c;
  }
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 'C') {
        out += literal;
      } else {
        out += pattern.substr(i, 2);
      }
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::unordered_map<std::string, HighlightScope> keywordsOf(
    std::initializer_list<std::pair<std::string_view, HighlightScope>> lists) {
  std::unordered_map<std::string, HighlightScope> words;
  for (const auto& [list, scope] : lists) {
    std::size_t at = 0;
    while (at < list.size()) {
      const auto next = list.find(' ', at);
      const auto word = list.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
      if (!word.empty()) words.emplace(std::string(word), scope);
      if (next == std::string_view::npos) break;
      at = next + 1;
    }
  }
  return words;
}

std::optional<HighlightGrammar> embeddedGrammarNamed(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::string lower(name);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  HighlightModes modes = tarvikHighlightModesOf(lower);
  if (modes.empty()) modes = tarvikHighlightModesForFile("code." + lower);
  if (modes.empty() || modes.begin()->second == HighlightGrammar::markdown) return std::nullopt;
  return modes.begin()->second;
}

const Grammar& grammarOf(HighlightGrammar grammar) {
  using Build = Grammar (*)();
  static constexpr std::array<Build, 12> builders{
      buildDartGrammar, buildJavaScriptGrammar, buildTypeScriptGrammar, buildJsonGrammar,
      buildXmlGrammar,  buildCssGrammar,        buildPythonGrammar,     buildBashGrammar,
      buildDockerfileGrammar, buildSqlGrammar,  buildYamlGrammar,       buildMarkdownGrammar};
  static std::array<std::unique_ptr<Grammar>, 12> built{};
  static std::array<std::once_flag, 12> once{};
  const auto index = static_cast<std::size_t>(grammar);
  std::call_once(once[index], [&] { built[index] = std::make_unique<Grammar>(builders[index]()); });
  return *built[index];
}

}  // namespace tarvik
