#include "app/views/usage_records.hpp"

namespace tarvik::views {

std::string TarvikUsageOverview::number(long long value) {
  const std::string plain = std::to_string(value);
  const std::size_t firstDigit = plain.front() == '-' ? 1 : 0;
  std::string out = plain.substr(0, firstDigit);
  const std::size_t digits = plain.size() - firstDigit;
  for (std::size_t i = 0; i < digits; ++i) {
    if (i > 0 && (digits - i) % 3 == 0) out += ',';
    out += plain[firstDigit + i];
  }
  return out;
}

}  // namespace tarvik::views
