#include "app/design/core/styles/core_item_records.hpp"

#include "app/design/core/typography/core_white_space.hpp"

#include "platform/text/utf8.hpp"

#include <utf8proc.h>

namespace tarvik {

namespace {

std::string lowerCased(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : platform::toCodePoints(platform::decodeUtf8Tolerant(text))) {
    platform::appendUtf8(out,
                         static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
  }
  return out;
}

}  // namespace

bool coreLabelMatchesQuery(const std::string& label, const std::string& query) {
  const std::string needle = lowerCased(coreTrimWhiteSpace(query));
  return needle.empty() || lowerCased(label).find(needle) != std::string::npos;
}

}  // namespace tarvik
