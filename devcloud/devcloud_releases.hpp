#pragma once

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvik::platform {
struct HttpServerRequest;
struct HttpServerResponse;
}  // namespace tarvik::platform

namespace tarvik::devcloud {

/// A misbehaviour of the artifact server that a test switches on for one request.
enum class ArtifactFault {
  /// 503 with an empty body.
  unavailable,
  /// The head and half the body, then silence with the connection left open.
  stall,
  /// A 206 whose Content-Range starts one byte off the requested offset.
  wrongContentRange,
  /// The body followed by one byte more, chunked, so no length gives it away in advance.
  oneByteTooMany,
};

/// Release artifacts under "releases/<file name>", files of one folder (and the update
/// feed's archives, through `serveFile`), served by GET with
/// byte ranges ("Range: bytes=N-" or "bytes=N-M"): 206 with Content-Range for a range, 416
/// for one that starts at or after the end, 200 with the whole file otherwise. Files are
/// read whole per request; the feed's artifacts are small test releases.
class DevCloudReleases {
 public:
  explicit DevCloudReleases(std::filesystem::path directory) : directory_(std::move(directory)) {}

  const std::filesystem::path& directory() const { return directory_; }

  /// The next artifact request meets `fault`; faults queue in the order given and each
  /// serves one request.
  void addFault(ArtifactFault fault) { faults_.push_back(fault); }
  /// The "Range" header of every artifact request so far, empty where there was none.
  const std::vector<std::string>& ranges() const { return ranges_; }

  platform::HttpServerResponse serve(const platform::HttpServerRequest& request, const std::string& fileName);
  /// Serves the file at `path` (a file the caller has vetted) the same way: ranges, faults
  /// and the record of ranges.
  platform::HttpServerResponse serveFile(const platform::HttpServerRequest& request, const std::filesystem::path& path);

 private:
  std::filesystem::path directory_;
  std::deque<ArtifactFault> faults_;
  std::vector<std::string> ranges_;
};

}  // namespace tarvik::devcloud
