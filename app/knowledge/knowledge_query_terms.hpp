#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// The lexical side of a knowledge question: lower-case terms without English and Korean
/// stop words, and the particle-stripped stems of a Korean term.
namespace KnowledgeQueryTerms {

/// The distinct letter-and-number words of the lower-cased question in order of first
/// appearance, without one- and two-letter ASCII words and without stop words, unless
/// nothing but stop words is left: then the stop words are the terms.
std::vector<std::string> split(std::string_view question);

/// The stems a term may stand for after removing a Korean particle or verb ending, the
/// shortest first, then the term itself (always the last element).
std::vector<std::string> variants(std::string_view term);

}  // namespace KnowledgeQueryTerms

}  // namespace tarvik
