#include "platform/crypto/content_hash.hpp"

#include "platform/base/errors.hpp"
#include "platform/crypto/sha256.hpp"

#include <gtest/gtest.h>

namespace tarvik::platform {
namespace {

TEST(ContentHash, KnownDigestsAndRecordForm) {
  EXPECT_EQ(contentHashOf("").hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const auto abc = contentHashOf("abc");
  EXPECT_EQ(abc.recordForm(), "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(ContentHash::parse(abc.recordForm()), abc);
  Sha256 incremental;
  incremental.update("a");
  incremental.update("bc");
  EXPECT_EQ(toHex(incremental.finish()), abc.hex());
}

TEST(ContentHash, RefusesAnythingButLowerCaseHex) {
  const std::string upper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
  EXPECT_THROW(ContentHash::fromHex(upper), ArgumentError);
  EXPECT_FALSE(ContentHash::parse("sha256:" + upper));
  EXPECT_FALSE(ContentHash::parse("sha1:ba7816bf"));
  EXPECT_FALSE(ContentHash::parse("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

}  // namespace
}  // namespace tarvik::platform
