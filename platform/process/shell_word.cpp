#include "platform/process/shell_word.hpp"

namespace tarvik::platform {

std::string singleQuotedShellWord(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace tarvik::platform
