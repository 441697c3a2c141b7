#pragma once

#include <string>
#include <string_view>

namespace tarvik {

/// True for the Unicode white-space characters and the byte-order mark.
bool coreIsWhiteSpace(char32_t c);

/// `text` without leading and trailing white space (UTF-8 in, UTF-8 out; malformed bytes are
/// kept as they are).
std::string_view coreTrimWhiteSpace(std::string_view text);

}  // namespace tarvik
