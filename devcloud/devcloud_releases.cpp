#include "devcloud/devcloud_releases.hpp"

#include "platform/fs/atomic_file.hpp"
#include "platform/net/loopback_http_server.hpp"

#include <charconv>
#include <optional>
#include <system_error>

namespace tarvik::devcloud {

namespace {

using platform::HttpServerRequest;
using platform::HttpServerResponse;

struct ReleasesByteRange {
  std::uint64_t first = 0;
  std::optional<std::uint64_t> last;
};

std::optional<std::uint64_t> releasesNumber(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

/// "bytes=N-" or "bytes=N-M"; none for any other form (which is then ignored, as servers do).
std::optional<ReleasesByteRange> parseReleasesRange(std::string_view header) {
  constexpr std::string_view kPrefix = "bytes=";
  if (header.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  header.remove_prefix(kPrefix.size());
  const auto dash = header.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  ReleasesByteRange range;
  const auto first = releasesNumber(header.substr(0, dash));
  if (!first) return std::nullopt;
  range.first = *first;
  if (dash + 1 < header.size()) {
    range.last = releasesNumber(header.substr(dash + 1));
    if (!range.last || *range.last < range.first) return std::nullopt;
  }
  return range;
}

HttpServerResponse releasesStatus(int status) {
  HttpServerResponse response;
  response.status = status;
  return response;
}

bool isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

HttpServerResponse DevCloudReleases::serve(const HttpServerRequest& request, const std::string& fileName) {
  if (directory_.empty() || !isPlainFileName(fileName)) {
    ranges_.emplace_back(request.header("range").value_or(""));
    return releasesStatus(404);
  }
  return serveFile(request, directory_ / fileName);
}

HttpServerResponse DevCloudReleases::serveFile(const HttpServerRequest& request, const std::filesystem::path& path) {
  const auto rangeHeader = request.header("range");
  ranges_.emplace_back(rangeHeader.value_or(""));
  std::optional<ArtifactFault> fault;
  if (!faults_.empty()) {
    fault = faults_.front();
    faults_.pop_front();
  }
  if (request.method != "GET") return releasesStatus(405);
  if (fault == ArtifactFault::unavailable) return releasesStatus(503);
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return releasesStatus(404);
  const std::string bytes = platform::readFileBytes(path);
  const std::uint64_t size = bytes.size();

  HttpServerResponse response;
  response.headers.push_back({"Accept-Ranges", "bytes"});
  response.headers.push_back({"Content-Type", "application/octet-stream"});
  std::string body = bytes;
  const auto range = rangeHeader ? parseReleasesRange(*rangeHeader) : std::nullopt;
  if (range) {
    if (range->first >= size) {
      response.status = 416;
      response.headers.push_back({"Content-Range", "bytes */" + std::to_string(size)});
      return response;
    }
    const auto last = std::min(range->last.value_or(size - 1), size - 1);
    body = bytes.substr(range->first, last - range->first + 1);
    auto shown = range->first;
    if (fault == ArtifactFault::wrongContentRange) shown = shown > 0 ? shown - 1 : shown + 1;
    response.status = 206;
    response.headers.push_back({"Content-Range", "bytes " + std::to_string(shown) + "-" + std::to_string(last) + "/" +
                                                     std::to_string(size)});
  } else if (fault == ArtifactFault::wrongContentRange) {
    response.status = 206;
    response.headers.push_back({"Content-Range", "bytes 1-" + std::to_string(size) + "/" + std::to_string(size)});
  }
  if (fault == ArtifactFault::oneByteTooMany) {
    body.push_back('\n');
    response.chunked = true;
  }
  if (fault == ArtifactFault::stall) response.stallAfterBytes = body.size() / 2;
  response.body = body;
  return response;
}

}  // namespace tarvik::devcloud
