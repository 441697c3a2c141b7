#include "app/projects/deployment_health_probe.hpp"

#include "app/projects/deployment_configuration.hpp"
#include "app/projects/deployment_release_descriptor.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/net/http_errors.hpp"
#include "platform/text/utf8.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/url/parse.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>

namespace tarvik {
namespace {

using ProbeKind = DeploymentFailureKind;
constexpr std::size_t kDescriptorLimit = 65536;

std::string probeLowerAscii(std::string text) {
  for (auto& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool isJsonMediaType(std::string_view value) {
  value = value.substr(0, value.find(';'));
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return probeLowerAscii(std::string(value)) == "application/json";
}

bool isPublicProbeAddress(const std::string& text) {
  boost::system::error_code invalid;
  const auto address = boost::asio::ip::make_address(text, invalid);
  if (invalid) return false;
  if (address.is_v4()) return !isNonPublicProbeAddress(address.to_v4().to_bytes());
  return !isNonPublicProbeAddress(address.to_v6().to_bytes());
}

awaitable<std::vector<std::string>> systemLookup(std::string host) {
  auto executor = co_await boost::asio::this_coro::executor;
  boost::asio::ip::tcp::resolver resolver(executor);
  auto results = co_await resolver.async_resolve(host, "443", boost::asio::use_awaitable);
  std::vector<std::string> addresses;
  for (const auto& entry : results) addresses.push_back(entry.endpoint().address().to_string());
  co_return addresses;
}

}  // namespace

struct DeploymentHealthProbe::State {
  boost::asio::any_io_executor executor;
  platform::Clock* clock = nullptr;
  std::string applicationUrl;
  std::string descriptorUrl;
  std::string host;
  DeploymentEnvironment environment = DeploymentEnvironment::production;
  GitHubDeploymentApi::Access access;
  Options options;
  bool closed = false;
  std::uint64_t nextRead = 1;
  std::map<std::uint64_t, platform::HttpClient*> open;

  /// Runs the access callback within the time limit; false when it refused or took too long.
  awaitable<bool> accessGranted() {
    using namespace boost::asio::experimental::awaitable_operators;
    bool granted = false;
    try {
      const auto deadline = clock->now() + options.timeLimit;
      // `||` waits for the first to succeed: a refusal must be an answer, not a failure,
      // or it would wait for the whole limit.
      auto raced = co_await (accessAnswer() || clock->sleepUntil(deadline));
      granted = raced.index() == 0 && std::get<0>(raced);
    } catch (...) {
      granted = false;
    }
    co_return granted;
  }
  /// The host's addresses, or nothing when the lookup failed or outlasted the limit.
  awaitable<std::optional<std::vector<std::string>>> addressesOf(std::string host) {
    using namespace boost::asio::experimental::awaitable_operators;
    std::optional<std::vector<std::string>> found;
    try {
      const auto deadline = clock->now() + options.timeLimit;
      auto raced = co_await (lookupAnswer(std::move(host)) || clock->sleepUntil(deadline));
      if (raced.index() == 0) found = std::move(std::get<0>(raced));
    } catch (...) {
      found.reset();
    }
    co_return found;
  }
  awaitable<std::optional<std::vector<std::string>>> lookupAnswer(std::string host) {
    std::optional<std::vector<std::string>> found;
    try {
      found = co_await options.lookup(std::move(host));
    } catch (...) {
      found.reset();
    }
    co_return found;
  }
  awaitable<bool> accessAnswer() {
    bool granted = true;
    try {
      co_await access();
    } catch (...) {
      granted = false;
    }
    co_return granted;
  }
};

DeploymentHealthProbe::DeploymentHealthProbe(boost::asio::any_io_executor executor, platform::Clock& clock,
                                             std::string applicationUrl, DeploymentEnvironment environment,
                                             GitHubDeploymentApi::Access access, Options options)
    : state_(std::make_shared<State>()) {
  validateApplicationUrl(applicationUrl);
  auto parsed = boost::urls::parse_absolute_uri(applicationUrl);
  if (!parsed) throw DeploymentFailure(ProbeKind::invalid);
  state_->executor = std::move(executor);
  state_->clock = &clock;
  state_->host = probeLowerAscii(std::string(parsed->host()));
  state_->descriptorUrl = deploymentDescriptorUrl(applicationUrl);
  state_->applicationUrl = std::move(applicationUrl);
  state_->environment = environment;
  state_->access = std::move(access);
  if (!options.lookup) options.lookup = systemLookup;
  if (!options.now) options.now = DateTime::nowUtc;
  state_->options = std::move(options);
}

DeploymentHealthProbe::~DeploymentHealthProbe() { close(); }

void DeploymentHealthProbe::close() {
  state_->closed = true;
  auto open = std::move(state_->open);
  state_->open.clear();
  for (auto& [id, client] : open) client->close();
}

/// The connection opener of one read: the one public address the descriptor's host
/// resolves to, checked after the lookup and a second access check.
awaitable<platform::HttpConnectTarget> DeploymentHealthProbe::openChecked(std::shared_ptr<State> state,
                                                                          std::shared_ptr<bool> ended,
                                                                          platform::HttpConnectTarget target) {
  const auto refuse = [] { throw DeploymentFailure(ProbeKind::denied); };
  if (*ended || state->closed || probeLowerAscii(target.host) != state->host || target.port != 443) refuse();
  const auto addresses = co_await state->addressesOf(target.host);
  const bool granted = co_await state->accessGranted();
  if (!granted || *ended || state->closed || !addresses || addresses->empty()) refuse();
  for (const auto& address : *addresses) {
    if (!isPublicProbeAddress(address)) refuse();
  }
  platform::HttpConnectTarget checked{addresses->front(), target.port};
  if (state->options.route) checked = state->options.route(checked);
  co_return checked;
}

awaitable<std::optional<DeploymentReleaseObservation>> DeploymentHealthProbe::read(DeploymentConnection connection) {
  auto state = state_;
  if (state->closed) co_return std::nullopt;
  const bool granted = co_await state->accessGranted();
  if (!granted || state->closed) co_return std::nullopt;

  // Set once this read is over: a connection asked for later is refused.
  auto ended = std::make_shared<bool>(false);
  platform::HttpClientOptions httpOptions = state->options.http;
  httpOptions.maxResponseBytes = kDescriptorLimit;
  httpOptions.connectionOpener = [state, ended](platform::HttpConnectTarget target) {
    return openChecked(state, ended, std::move(target));
  };
  platform::HttpClient client(state->executor, *state->clock, httpOptions);
  const auto id = state->nextRead++;
  state->open.emplace(id, &client);

  platform::HttpRequest request;
  request.method = "GET";
  request.url = state->descriptorUrl;
  request.headers.push_back({"accept", platform::SecretString(std::string_view("application/json"))});
  request.headers.push_back({"cache-control", platform::SecretString(std::string_view("no-cache"))});
  request.timeout = state->options.timeLimit;
  std::optional<platform::HttpResponse> response;
  try {
    response = co_await client.send(std::move(request));
  } catch (...) {
    platform::ignoreFailure("tarvik.deployment.health", "a failed probe reads as no answer");
  }
  *ended = true;
  state->open.erase(id);
  client.close();

  if (!response || response->status != 200) co_return std::nullopt;
  const auto type = response->header("content-type");
  if (!type || !isJsonMediaType(*type)) co_return std::nullopt;
  const auto body = response->body.view();
  if (body.size() > kDescriptorLimit || !platform::isValidUtf8(body)) co_return std::nullopt;
  const auto descriptor = nlohmann::ordered_json::parse(body, nullptr, false);
  if (descriptor.is_discarded() || state->closed) co_return std::nullopt;
  co_return releaseObservationOf(descriptor, connection, state->environment, state->applicationUrl,
                                 state->options.now());
}

DeploymentProbeFactory DeploymentHealthProbe::factory(boost::asio::any_io_executor executor, platform::Clock& clock,
                                                      Options options) {
  return [executor, &clock, options](DeploymentEnvironment environment, std::string applicationUrl,
                                     GitHubDeploymentApi::Access access) -> std::unique_ptr<DeploymentReleaseProbe> {
    return std::make_unique<DeploymentHealthProbe>(executor, clock, std::move(applicationUrl), environment,
                                                   std::move(access), options);
  };
}

}  // namespace tarvik
