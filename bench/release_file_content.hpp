#pragma once

#include <cstdint>
#include <string>

namespace tarvik::bench {

/// The content of one file of the release benchmarks: 10 KiB of noise from `state` (a
/// xorshift generator, advanced) and 6 KiB of text, so a release deflates about as a real
/// one does.
inline void releaseFileContent(std::uint64_t& state, std::string& content) {
  content.clear();
  for (int j = 0; j < 10 * 1024 / 8; ++j) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    content.append(reinterpret_cast<const char*>(&state), 8);
  }
  while (content.size() < 16 * 1024) content += "line " + std::to_string(content.size() * 31 % 977) + " of the file\n";
}

}  // namespace tarvik::bench
