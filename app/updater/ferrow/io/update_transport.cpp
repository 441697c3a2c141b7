#include "app/updater/ferrow/io/update_transport.hpp"

#include "app/updater/ferrow/io/update_transport_http.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/fs/write_all.hpp"
#include "platform/fs_beneath/beneath_directory.hpp"

#include <boost/url/parse.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace tarvik {

namespace {

constexpr std::size_t kFileCopyChunkBytes = 64 * 1024;

std::filesystem::path fileUriToPath(const std::string& uri) {
  auto parsed = boost::urls::parse_uri(uri);
  if (!parsed) throw platform::ArgumentError("uri", "not an absolute address", uri);
  const std::string host(parsed->host());
  if (!host.empty() && host != "localhost") throw platform::ArgumentError("uri", "a file address names another host", uri);
  return std::filesystem::path(std::string(parsed->path()));
}

void removeIfPresent(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
  if (error && error != std::errc::no_such_file_or_directory) {
    throw std::filesystem::filesystem_error("cannot delete", path, error);
  }
}

bool isSizeFailure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const UpdateDownloadSizeLimitException&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

UpdateDownloadSizeLimitException::UpdateDownloadSizeLimitException(std::string uri, std::int64_t maximumBytes,
                                                                   std::int64_t observedBytes)
    : std::runtime_error("Update download from " + uri + " exceeds the " + std::to_string(maximumBytes) +
                         "-byte limit (" + std::to_string(observedBytes) + " bytes)."),
      uri_(std::move(uri)),
      maximumBytes_(maximumBytes),
      observedBytes_(observedBytes) {}

std::filesystem::path partialPathOf(const std::filesystem::path& destination) {
  auto partial = destination;
  partial += ".part";
  return partial;
}

namespace detail {

std::string updateUriScheme(const std::string& uri) {
  auto parsed = boost::urls::parse_uri(uri);
  if (!parsed) throw platform::ArgumentError("uri", "not an absolute address", uri);
  std::string scheme(parsed->scheme());
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme;
}

void checkUpdateBound(std::int64_t maximumBytes) {
  if (maximumBytes < 0) throw platform::ArgumentError("maximumBytes", "must not be negative", std::to_string(maximumBytes));
}

awaitable<void> settleDownload(std::filesystem::path destination, std::exception_ptr failure) {
  co_await platform::runOffLoop([&] {
    const auto partial = partialPathOf(destination);
    if (!failure) {
      std::filesystem::rename(partial, destination);
      return;
    }
    removeIfPresent(partial);
    if (isSizeFailure(failure)) removeIfPresent(destination);
  });
  if (failure) std::rethrow_exception(failure);
}

}  // namespace detail

awaitable<void> FileUpdateTransport::downloadBounded(std::string uri, std::filesystem::path destination,
                                                     std::int64_t maximumBytes, UpdateProgress onProgress) {
  detail::checkUpdateBound(maximumBytes);
  const auto scheme = detail::updateUriScheme(uri);
  if (scheme != "file") throw platform::UnsupportedError("File transport cannot fetch " + scheme + ".");
  const auto source = fileUriToPath(uri);
  const auto partial = partialPathOf(destination);

  std::exception_ptr failure;
  try {
    const auto length = co_await platform::runOffLoop([&]() -> std::int64_t {
      std::error_code error;
      if (!std::filesystem::exists(source, error)) {
        throw std::filesystem::filesystem_error("Update file not found", source,
                                                std::make_error_code(std::errc::no_such_file_or_directory));
      }
      const auto size = std::filesystem::file_size(source);
      if (size > static_cast<std::uintmax_t>(maximumBytes)) {
        throw UpdateDownloadSizeLimitException(uri, maximumBytes, static_cast<std::int64_t>(size));
      }
      if (destination.has_parent_path()) std::filesystem::create_directories(destination.parent_path());
      removeIfPresent(partial);
      return static_cast<std::int64_t>(size);
    });
    const platform::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) throw std::filesystem::filesystem_error("cannot open", source, std::error_code(errno, std::generic_category()));
    const platform::UniqueFd out(
        ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (out.get() < 0) throw std::filesystem::filesystem_error("cannot create", partial, std::error_code(errno, std::generic_category()));
    std::int64_t count = 0;
    std::string chunk(kFileCopyChunkBytes, '\0');
    for (;;) {
      const auto read = co_await platform::runOffLoop([&]() -> std::size_t {
        for (;;) {
          const auto n = ::read(in.get(), chunk.data(), chunk.size());
          if (n >= 0) return static_cast<std::size_t>(n);
          if (errno != EINTR) throw std::filesystem::filesystem_error("cannot read", source, std::error_code(errno, std::generic_category()));
        }
      });
      if (read == 0) break;
      count += static_cast<std::int64_t>(read);
      // The source may grow while it is copied.
      if (count > maximumBytes) throw UpdateDownloadSizeLimitException(uri, maximumBytes, count);
      co_await platform::runOffLoop([&] { platform::writeAll(out.get(), std::string_view(chunk.data(), read), partial); });
      if (onProgress) onProgress(count, length);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  co_await detail::settleDownload(std::move(destination), failure);
}

awaitable<void> CompositeUpdateTransport::downloadBounded(std::string uri, std::filesystem::path destination,
                                                          std::int64_t maximumBytes, UpdateProgress onProgress) {
  const auto scheme = detail::updateUriScheme(uri);
  if (scheme == "http" || scheme == "https") {
    co_await httpTransport_.downloadBounded(std::move(uri), std::move(destination), maximumBytes, std::move(onProgress));
  } else if (scheme == "file") {
    co_await fileTransport_.downloadBounded(std::move(uri), std::move(destination), maximumBytes, std::move(onProgress));
  } else {
    throw platform::UnsupportedError("Unsupported update URL scheme: " + scheme);
  }
}

}  // namespace tarvik
