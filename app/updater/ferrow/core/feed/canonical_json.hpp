#pragma once

#include "platform/canonical_json/canonical_json.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace tarvik {

/// The same value with the members of every object, at every depth, in the canonical name
/// order (`platform::canonical::CanonicalNameLess`: by the UTF-16 code units of the names);
/// arrays keep their order.
nlohmann::ordered_json sortJsonValue(const nlohmann::ordered_json& value);

/// The canonical text of a value as the update feed signs it and the install helper reads
/// it: the shared canonical writer, members in the canonical name order, no white space,
/// only the quotation mark, the backslash and control characters escaped, every other
/// character written as its UTF-8 bytes. Strings must be valid UTF-8 and numbers integers
/// of 64 signed bits, else `FormatError`.
std::string writeCanonicalJson(const nlohmann::ordered_json& value);

/// The value in the shared canonical form; `FormatError` as for `writeCanonicalJson`.
platform::canonical::JsonValue toCanonicalValue(const nlohmann::ordered_json& value);

/// Reads signed bytes with the one reader of signed data that the install helper uses too
/// (`platform::canonical::parseJson`: no duplicate member names, no byte-order mark, UTF-8
/// only, integers only), members in the canonical name order. Throws
/// `platform::canonical::JsonError` with the first fault.
nlohmann::ordered_json readSignedJson(std::string_view text);

/// The same text; kept for the callers that name the sorting step.
std::string canonicalJsonBytes(const nlohmann::ordered_json& value);

}  // namespace tarvik
