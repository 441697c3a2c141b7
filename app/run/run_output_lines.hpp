#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// `line` without its ANSI control sequences (ESC "[", parameter bytes, intermediate bytes,
/// one final byte); an unfinished sequence stays.
std::string withoutControlSequences(std::string_view line);

/// Appends `chunk` to `pending` and splits the result at every "\r" and "\n": returns the
/// complete pieces in order and leaves the unterminated rest in `pending`.
std::vector<std::string> takeCompleteLines(std::string& pending, std::string_view chunk);

/// Cuts `text` to its last `limit` characters (whole UTF-8 sequences) when it is longer.
void keepLastCharacters(std::string& text, std::size_t limit);

/// Whether a cleaned line is a Serverpod server's ready line: "Server running." alone on
/// it, with white space around and an optional check mark before it.
bool isServerReadyLine(std::string_view line);

}  // namespace tarvik
