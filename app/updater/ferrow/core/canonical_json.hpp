#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace tarvik {

/// The same value with the members of every object, at every depth, sorted by the UTF-16
/// code units of their names; arrays keep their order.
nlohmann::ordered_json sortJsonValue(const nlohmann::ordered_json& value);

/// The compact text of a value as the update feed signs it: no white space, only the
/// quotation mark, the backslash, control characters and unpaired surrogates escaped,
/// every other character written as its UTF-8 bytes. Members are written in the order the
/// value holds them, so sort first.
std::string writeCanonicalJson(const nlohmann::ordered_json& value);

/// `writeCanonicalJson(sortJsonValue(value))`.
std::string canonicalJsonBytes(const nlohmann::ordered_json& value);

}  // namespace tarvik
