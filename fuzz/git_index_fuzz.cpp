// Git's index as the explorer reads it: any bytes either list paths or give way to git,
// and never read outside the file. The input is the index without its trailing checksum,
// which is added here so that the reader gets past it to the entries and extensions.
#include "app/workspace/git_index.hpp"

#include <openssl/sha.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  bytes.append(reinterpret_cast<const char*>(digest), sizeof digest);
  if (const auto paths = tarvik::gitIndexPathsOf(bytes)) {
    // Every listed path is followed by its NUL, and none is empty.
    if (!paths->empty() && (paths->back() != '\0' || paths->front() == '\0' || paths->find(std::string(2, '\0')) != std::string::npos)) {
      __builtin_trap();
    }
  }
  return 0;
}
