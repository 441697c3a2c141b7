#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik::platform {

/// Byte offset of the first malformed sequence (overlong forms, surrogates and values
/// above U+10FFFF are malformed), or nullopt when `bytes` is valid UTF-8.
std::optional<std::size_t> firstInvalidUtf8(std::string_view bytes);
inline bool isValidUtf8(std::string_view bytes) { return !firstInvalidUtf8(bytes); }

/// Returns `bytes` unchanged when they are valid UTF-8; throws `FormatError` naming the
/// offset of the first malformed sequence otherwise.
std::string decodeUtf8Strict(std::string_view bytes);

/// Replaces each maximal malformed subpart with U+FFFD, as browsers decode.
std::string decodeUtf8Tolerant(std::string_view bytes);

/// Number of UTF-16 code units of valid UTF-8 text.
std::size_t utf16Length(std::string_view text);

/// UTF-16 offset of a byte offset of valid UTF-8 text (a byte offset inside a sequence
/// counts up to the start of that sequence).
std::size_t utf16OffsetOfByte(std::string_view text, std::size_t byteOffset);

/// Byte offset of a UTF-16 offset, clamped to the text; an offset between the halves of
/// a surrogate pair maps to the start of the pair's character.
std::size_t byteOffsetOfUtf16(std::string_view text, std::size_t utf16Offset);

/// Number of code points of valid UTF-8 text, and the conversions between code point and
/// byte offsets.
std::size_t codePointLength(std::string_view text);
std::size_t byteOffsetOfCodePoint(std::string_view text, std::size_t codePointOffset);
std::size_t codePointOffsetOfByte(std::string_view text, std::size_t byteOffset);

std::u16string toUtf16(std::string_view text);
/// Lone surrogates become U+FFFD.
std::string fromUtf16(std::u16string_view text);
std::u32string toCodePoints(std::string_view text);
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace tarvik::platform
