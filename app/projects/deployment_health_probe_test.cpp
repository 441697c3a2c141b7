#include "app/projects/deployment_health_probe.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/wait_list.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/net/local_certificate_authority.hpp"
#include "platform/net/loopback_http_server.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

const std::string kProbeSha(40, 'a');
const std::string kProbeDigest = "sha256:" + std::string(64, 'd');

Json probeDescriptor() {
  return Json{{"contract", "tarvik-deployment-v1"}, {"repository", "ACME/Shop"},
              {"environment", "production"},        {"healthy", true},
              {"source_sha", kProbeSha},            {"artifact_digest", kProbeDigest},
              {"request_id", "req_0123456789abcdefghij"}};
}

/// A deployed app on loopback with a certificate for shop.example.com, reached through a
/// public-looking address that the probe's route sends there.
class HealthProbeTest : public ::testing::Test {
 protected:
  HealthProbeTest() {
    platform::sha256("");
    server = std::make_unique<platform::LoopbackHttpServer>(
        loop.executor(),
        platform::LoopbackHttpServerOptions{.idleTimeout = 500ms,
                                            .tls = authority.issueServerIdentity({"shop.example.com"}, {})});
    server->bind(0);
    server->start([this](platform::HttpServerRequest request) { return answer(std::move(request)); });
  }
  ~HealthProbeTest() override {
    server->close();
    loop.runUntilComplete(server->drained());
  }

  awaitable<platform::HttpServerResponse> answer(platform::HttpServerRequest request) {
    requests.push_back(request.path() + " accept=" + std::string(request.header("accept").value_or("")) +
                       " cache-control=" + std::string(request.header("cache-control").value_or("")));
    co_return reply;
  }
  awaitable<void> access() {
    ++accessCalls;
    if (holdAccess) co_await accessGate.wait();
    if (!allowed) throw DeploymentFailure(DeploymentFailureKind::denied);
  }
  std::unique_ptr<DeploymentHealthProbe> probe(const std::string& url = "https://shop.example.com/shop") {
    DeploymentHealthProbe::Options options;
    options.lookup = [this](std::string host) -> awaitable<std::vector<std::string>> { return lookup(host); };
    options.route = [this](platform::HttpConnectTarget checked) {
      routed.push_back(checked.host + ":" + std::to_string(checked.port));
      return platform::HttpConnectTarget{"127.0.0.1", server->port()};
    };
    options.http = platform::HttpClientOptions{.useSystemTrust = false,
                                               .extraCertificateAuthorities = authority.certificatePem()};
    options.now = [] { return parseIsoDateTime("2025-04-01T10:00:00Z"); };
    options.timeLimit = timeLimit;
    return std::make_unique<DeploymentHealthProbe>(loop.executor(), clock, url, DeploymentEnvironment::production,
                                                   [this]() { return access(); }, options);
  }
  awaitable<std::vector<std::string>> lookup(std::string host) {
    lookups.push_back(host);
    co_return addresses;
  }
  void serve(const std::string& body, const char* type = "application/json", int status = 200) {
    reply = platform::HttpServerResponse{};
    reply.status = status;
    reply.headers.push_back({"content-type", platform::SecretString(type)});
    reply.body = platform::SecretString(body);
  }
  std::optional<DeploymentReleaseObservation> read(DeploymentHealthProbe& p) {
    return loop.runUntilComplete(p.read(connection));
  }

  platform::EventLoop loop;
  platform::SystemClock clock{loop.context()};
  platform::LocalCertificateAuthority authority{"Tarvik Probe Test Authority"};
  std::unique_ptr<platform::LoopbackHttpServer> server;
  DeploymentConnection connection{"acme/shop", "deploy.yml", "main"};
  platform::HttpServerResponse reply;
  bool holdAccess = false;
  platform::WaitList accessGate;
  bool allowed = true;
  int accessCalls = 0;
  platform::Duration timeLimit = 10s;
  std::vector<std::string> addresses{"93.184.216.34"};
  std::vector<std::string> lookups;
  std::vector<std::string> routed;
  std::vector<std::string> requests;
};

TEST_F(HealthProbeTest, ReadsTheDescriptorUnderThePathPrefixFromTheCheckedAddress) {
  serve(probeDescriptor().dump());
  auto p = probe();
  const auto seen = read(*p);
  ASSERT_TRUE(seen);
  EXPECT_EQ(*seen, (DeploymentReleaseObservation{"ACME/Shop", DeploymentEnvironment::production,
                                                 "req_0123456789abcdefghij", kProbeSha, kProbeDigest, true,
                                                 parseIsoDateTime("2025-04-01T10:00:00Z"),
                                                 "https://shop.example.com/shop"}));
  EXPECT_EQ(requests, (std::vector<std::string>{
                          "/shop/.well-known/tarvik-release.json accept=application/json cache-control=no-cache"}));
  EXPECT_EQ(lookups, (std::vector<std::string>{"shop.example.com"}));
  EXPECT_EQ(routed, (std::vector<std::string>{"93.184.216.34:443"}));
  // Once before the read, once more after the lookup.
  EXPECT_EQ(accessCalls, 2);
}

TEST_F(HealthProbeTest, NonPublicAddressesAreNeverConnected) {
  serve(probeDescriptor().dump());
  auto p = probe();
  for (const auto& resolved : std::vector<std::vector<std::string>>{
           {"10.0.0.5"}, {"127.0.0.1"}, {"198.18.0.1"}, {"64:ff9b::c612:1"}, {"93.184.216.34", "192.168.1.2"}, {}}) {
    addresses = resolved;
    EXPECT_EQ(read(*p), std::nullopt) << (resolved.empty() ? "none" : resolved.back());
  }
  EXPECT_TRUE(routed.empty());
  EXPECT_TRUE(requests.empty());
}

TEST_F(HealthProbeTest, AnswersThatAreNotADescriptorYieldNothing) {
  auto p = probe();
  const auto padded = [](std::size_t size) {
    auto text = probeDescriptor().dump();
    text.append(size - text.size(), ' ');
    return text;
  };
  auto lowerRepository = probeDescriptor();
  lowerRepository["repository"] = "acme/shop";
  auto textHealthy = probeDescriptor();
  textHealthy["healthy"] = "true";
  struct Case {
    const char* name;
    std::string body;
    const char* type;
    int status;
    bool read;
  };
  const std::vector<Case> table{
      {"charset parameter", probeDescriptor().dump(), "application/json; charset=utf-8", 200, true},
      {"repository in other letters", lowerRepository.dump(), "application/json", 200, true},
      {"exactly 65,536 bytes", padded(65536), "application/json", 200, true},
      {"65,537 bytes", padded(65537), "application/json", 200, false},
      {"text/plain", probeDescriptor().dump(), "text/plain", 200, false},
      {"healthy as text", textHealthy.dump(), "application/json", 200, false},
      {"not UTF-8", "{\"contract\": \"\xff\"}", "application/json", 200, false},
      {"not JSON", "{", "application/json", 200, false},
      {"server error", probeDescriptor().dump(), "application/json", 503, false},
  };
  for (const auto& c : table) {
    serve(c.body, c.type, c.status);
    EXPECT_EQ(read(*p).has_value(), c.read) << c.name;
  }
  // A redirect is not followed.
  serve("", "application/json", 302);
  reply.headers.push_back({"location", platform::SecretString("https://shop.example.com/elsewhere")});
  requests.clear();
  EXPECT_EQ(read(*p), std::nullopt);
  EXPECT_EQ(requests.size(), 1u);
}

TEST_F(HealthProbeTest, RefusedAccessYieldsNothing) {
  serve(probeDescriptor().dump());
  allowed = false;
  auto p = probe();
  EXPECT_EQ(read(*p), std::nullopt);
  EXPECT_TRUE(lookups.empty());
}

TEST_F(HealthProbeTest, AnAccessCheckOutlastingTheLimitYieldsNothing) {
  timeLimit = 50ms;
  holdAccess = true;
  auto slow = probe();
  EXPECT_EQ(read(*slow), std::nullopt);
  holdAccess = false;
  EXPECT_TRUE(lookups.empty());
}

TEST_F(HealthProbeTest, ClosingEndsAReadAndLaterOnes) {
  // Closing while the access check waits ends the read with nothing and no lookup.
  serve(probeDescriptor().dump());
  holdAccess = true;
  auto closing = probe();
  auto pending = platform::SharedResult<std::optional<DeploymentReleaseObservation>>::start(loop.executor(),
                                                                                           closing->read(connection));
  while (accessGate.empty()) loop.poll();
  closing->close();
  holdAccess = false;
  accessGate.notifyAll();
  while (!pending.isReady()) loop.poll();
  EXPECT_EQ(loop.runUntilComplete(pending.get()), std::nullopt);
  EXPECT_TRUE(lookups.empty());
  // A read after closing yields nothing at once.
  const auto calls = accessCalls;
  EXPECT_EQ(read(*closing), std::nullopt);
  EXPECT_EQ(accessCalls, calls);
}

TEST(HealthProbeAddress, RefusedAtConstruction) {
  platform::EventLoop loop;
  platform::SystemClock clock(loop.context());
  for (const char* url : {"https://shop.example.com:8443", "https://shop.example.com/?a=1", "https://me@shop.example.com",
                          "http://shop.example.com", "https://93.184.216.34", "https://printer.local",
                          "https://api.internal", "https://localhost"}) {
    EXPECT_THROW(DeploymentHealthProbe(loop.executor(), clock, url, DeploymentEnvironment::staging, {}), DeploymentFailure)
        << url;
  }
  EXPECT_NO_THROW(DeploymentHealthProbe(loop.executor(), clock, "https://shop.example.com:443/shop",
                                        DeploymentEnvironment::staging, {}));
}

}  // namespace
}  // namespace tarvik
