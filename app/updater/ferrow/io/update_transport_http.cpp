#include "app/updater/ferrow/io/update_transport_http.hpp"

#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/fs/write_all.hpp"
#include "platform/fs_beneath/beneath_directory.hpp"
#include "platform/net/http_errors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <limits>
#include <system_error>

namespace tarvik {

namespace {

/// One attempt ended with a status worth retrying. Never leaves the transport: the last
/// attempt turns it into the HTTP error.
struct RetryableHttpStatus {
  int status = 0;
};

struct ContentRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t total = 0;
};

UpdateHttpException failedDownload(const std::string& uri, int status) {
  return UpdateHttpException(uri, "Failed to download " + uri + ": HTTP " + std::to_string(status));
}

std::optional<std::int64_t> rangeNumber(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool isRangeSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

/// "bytes <start>-<end>/<total>", decimal digits only, each fitting 64 bits.
std::optional<ContentRange> parseContentRange(std::string_view text) {
  while (!text.empty() && isRangeSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isRangeSpace(text.back())) text.remove_suffix(1);
  constexpr std::string_view kUnit = "bytes";
  if (text.substr(0, kUnit.size()) != kUnit) return std::nullopt;
  text.remove_prefix(kUnit.size());
  if (text.empty() || !isRangeSpace(text.front())) return std::nullopt;
  while (!text.empty() && isRangeSpace(text.front())) text.remove_prefix(1);
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != '/') return std::nullopt;
  }
  const auto dash = text.find('-');
  const auto slash = text.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  const auto start = rangeNumber(text.substr(0, dash));
  const auto end = rangeNumber(text.substr(dash + 1, slash - dash - 1));
  const auto total = rangeNumber(text.substr(slash + 1));
  if (!start || !end || !total) return std::nullopt;
  return ContentRange{*start, *end, *total};
}

std::int64_t saturated(std::uint64_t value) {
  return static_cast<std::int64_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::int64_t>::max()));
}

void checkDeclaredSize(const std::string& uri, std::optional<std::int64_t> declared, std::int64_t maximumBytes) {
  if (declared && *declared > maximumBytes) throw UpdateDownloadSizeLimitException(uri, maximumBytes, *declared);
}

/// The error a failed attempt ends the download with, or none when another attempt may
/// follow.
std::exception_ptr finalErrorOf(const std::exception_ptr& error, const std::string& uri, bool lastAttempt) {
  try {
    std::rethrow_exception(error);
  } catch (const RetryableHttpStatus& retryable) {
    return lastAttempt ? std::make_exception_ptr(failedDownload(uri, retryable.status)) : nullptr;
  } catch (const platform::HttpTimeoutError&) {
    return lastAttempt ? error : nullptr;
  } catch (const platform::HttpClientError&) {
    return lastAttempt ? error : nullptr;
  } catch (...) {
    return error;
  }
}

platform::UniqueFd openPartialFile(const std::filesystem::path& path, bool append) {
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC), 0600));
  if (fd.get() < 0) throw std::filesystem::filesystem_error("cannot open", path, std::error_code(errno, std::generic_category()));
  return fd;
}

}  // namespace

platform::Duration UpdateRetryPolicy::delayAfter(int attempt) const {
  auto delay = initialDelay;
  for (int i = 1; i < attempt && delay < maxDelay; ++i) delay *= 2;
  return std::min(delay, maxDelay);
}

HttpUpdateTransport::HttpUpdateTransport(platform::HttpClient& client, platform::Clock& clock,
                                         UpdateRetryPolicy retryPolicy, Delay delay)
    : client_(client), retryPolicy_(std::move(retryPolicy)), delay_(std::move(delay)) {
  if (!delay_) delay_ = [&clock](platform::Duration wait) { return clock.sleepFor(wait); };
}

awaitable<void> HttpUpdateTransport::downloadBounded(std::string uri, std::filesystem::path destination,
                                                     std::int64_t maximumBytes, UpdateProgress onProgress) {
  detail::checkUpdateBound(maximumBytes);
  const auto scheme = detail::updateUriScheme(uri);
  if (scheme != "http" && scheme != "https") {
    throw platform::UnsupportedError("HTTP transport cannot fetch " + scheme + ".");
  }
  const auto partial = partialPathOf(destination);

  std::exception_ptr failure;
  try {
    co_await platform::runOffLoop([&] {
      if (destination.has_parent_path()) std::filesystem::create_directories(destination.parent_path());
    });
    for (int attempt = 1;; ++attempt) {
      std::exception_ptr attemptFailure;
      try {
        co_await downloadOnce(uri, partial, maximumBytes, onProgress);
      } catch (...) {
        attemptFailure = std::current_exception();
      }
      if (!attemptFailure) break;
      if (auto final = finalErrorOf(attemptFailure, uri, attempt >= retryPolicy_.maxAttempts)) {
        std::rethrow_exception(final);
      }
      // The next attempt starts again from the first byte.
      co_await platform::runOffLoop([&] { std::filesystem::remove(partial); });
      co_await delay_(retryPolicy_.delayAfter(attempt));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  co_await detail::settleDownload(std::move(destination), failure);
}

awaitable<void> HttpUpdateTransport::downloadOnce(const std::string& uri, const std::filesystem::path& partial,
                                                  std::int64_t maximumBytes, const UpdateProgress& onProgress) {
  const std::int64_t offset = co_await platform::runOffLoop([&]() -> std::int64_t {
    std::error_code error;
    const auto size = std::filesystem::file_size(partial, error);
    return error ? 0 : saturated(size);
  });
  if (offset > maximumBytes) throw UpdateDownloadSizeLimitException(uri, maximumBytes, offset);

  platform::HttpRequest request;
  request.method = "GET";
  request.url = uri;
  if (offset > 0) request.headers.push_back({"range", "bytes=" + std::to_string(offset) + "-"});
  // Destroying the reply releases it on every way out, read or not.
  auto response = co_await client_.openStream(std::move(request), limits_);
  const int status = response->status();
  if (status < 200 || status >= 300) {
    co_await response->drain();
    if (retryPolicy_.shouldRetryStatusCode(status)) throw RetryableHttpStatus{status};
    throw failedDownload(uri, status);
  }

  const auto declaredLength = response->contentLength();
  std::optional<std::int64_t> length;
  if (declaredLength) length = saturated(*declaredLength);
  bool append = false;
  std::optional<std::int64_t> total = length;
  if (offset > 0) {
    if (status == 206) {
      const auto header = response->header("content-range");
      const auto range = header ? parseContentRange(*header) : std::nullopt;
      const bool rangeValid = range && range->start == offset && range->start <= range->end && range->end < range->total;
      if (!rangeValid) {
        const std::string shown = header ? std::string(*header) : "<missing>";
        co_await response->drain();
        throw UpdateHttpException(uri, "Invalid Content-Range for " + uri + ": " + shown);
      }
      if (length && *length != range->end - range->start + 1) {
        const std::string shown(*header);
        co_await response->drain();
        throw UpdateHttpException(uri, "Invalid Content-Range length for " + uri + ": " + shown);
      }
      total = range->total;
      append = true;
    } else if (status != 200) {
      co_await response->drain();
      throw UpdateHttpException(uri, "Failed to resume " + uri + ": HTTP " + std::to_string(status));
    }
  }
  checkDeclaredSize(uri, total, maximumBytes);

  const auto file = openPartialFile(partial, append);
  std::int64_t received = append ? offset : 0;
  // Pieces of the body are gathered up to this size and written in one step off the loop:
  // a TLS record carries at most 16 KiB, and a hand-off to the pool per record would
  // cost more than the write.
  constexpr std::size_t kWriteBytes = std::size_t{1} << 20;
  std::string pending;
  bool ended = false;
  while (!ended) {
    const std::string piece = co_await response->read();
    ended = piece.empty();
    if (!ended) {
      received += static_cast<std::int64_t>(piece.size());
      if (received > maximumBytes) throw UpdateDownloadSizeLimitException(uri, maximumBytes, received);
      pending += piece;
    }
    if (pending.empty() || (!ended && pending.size() < kWriteBytes)) continue;
    auto write = [&] { platform::writeAll(file.get(), pending, partial); };
    co_await platform::runOffLoop(std::move(write));
    pending.clear();
    if (onProgress) onProgress(received, total);
  }
}

}  // namespace tarvik
