#include "app/toolchain/egress_host_policy.hpp"

#include "app/toolchain/egress_address_check.hpp"

#include <boost/asio/ip/address.hpp>
#include <gtest/gtest.h>

namespace tarvik {
namespace {

std::optional<std::string> rangeOf(const std::string& text) {
  const auto address = boost::asio::ip::make_address(text);
  if (address.is_v4()) {
    const auto b = address.to_v4().to_bytes();
    return EgressAddressCheck::nonPublicRange(b);
  }
  const auto b = address.to_v6().to_bytes();
  return EgressAddressCheck::nonPublicRange(b);
}

std::vector<std::string> hostsOf(const HostAllowList& list) { return list.hosts(); }

TEST(HostAllowList, NormalisesAndMatchesExactly) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"  Api.Example.COM:8443.. ", "api.example.com"}, {"api.example.com..", "api.example.com"},
      {"[::1]:443", "[::1]"},                           {"fe80::1", "fe80::1"},
      {"[::1", ""},                                      {"   ", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(HostAllowList::normalizeHost(in), want) << in;

  const HostAllowList list({" ", "Example.com", "example.com.", "b.test"});
  EXPECT_EQ(hostsOf(list), (std::vector<std::string>{"example.com", "b.test"}));
  EXPECT_TRUE(list.allows("EXAMPLE.com:443"));
  EXPECT_FALSE(list.allows("sub.example.com"));
  EXPECT_FALSE(list.allows("[::1"));
  EXPECT_EQ(list, HostAllowList({"b.test", "example.com"}));
  EXPECT_EQ(std::hash<HostAllowList>{}(list), std::hash<HostAllowList>{}(HostAllowList({"b.test", "example.com"})));
  EXPECT_EQ(list.toString(), "HostAllowList(2 hosts)");
}

TEST(EgressAddressCheck, IpLiterals) {
  for (const std::string host : {"[::1]", "a:b", "127.0.0.1", "printer.1", "printer.1.", "0x7f", "host.0X7F", "2130706433"}) {
    EXPECT_TRUE(EgressAddressCheck::isIpLiteral(host)) << host;
  }
  for (const std::string host : {"example.com", "", "  ", "1x.example", "host.0xg"}) {
    EXPECT_FALSE(EgressAddressCheck::isIpLiteral(host)) << host;
  }
}

TEST(EgressAddressCheck, NonPublicRanges) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"0.1.2.3", "this-network"},
      {"100.63.255.255", std::nullopt},
      {"100.64.0.0", "shared-address-space"},
      {"100.128.0.0", std::nullopt},
      {"169.254.169.254", "link-local"},
      {"172.31.0.1", "private"},
      {"192.0.0.8", "ietf-protocol-assignment"},
      {"198.17.255.255", std::nullopt},
      {"198.18.0.0", "benchmarking"},
      {"198.19.255.255", "benchmarking"},
      {"198.20.0.0", std::nullopt},
      {"168.63.129.16", "cloud-metadata"},
      {"255.255.255.255", "multicast-or-reserved"},
      {"93.184.216.34", std::nullopt},
      {"::", "unspecified"},
      {"::1", "loopback"},
      {"::ffff:8.8.8.8", "ipv4-mapped"},
      {"::ffff:0:7f00:1", "ipv4-translated"},
      {"::ffff:0:808:808", "ipv4-translated"},
      {"::ffff:1:808:808", std::nullopt},
      {"::8.8.8.8", "ipv4-compatible"},
      {"64:ff9b::a01:203", "nat64:private"},
      {"64:ff9b::808:808", std::nullopt},
      {"64:ff9b:1::1", "nat64-local"},
      {"100::1", "discard-only"},
      {"100:0:0:1::1", "dummy-prefix"},
      {"2001::1", "teredo"},
      {"2001:2::1", "benchmarking"},
      {"2001:10::1", "ietf-protocol-assignment"},
      {"2001:1::1", std::nullopt},
      {"2001:3::1", std::nullopt},
      {"2001:20::1", std::nullopt},
      {"2001:db8::1", "documentation"},
      {"3fff::1", "documentation"},
      {"2002::1", "6to4"},
      {"5f00::1", "srv6-sid"},
      {"fd00::1", "unique-local"},
      {"fe80::1", "link-local"},
      {"fec0::1", "site-local"},
      {"ff02::1", "multicast"},
      {"2606:4700::1", std::nullopt},
  };
  for (const auto& [address, label] : cases) EXPECT_EQ(rangeOf(address), label) << address;
  const std::vector<std::uint8_t> odd{1, 2, 3};
  EXPECT_EQ(EgressAddressCheck::nonPublicRange(odd), "unknown-address-family");
}

TEST(SandboxDefaults, RowsByBuildTarget) {
  EXPECT_EQ(SandboxDefaults::table().size(), 14u);
  auto hosts = [](const std::vector<DefaultHost>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.host);
    return out;
  };
  const auto& table = SandboxDefaults::table();
  EXPECT_EQ(hosts(SandboxDefaults::hostsFor({})), (std::vector<std::string>{table[0].host, table[1].host, table[2].host}));
  EXPECT_EQ(hosts(SandboxDefaults::hostsFor({BuildTarget::applePlatform})),
            (std::vector<std::string>{table[0].host, table[1].host, table[2].host, table[11].host, table[12].host,
                                      table[13].host}));
  EXPECT_EQ(SandboxDefaults::composeAllowedHosts({}, {"Mine.test"}).hosts().back(), "mine.test");
}

TEST(AgentNetworkPolicy, ComposesCatalogueAndBuildHosts) {
  using enum AgentCli;
  const AgentNetworkPolicy plain{codex, false, false};
  EXPECT_EQ(hostsOf(plain.allowList()), (std::vector<std::string>{"api.openai.com", "chatgpt.com"}));
  EXPECT_EQ(plain.key(), "codex");
  EXPECT_EQ((AgentNetworkPolicy{codex, false, true}.key()), "codex+login");
  EXPECT_EQ((AgentNetworkPolicy{codex, true, false}.key()), "codex+build");
  EXPECT_EQ((AgentNetworkPolicy{codex, true, true}.toString()), "AgentNetworkPolicy(codex+login+build)");

  EXPECT_EQ(hostsOf(AgentNetworkPolicy{codex, false, true}.allowList()),
            (std::vector<std::string>{"api.openai.com", "chatgpt.com", "auth.openai.com"}));
  const auto built = AgentNetworkPolicy{codex, true, false}.allowList();
  EXPECT_EQ(built.hosts().size(), 2u + 14u);
  EXPECT_TRUE(built.allows("github.com"));
  EXPECT_TRUE(built.allows("api.github.com"));
  EXPECT_FALSE(plain.allowList().allows("github.com"));

  EXPECT_EQ((AgentNetworkPolicy{opencode, false, true}.allowList()), (AgentNetworkPolicy{opencode, false, false}.allowList()));
  EXPECT_EQ(AgentHostCatalog::loginHosts(claude).size(), 3u);
}

TEST(AgentHostCatalog, LookupTrimsAndLowerCasesOnly) {
  EXPECT_EQ(AgentHostCatalog::lookup(AgentCli::claude, "  API.ANTHROPIC.COM ")->access, AgentHostAccess::always);
  EXPECT_FALSE(AgentHostCatalog::lookup(AgentCli::claude, "api.anthropic.com.").has_value());
  EXPECT_EQ(AgentHostCatalog::lookup(AgentCli::codex, "github.com")->access, AgentHostAccess::denied);
}

}  // namespace
}  // namespace tarvik
