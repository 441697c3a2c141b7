#include "app/cloud/customer_api_client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tarvik {
namespace {

TEST(CustomerApiAddress, HttpsOrLoopbackHttpOnly) {
  const std::vector<std::pair<std::string, bool>> rows = {
      {"https://api.tarvik.example/", true},
      {"HTTPS://api.tarvik.example", true},
      {"http://127.0.0.1:8081/", true},
      {"http://LOCALHOST:9000/", true},
      {"http://10.0.0.5/", false},
      {"http://api.tarvik.example/", false},
      {"10.0.0.5", false},
      {"127.0.0.1:8081", false},
      {"ftp://127.0.0.1/", false},
      {"http:///", false},
      {"", false},
  };
  for (const auto& [address, allowed] : rows) EXPECT_EQ(customerApiAddressAllowed(address), allowed) << address;
}

TEST(CustomerApiAddress, ShownWithoutCredentialsAndCutOnACharacter) {
  EXPECT_EQ(customerAddressForDisplay("http://user:secret@10.0.0.5/api?token=x#f"), "http://10.0.0.5/api");
  EXPECT_EQ(customerAddressForDisplay("10.0.0.5"), "10.0.0.5");
  const std::string ascii(200, 'a');
  EXPECT_EQ(customerAddressForDisplay(ascii), ascii.substr(0, 120) + "…");
  // "a" and 41 three-byte characters: byte 120 lies inside the 40th, which is left out whole.
  std::string wide = "a";
  for (int i = 0; i < 41; ++i) wide += "가";
  EXPECT_EQ(customerAddressForDisplay(wide), wide.substr(0, 118) + "…");
}

}  // namespace
}  // namespace tarvik
