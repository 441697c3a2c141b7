#include "app/projects/deployment_release_descriptor.hpp"

#include <boost/asio/ip/address.hpp>
#include <gtest/gtest.h>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;

TEST(ReleaseDescriptor, AddressUnderThePathPrefix) {
  EXPECT_EQ(deploymentDescriptorUrl("https://shop.example.com"),
            "https://shop.example.com/.well-known/tarvik-release.json");
  EXPECT_EQ(deploymentDescriptorUrl("https://example.com/shop"),
            "https://example.com/shop/.well-known/tarvik-release.json");
  EXPECT_EQ(deploymentDescriptorUrl("https://example.com/shop/"),
            "https://example.com/shop/.well-known/tarvik-release.json");
}

TEST(ReleaseDescriptor, ProbeAddressTable) {
  for (auto [text, refused] : {std::pair{"10.0.0.5", true}, {"127.0.0.1", true}, {"198.18.0.1", true},
                               {"198.19.255.255", true}, {"64:ff9b::c612:1", true}, {"::1", true},
                               {"93.184.216.34", false}, {"198.20.0.1", false}, {"2606:4700::1111", false}}) {
    const auto address = boost::asio::ip::make_address(text);
    if (address.is_v4()) {
      const auto bytes = address.to_v4().to_bytes();
      EXPECT_EQ(isNonPublicProbeAddress(bytes), refused) << text;
    } else {
      const auto bytes = address.to_v6().to_bytes();
      EXPECT_EQ(isNonPublicProbeAddress(bytes), refused) << text;
    }
  }
}

TEST(ReleaseDescriptor, ContractFields) {
  const DeploymentConnection connection("acme/shop", "deploy.yml", "main");
  const Json good{{"contract", "tarvik-deployment-v1"}, {"repository", "ACME/Shop"},
                  {"environment", "staging"},           {"healthy", true},
                  {"source_sha", std::string(40, 'a')}, {"artifact_digest", "sha256:" + std::string(64, 'b')},
                  {"request_id", "req_0123456789abcdefghij"}};
  const auto now = parseIsoDateTime("2025-04-01T10:00:00Z");
  const auto seen = releaseObservationOf(good, connection, DeploymentEnvironment::staging, "https://s.example.com", now);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->repository, "ACME/Shop");
  EXPECT_TRUE(seen->healthy);
  EXPECT_FALSE(releaseObservationOf(good, connection, DeploymentEnvironment::production, "", now));
  for (auto [key, value] : {std::pair<const char*, Json>{"healthy", "true"}, {"contract", "v2"},
                            {"source_sha", std::string(40, 'A')}, {"request_id", "short"}}) {
    auto broken = good;
    broken[key] = value;
    EXPECT_FALSE(releaseObservationOf(broken, connection, DeploymentEnvironment::staging, "", now)) << key;
  }
}

}  // namespace
}  // namespace tarvik
