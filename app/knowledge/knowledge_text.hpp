#pragma once

#include <string>
#include <string_view>
#include <vector>

/// Unicode helpers shared by the knowledge graph's identifiers, extraction and search.
/// Texts are UTF-8; lengths and orders are those of their UTF-16 form.
namespace tarvik::KnowledgeText {

/// Locale-independent full lower-casing: the simple mappings plus the language-free
/// special cases (capital dotted I becomes "i" and a combining dot above; a capital
/// sigma ending a word becomes the final sigma).
std::string toLower(std::string_view text);

/// A letter of any script (category L) or a number of any kind (category N).
bool isLetterOrNumber(char32_t codePoint);

/// Every maximal run of letters and numbers, in order.
std::vector<std::string_view> words(std::string_view text);

/// ECMAScript's white space and line terminators.
bool isWhiteSpace(char32_t codePoint);
/// `text` without leading and trailing white space.
std::string_view trim(std::string_view text);
std::string_view trimEnd(std::string_view text);

/// Number of UTF-16 code units.
std::size_t length(std::string_view text);
/// The first `units` UTF-16 code units (a surrogate pair is not split).
std::string_view prefix(std::string_view text, std::size_t units);

/// Three-way comparison by UTF-16 code units.
int compare(std::string_view a, std::string_view b);
inline bool less(std::string_view a, std::string_view b) { return compare(a, b) < 0; }

/// Decodes one code point at `pos` and advances it; invalid bytes decode as themselves.
char32_t next(std::string_view text, std::size_t& pos);

}  // namespace tarvik::KnowledgeText
