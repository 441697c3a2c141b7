#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// Stable, readable node identifiers of markdown pages and headings.
namespace KnowledgeIds {

/// Compatibility forms replaced (full-width forms, circled and parenthesised numbers and
/// letters, Roman numerals, enclosed Hangul, unit symbols, ligatures, "ß"), then
/// locale-independent full lower-casing.
std::string fold(std::string_view text);

/// The canonical identifier form: folded, every run of characters that are neither
/// letters, numbers nor "_" turned into one "_", runs of "_" collapsed, "_" trimmed.
std::string normalize(std::string_view text);

/// The identifier of the non-empty parts, each trimmed of "." and "_" at its ends and
/// joined with "_".
std::string make(const std::vector<std::string>& parts);
std::string make(std::initializer_list<std::string_view> parts);

/// The path with "\" turned into "/" and the extension of its last segment removed (a
/// leading "." is part of the name: ".env" keeps it).
std::string stem(std::string_view path);

/// The page identifier of a project-relative document path.
std::string file(std::string_view path);

}  // namespace KnowledgeIds

}  // namespace tarvik
