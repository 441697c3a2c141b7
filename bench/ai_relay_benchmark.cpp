// A 1 MB AI turn through the IDE-AI client, an HTTP transport, devcloud's relay and a
// local chat-completions endpoint, against the same turn's endpoint body posted straight
// to that endpoint. The ratio of the two is the relay's cost. Run each case in a process
// of its own (--benchmark_filter): after the relay's megabyte buffers the allocator hands
// the direct post fresh pages, which makes it two to three times slower.
// BM_TurnThroughRelayVsStraightPost runs both in one process, alternating, so that each
// finds the allocator as the other left it; it reports the ratio of each repetition.

#include "app/contracts/ide_ai_client.hpp"
#include "bench/busy_cores.hpp"
#include "devcloud/devcloud_ai_relay.hpp"
#include "devcloud/devcloud_server.hpp"
#include "devcloud/fake_chat_endpoint.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/net/http_client.hpp"
#include "platform/net/json_text.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace tarvik;
using Json = nlohmann::ordered_json;

/// Posts turns to devcloud as the desktop cloud client does: {"requestKey", "request"},
/// written by the client's JSON writer.
class HttpIdeAiTransport final : public IdeAiTransport {
 public:
  HttpIdeAiTransport(platform::HttpClient& client, std::string url, std::string token)
      : client_(client), url_(std::move(url)), token_(std::move(token)) {}

  awaitable<Json> turn(platform::CancelSignal, Json request, std::string requestKey) override {
    platform::HttpRequest http;
    http.url = url_;
    http.timeout = std::chrono::seconds(60);
    http.headers.push_back({"Content-Type", "application/json"});
    http.headers.push_back({"Authorization", "Bearer " + token_});
    Json body = Json::object();
    body["requestKey"] = std::move(requestKey);
    body["request"] = std::move(request);
    http.body = platform::SecretString(platform::compactJsonText(body));
    auto reply = co_await client_.send(std::move(http));
    if (reply.status != 200) throw IdeAiFailure(IdeAiFailureKind::failed);
    co_return Json::parse(reply.body.view());
  }

 private:
  platform::HttpClient& client_;
  std::string url_;
  std::string token_;
};

struct RelayRig {
  platform::EventLoop loop;
  platform::SystemClock clock{loop.context()};
  platform::HttpClient http{loop.executor(), clock};
  devcloud::testing::FakeChatEndpoint endpoint{loop.executor()};
  std::unique_ptr<devcloud::DevCloudServer> server;
  std::unique_ptr<HttpIdeAiTransport> transport;
  std::unique_ptr<IdeAiClient> client;
  IdeAiTurn turn;

  RelayRig() {
    endpoint.record = false;
    devcloud::DevCloudOptions options;
    options.apiPort = 0;
    options.webPort = 0;
    options.aiEndpoint = devcloud::AiEndpointSettings{endpoint.url(), "bench-model", "", std::chrono::seconds(60),
                                                      std::nullopt};
    server = std::make_unique<devcloud::DevCloudServer>(loop.executor(), options);
    server->start();
    const auto account = server->store().findOrCreateAccount("bench@example.com");
    const auto token = server->store().issueSession(account.id).accessToken;
    transport = std::make_unique<HttpIdeAiTransport>(http, server->apiBase() + "customerIdeAi/turn", token);
    client = std::make_unique<IdeAiClient>(*transport);
    turn.purpose = IdeAiPurpose::agent;
    turn.messages.push_back(IdeAiMessage{false, {IdeAiTextPart{std::string(999'000, 'a')}}});
  }
};

RelayRig& rig() {
  static RelayRig instance;
  return instance;
}

/// The endpoint's body for the rig's turn, as the relay would send it.
std::string directBodyOf(RelayRig& r) {
  Json body{{"model", "bench-model"}};
  const Json chat = devcloud::DevCloudAiRelay::chatRequestOf(r.turn.toJson());
  for (const auto& [k, v] : chat.items()) body[k] = v;
  return body.dump();
}

void postStraight(RelayRig& r, const std::string& text) {
  platform::HttpRequest http;
  http.url = r.endpoint.url();
  http.timeout = std::chrono::seconds(60);
  http.headers.push_back({"Content-Type", "application/json"});
  http.body = text;
  auto reply = r.loop.runUntilComplete(r.http.send(std::move(http)));
  benchmark::DoNotOptimize(reply);
}

void BM_TurnThroughRelay(benchmark::State& state) {
  auto& r = rig();
  for (auto _ : state) {
    auto reply = r.loop.runUntilComplete(r.client->turn(r.turn));
    benchmark::DoNotOptimize(reply);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 999'000);
}
BENCHMARK(BM_TurnThroughRelay)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SameBodyStraightToEndpoint(benchmark::State& state) {
  auto& r = rig();
  const std::string text = directBodyOf(r);
  for (auto _ : state) postStraight(r, text);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 999'000);
}
BENCHMARK(BM_SameBodyStraightToEndpoint)->Unit(benchmark::kMillisecond)->MinTime(2.0);

/// Both in the same iterations, the order swapped every iteration; each repetition reports
/// the relay's time over the direct post's (`ratio`), quiet and beside two threads that keep
/// the cores busy (`busy`; run pinned to two cores with `taskset -c 0,1`).
void BM_TurnThroughRelayVsStraightPost(benchmark::State& state) {
  auto& r = rig();
  const std::string text = directBodyOf(r);
  bench::BusyCores busy(static_cast<int>(state.range(0)));
  using Clock = std::chrono::steady_clock;
  double relaySeconds = 0;
  double directSeconds = 0;
  bool relayFirst = true;
  const auto relay = [&] {
    const auto start = Clock::now();
    auto reply = r.loop.runUntilComplete(r.client->turn(r.turn));
    benchmark::DoNotOptimize(reply);
    relaySeconds += std::chrono::duration<double>(Clock::now() - start).count();
  };
  const auto direct = [&] {
    const auto start = Clock::now();
    postStraight(r, text);
    directSeconds += std::chrono::duration<double>(Clock::now() - start).count();
  };
  for (auto _ : state) {
    if (relayFirst) {
      relay();
      direct();
    } else {
      direct();
      relay();
    }
    relayFirst = !relayFirst;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["relay_ms"] = relaySeconds / n * 1e3;
  state.counters["direct_ms"] = directSeconds / n * 1e3;
  state.counters["ratio"] = relaySeconds / directSeconds;
}
BENCHMARK(BM_TurnThroughRelayVsStraightPost)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(2)
    ->Iterations(200)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
