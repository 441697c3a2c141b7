#pragma once

#include "platform/net/secret_string.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace tarvik::platform {

/// Reads JSON text as `nlohmann::ordered_json::parse(text, nullptr, false)` does (a
/// discarded value when the text is not JSON), faster for texts with long strings.
nlohmann::ordered_json parseJsonText(std::string_view text);

/// `value` as compact JSON text, byte for byte as `value.dump()` writes it (bytes that are
/// not UTF-8 pass as they are, where `dump()` throws), in a buffer that is wiped when it is
/// dropped unless `wiping` is plain.
platform::SecretString::Storage compactJsonText(const nlohmann::ordered_json& value,
                                                BufferWiping wiping = BufferWiping::wiped);

}  // namespace tarvik::platform
