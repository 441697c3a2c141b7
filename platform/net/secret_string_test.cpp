#include "platform/net/secret_string.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

namespace tarvik::platform {
namespace {

TEST(WipingAllocator, AKeptLargeBlockComesBackWipedAndOnlyForItsSize) {
  const std::size_t size = 1'000'000;
  auto* first = static_cast<char*>(detail::allocateLargeBlock(size));
  std::memset(first, 's', size);
  detail::releaseLargeBlock(first, size);

  // A slightly longer body still fits the kept block; every byte it held is zero.
  auto* again = static_cast<char*>(detail::allocateLargeBlock(size + 100));
  EXPECT_EQ(again, first);
  EXPECT_TRUE(std::all_of(again, again + size + 100, [](char c) { return c == 0; }));
  // While it is out, a request of the same size gets a block of its own.
  auto* other = static_cast<char*>(detail::allocateLargeBlock(size));
  EXPECT_NE(other, again);
  detail::releaseLargeBlock(other, size);
  detail::releaseLargeBlock(again, size + 100);

  // One of another size does not take it.
  auto* larger = static_cast<char*>(detail::allocateLargeBlock(3 * size));
  EXPECT_NE(larger, first);
  detail::releaseLargeBlock(larger, 3 * size);
}

TEST(WipingAllocator, PlainTextSkipsTheWipeAndASecretAssignedOverItIsWipedAgain) {
  const std::size_t size = 1'000'000;
  const auto nextKeptBlock = [&] {
    auto* block = static_cast<char*>(detail::allocateLargeBlock(size + 1));
    const std::string head(block, 8);
    detail::releaseLargeBlock(block, size + 1, false);
    return head;
  };
  { SecretString prompt = SecretString::plain(std::string(size, 'p')); }
  EXPECT_EQ(nextKeptBlock(), "pppppppp");

  // The text decides: a token copied or moved over plain text makes it wiped again, and
  // plain text assigned over a token leaves the token's buffer wiped.
  for (const bool moved : {false, true}) {
    SecretString body = SecretString::plain(std::string(size, 'p'));
    SecretString token(std::string(size, 's'));
    if (moved) {
      body = std::move(token);
    } else {
      body = token;
    }
    EXPECT_TRUE(body.wipes());
    body = SecretString::plain("short");
    EXPECT_FALSE(body.wipes());
    EXPECT_EQ(nextKeptBlock(), std::string(8, '\0'));
  }
}

TEST(WipingAllocator, SecretStringsOfEverySizeKeepTheirTextAndThreadsFreeWhatTheyKept) {
  const auto roundTrip = [] {
    for (const std::size_t size : {std::size_t{0}, std::size_t{15}, std::size_t{16}, std::size_t{4096},
                                   detail::kLargeWipedBlock - 1, detail::kLargeWipedBlock, std::size_t{1} << 20,
                                   std::size_t{5} << 20, std::size_t{40} << 20}) {
      for (int round = 0; round < 3; ++round) {
        const std::string text(size, static_cast<char>('a' + round));
        SecretString secret(text);
        SecretString grown(std::move(secret));
        grown.append("tail");
        EXPECT_EQ(grown.view(), text + "tail");
        EXPECT_TRUE(secret.empty());
      }
    }
  };
  roundTrip();
  // The blocks a thread kept are freed when it ends (the leak checker sees any left).
  std::thread worker(roundTrip);
  worker.join();
}

}  // namespace
}  // namespace tarvik::platform
