#pragma once

#include <string>
#include <string_view>

namespace tarvik::platform {

/// `text` as one single-quoted POSIX shell word: a `'` inside becomes `'\''`.
std::string singleQuotedShellWord(std::string_view text);

}  // namespace tarvik::platform
