#include "app/workspace/gzip.hpp"

#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvik {
namespace {

/// Source-like text of `size` bytes, with enough variety that slices differ.
std::string textOf(std::size_t size) {
  std::string out;
  for (int i = 0; out.size() < size; ++i) out += "  auto value" + std::to_string(i) + " = compute(input[" + std::to_string(i % 97) + "]);\n";
  out.resize(size);
  return out;
}

TEST(Gzip, EverySizeComesBackWholeFromOneMember) {
  // Either side of the size where compression moves from one pass on the calling thread
  // to slices on the worker threads, and sizes that do not divide into equal slices.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{100 * 1024}, std::size_t{256 * 1024 - 1},
                                 std::size_t{256 * 1024}, std::size_t{1024 * 1024 + 7}}) {
    const auto text = textOf(size);
    const auto packed = gzipCompress(text);
    ASSERT_GE(packed.size(), 18u) << size;
    // One member: magic, deflate, no flags, no time, Unix.
    EXPECT_EQ(packed.substr(0, 4), std::string("\x1f\x8b\x08\x00", 4)) << size;
    EXPECT_EQ(packed.substr(4, 4), std::string(4, '\0')) << size;
    EXPECT_EQ(packed[9], '\x03') << size;
    EXPECT_EQ(gzipDecompress(packed), text) << size;
  }
}

TEST(Gzip, BrokenInputIsAFormatError) {
  const auto packed = gzipCompress(textOf(4096));
  for (const auto& broken : {std::string("plain text"), packed.substr(0, packed.size() / 2),
                             std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xff\xff\xff", 13)}) {
    EXPECT_THROW(gzipDecompress(broken), platform::FormatError);
  }
}

}  // namespace
}  // namespace tarvik
