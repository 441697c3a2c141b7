#pragma once

// Strict readers shared by the customer record parsers. A reply is read whole before its
// record is built, so a failure in any member refuses the whole reply.

#include "app/contracts/json.hpp"
#include "app/contracts/wire/iso_time.hpp"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// A reply member that is missing, null where a value is required, or of another JSON type.
class CustomerTypeError : public std::runtime_error {
 public:
  CustomerTypeError(std::string_view key, std::string_view expected);
};

/// A retry-safe client-made identifier: 24 bytes from the secure random source, base64url
/// without padding (32 characters).
std::string customerRequestKey();
/// The same 24 random bytes written as 48 lower-case hexadecimal digits.
std::string customerHexRequestKey();

/// True for exactly 48 characters of [a-f0-9], the shape of a team-workspace id.
bool isIdeWorkspaceKey(std::string_view text);
/// True for 8-4-4-4-12 hexadecimal digits of either case.
bool isCustomerUserId(std::string_view text);

/// `text` without leading and trailing ASCII white space.
std::string trimmedText(std::string_view text);

/// True when `text` is empty after trimming white space (Unicode white space included).
bool isBlankText(std::string_view text);
/// True for the white space `isBlankText` skips (ASCII and Unicode spaces, line and
/// paragraph separators, the byte-order mark).
bool isTextSpace(char32_t c);
/// `text` without leading and trailing white space in the sense of `isTextSpace`.
std::string trimmedUnicodeText(std::string_view text);

/// The UTC date of `instant` plus nine hours, at midnight: the Korean calendar day.
Microseconds koreanDay(Microseconds instant);
/// "YYYY-MM-DD" of `day` read as UTC.
std::string isoDate(Microseconds day);
/// The UTC form written back to JSON and CSV: milliseconds always, microseconds only when
/// not zero, a final "Z".
std::string formatUtc(Microseconds instant);

namespace customer_fields {

const Json& object(const Json& value, std::string_view what);
const Json& member(const Json& object, const char* key);
std::string text(const Json& object, const char* key);
/// Absent or null gives none; anything else must be a text.
std::optional<std::string> optionalText(const Json& object, const char* key);
bool boolean(const Json& object, const char* key);
/// Absent or null gives none; anything else must be a boolean.
std::optional<bool> optionalBoolean(const Json& object, const char* key);
/// A JSON integer within 64 bits.
std::int64_t integer(const Json& object, const char* key);
std::optional<std::int64_t> optionalInteger(const Json& object, const char* key);
/// The JSON integer `value` when it fits 64 bits, else none (floats, texts, huge numbers).
std::optional<std::int64_t> asInteger(const Json& value);
/// An array whose every element is an object.
const Json& objects(const Json& object, const char* key);
/// An ISO-8601 date-time, held as the UTC instant; an unparsable text is a `FormatError`.
Microseconds time(const Json& object, const char* key);
/// Absent or null gives none.
std::optional<Microseconds> optionalTime(const Json& object, const char* key);
/// Decimal digits with an optional "-" within 64 bits, else none (never wraps).
std::optional<std::int64_t> parseDecimal(std::string_view text);

}  // namespace customer_fields

}  // namespace tarvik
