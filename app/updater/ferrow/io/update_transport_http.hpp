#pragma once

#include "app/updater/ferrow/io/update_transport.hpp"
#include "platform/async/clock.hpp"
#include "platform/net/http_client.hpp"

#include <chrono>
#include <functional>
#include <set>

namespace tarvik {

/// When the HTTP transport tries again: `maxAttempts` counts every attempt, the first
/// included; the pause after attempt n is `initialDelay` doubled n − 1 times, at most
/// `maxDelay`.
struct UpdateRetryPolicy {
  int maxAttempts = 3;
  platform::Duration initialDelay = std::chrono::milliseconds(500);
  platform::Duration maxDelay = std::chrono::seconds(5);
  std::set<int> retryableStatusCodes = {408, 429, 500, 502, 503, 504};

  bool shouldRetryStatusCode(int status) const { return retryableStatusCodes.contains(status); }
  /// The pause after failed attempt `attempt` (1-based).
  platform::Duration delayAfter(int attempt) const;
};

/// Downloads "http" and "https" addresses. A partial file found at the start is resumed
/// with a byte-range request whose reply is checked before anything is appended;
/// retryable statuses, time-outs and connection failures are tried again from the first
/// byte, up to the policy's attempts. Connecting is limited to 30 s, and so is every wait
/// for the next byte of the reply: a stalled server fails the attempt as a time-out.
class HttpUpdateTransport final : public UpdateTransport {
 public:
  using Delay = std::function<awaitable<void>(platform::Duration)>;

  /// `client` and `clock` must outlive the transport. Without `delay` the pauses between
  /// attempts are waits on `clock`.
  HttpUpdateTransport(platform::HttpClient& client, platform::Clock& clock, UpdateRetryPolicy retryPolicy = {},
                      Delay delay = {});

  awaitable<void> downloadBounded(std::string uri, std::filesystem::path destination, std::int64_t maximumBytes,
                                  UpdateProgress onProgress = {}) override;

  const UpdateRetryPolicy& retryPolicy() const { return retryPolicy_; }

 private:
  awaitable<void> downloadOnce(const std::string& uri, const std::filesystem::path& partial,
                               std::int64_t maximumBytes, const UpdateProgress& onProgress);

  platform::HttpClient& client_;
  UpdateRetryPolicy retryPolicy_;
  Delay delay_;
  platform::HttpStreamLimits limits_;
};

}  // namespace tarvik
