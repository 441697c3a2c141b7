#pragma once

#include "platform/async/awaitable_fwd.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace tarvik {

/// Called after every chunk written: the bytes now in the partial file (counting those
/// kept from an earlier attempt) and the expected total, none when the server declared
/// no length.
using UpdateProgress = std::function<void(std::int64_t received, std::optional<std::int64_t> total)>;

/// The one size failure of every transport: a declared size, a partial or source file, or
/// the running count of received bytes went above the caller's bound.
class UpdateDownloadSizeLimitException : public std::runtime_error {
 public:
  UpdateDownloadSizeLimitException(std::string uri, std::int64_t maximumBytes, std::int64_t observedBytes);

  const std::string& uri() const { return uri_; }
  std::int64_t maximumBytes() const { return maximumBytes_; }
  std::int64_t observedBytes() const { return observedBytes_; }

 private:
  std::string uri_;
  std::int64_t maximumBytes_;
  std::int64_t observedBytes_;
};

/// A reply the HTTP transport refuses: a failing status, an unexpected reply to a range
/// request or a bad byte range. Carries the address.
class UpdateHttpException : public std::runtime_error {
 public:
  UpdateHttpException(std::string uri, const std::string& message) : std::runtime_error(message), uri_(std::move(uri)) {}
  const std::string& uri() const { return uri_; }

 private:
  std::string uri_;
};

/// The file the transports write before the final rename: the destination's path with
/// ".part" appended.
std::filesystem::path partialPathOf(const std::filesystem::path& destination);

/// Fetches one file of the update feed. Every download is bounded and goes through the
/// destination's partial file, which is renamed over the destination only when complete:
/// the destination is either absent or whole, and after any failure the partial file is
/// gone (after a size failure the destination too).
class UpdateTransport {
 public:
  virtual ~UpdateTransport() = default;

  /// Downloads `uri` (absolute) into `destination`, refusing more than `maximumBytes`
  /// bytes (an `ArgumentError` naming "maximumBytes" when negative).
  virtual awaitable<void> downloadBounded(std::string uri, std::filesystem::path destination,
                                          std::int64_t maximumBytes, UpdateProgress onProgress = {}) = 0;
};

/// Copies "file" addresses. Never resumes and never retries.
class FileUpdateTransport final : public UpdateTransport {
 public:
  awaitable<void> downloadBounded(std::string uri, std::filesystem::path destination, std::int64_t maximumBytes,
                                  UpdateProgress onProgress = {}) override;
};

class HttpUpdateTransport;

/// Hands "http" and "https" addresses to the HTTP transport and "file" addresses to the
/// file transport; any other scheme is refused.
class CompositeUpdateTransport final : public UpdateTransport {
 public:
  /// `httpTransport` must outlive this transport.
  explicit CompositeUpdateTransport(HttpUpdateTransport& httpTransport) : httpTransport_(httpTransport) {}

  awaitable<void> downloadBounded(std::string uri, std::filesystem::path destination, std::int64_t maximumBytes,
                                  UpdateProgress onProgress = {}) override;

 private:
  HttpUpdateTransport& httpTransport_;
  FileUpdateTransport fileTransport_;
};

namespace detail {
/// The scheme of an absolute address, in lower case.
std::string updateUriScheme(const std::string& uri);
/// Refuses a negative bound.
void checkUpdateBound(std::int64_t maximumBytes);
/// Ends a download: renames the partial file over `destination` when there is no
/// `failure`; otherwise deletes the partial file (and the destination too after a size
/// failure) and rethrows `failure`.
awaitable<void> settleDownload(std::filesystem::path destination, std::exception_ptr failure);
}  // namespace detail

}  // namespace tarvik
