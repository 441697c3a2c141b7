#include "install_helper/runtime/stage_provenance_reader.hpp"

#include "install_helper/runtime/helper_services.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace ferrow::helper {
namespace {

using runtime::internal::JsonArray;
using runtime::internal::JsonObject;
using runtime::internal::JsonValue;

[[noreturn]] void stageFail(const std::string& message) { throw std::runtime_error(message); }

class StageFd {
 public:
  explicit StageFd(int fd = -1) : fd_(fd) {}
  StageFd(StageFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  StageFd& operator=(StageFd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~StageFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

bool isUtf8Name(std::string_view text) {
  static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int extra = c < 0x80 ? 0 : (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : -1;
    if (extra < 0 || text.size() - i <= static_cast<std::size_t>(extra)) return false;
    char32_t point = extra == 0 ? c : (c & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) {
      const auto n = static_cast<unsigned char>(text[i + k]);
      if ((n & 0xC0) != 0x80) return false;
      point = (point << 6) | (n & 0x3F);
    }
    if (point < kLeast[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

// The whole of an open regular file, read to the size fstat gave.
std::string readOpenStagedFile(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) stageFail("Unable to read staged file.");
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const std::size_t piece = std::min<std::size_t>(65536, bytes.size() - got);
    const ssize_t n = ::pread(fd, bytes.data() + got, piece, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) stageFail("Unable to read staged file.");
    got += static_cast<std::size_t>(n);
  }
  return bytes;
}

std::string lexicalAbsolute(std::string_view path) {
  std::string full(path);
  if (full.empty() || full.front() != '/') {
    char buffer[4096];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return {};
    full = std::string(buffer) + "/" + full;
  }
  std::vector<std::string> parts;
  for (std::size_t start = 0; start < full.size();) {
    std::size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

// Opens an absolute, lexically normal directory path one component at a time, never
// through a link.
StageFd openRealDirectory(const std::string& path, std::string_view label) {
  const std::string refused = std::string(label) + " must be a real non-reparse directory.";
  StageFd current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (current.get() < 0) stageFail(refused);
  for (std::size_t start = 1; start < path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    StageFd next(::openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) stageFail(refused);
    current = std::move(next);
    start = end + 1;
  }
  return current;
}

struct InventoryWalk {
  const StageDigestFunction& digest;
  dev_t device;
  StagedInventory& out;
};

void walkStageDirectory(InventoryWalk& walk, int directory, const std::string& relative, std::size_t depth) {
  if (depth > kMaxStageDepth) stageFail("Staged update exceeds inventory limits.");
  const int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
  if (dir == nullptr) {
    if (listing >= 0) ::close(listing);
    stageFail("Unable to enumerate staged directory.");
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  const int code = errno;
  ::closedir(dir);
  if (code != 0) stageFail("Unable to enumerate staged directory.");

  for (const std::string& name : names) {
    if (!isUtf8Name(name)) stageFail("Unable to encode staged path.");
    const std::string path = relative.empty() ? name : relative + "/" + name;
    if (path == kStageProvenanceFileName) continue;
    StageFd child(::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (child.get() < 0) {
      if (errno == ELOOP) stageFail("Staged reparse points are unsafe.");
      stageFail("Unable to read staged file.");
    }
    struct stat st {};
    if (::fstat(child.get(), &st) != 0) stageFail("Unable to read staged file.");
    if (st.st_dev != walk.device) stageFail("Staged reparse points are unsafe.");
    if (walk.out.size() >= kMaxStageEntries) stageFail("Staged update exceeds inventory limits.");
    if (S_ISDIR(st.st_mode)) {
      walk.out.push_back({path, "directory", 0, {}, {}});
      walkStageDirectory(walk, child.get(), path, depth + 1);
    } else if (S_ISREG(st.st_mode)) {
      if (st.st_nlink != 1) stageFail("Staged hard links are unsafe.");
      const std::string bytes = readOpenStagedFile(child.get());
      walk.out.push_back({path, "file", static_cast<std::int64_t>(bytes.size()), hexLower(std::string_view(
          reinterpret_cast<const char*>(walk.digest(bytes).data()), 32)), {}});
    } else {
      stageFail("Unable to read staged file.");
    }
  }
}

StagedInventory inventoryOf(int root, const StageDigestFunction& digest) {
  if (!digest) throw std::invalid_argument("Stage SHA-256 is required.");
  struct stat st {};
  if (::fstat(root, &st) != 0) stageFail("Unable to enumerate staged directory.");
  StagedInventory out;
  InventoryWalk walk{digest, st.st_dev, out};
  walkStageDirectory(walk, root, "", 0);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return out;
}

std::pair<StageProvenanceMarker, std::string> markerOf(int root, const std::string& rootPath) {
  StageFd file(::openat(root, std::string(kStageProvenanceFileName).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) stageFail("Unable to read staged file.");
  std::string bytes = readOpenStagedFile(file.get());
  StageProvenanceMarker marker = parseStageProvenanceMarker(runtime::internal::parseJson(bytes));
  const std::string leaf = rootPath.substr(rootPath.find_last_of('/') + 1);
  if (runtime::internal::serializeCanonicalJson(marker.toJson()) != bytes ||
      leaf != std::string(kStageNamePrefix) + marker.nonce) {
    stageFail("Stage provenance marker is not canonical or nonce-bound.");
  }
  return {std::move(marker), std::move(bytes)};
}

std::string digestHex(const StageDigestFunction& digest, std::string_view bytes) {
  if (!digest) throw std::invalid_argument("Stage SHA-256 is required.");
  const std::array<std::uint8_t, 32> value = digest(bytes);
  return hexLower(std::string_view(reinterpret_cast<const char*>(value.data()), value.size()));
}

}  // namespace

void validateProvenancePath(std::string_view path, std::string_view label) {
  bool valid = !path.empty() && path.front() != '/' && path.back() != '/' && path.find('\\') == std::string_view::npos &&
               !(path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':');
  for (std::size_t start = 0; valid && start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    valid = !segment.empty() && segment != "." && segment != "..";
    start = end + 1;
  }
  if (!valid) stageFail("Invalid " + std::string(label) + ".");
}

bool isLowercaseUuidV4Text(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (i == 14) {
      if (c != '4') return false;
    } else if (i == 19) {
      if (c != '8' && c != '9' && c != 'a' && c != 'b') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

bool isLowerHexSha256(std::string_view text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool sameInventory(const StagedInventory& a, const StagedInventory& b) { return a == b; }

JsonValue StageProvenanceMarker::toJson() const {
  JsonArray list;
  for (const StagedInventoryEntry& e : entries) {
    JsonObject entry;
    entry["kind"] = JsonValue::fromString(e.kind);
    entry["length"] = JsonValue::fromInteger(e.length);
    entry["path"] = JsonValue::fromString(e.path);
    if (e.kind == "file") entry["sha256"] = JsonValue::fromString(e.sha256);
    if (e.kind == "symlink") entry["target"] = JsonValue::fromString(e.target);
    list.push_back(JsonValue::fromObject(std::move(entry)));
  }
  JsonObject object;
  object["artifactSha256"] = JsonValue::fromString(artifactSha256);
  object["descriptorSha256"] = JsonValue::fromString(descriptorSha256);
  object["entries"] = JsonValue::fromArray(std::move(list));
  object["nonce"] = JsonValue::fromString(nonce);
  object["packageId"] = JsonValue::fromString(packageId);
  object["schemaVersion"] = JsonValue::fromInteger(1);
  return JsonValue::fromObject(std::move(object));
}

StageProvenanceMarker parseStageProvenanceMarker(const JsonValue& value) {
  if (value.at("schemaVersion").asInteger() != 1) stageFail("Unsupported stage provenance schema.");
  StageProvenanceMarker marker;
  marker.nonce = value.at("nonce").asString();
  marker.packageId = value.at("packageId").asString();
  marker.descriptorSha256 = value.at("descriptorSha256").asString();
  marker.artifactSha256 = value.at("artifactSha256").asString();
  if (!isLowercaseUuidV4Text(marker.nonce) || marker.packageId.empty() || !isLowerHexSha256(marker.descriptorSha256) ||
      !isLowerHexSha256(marker.artifactSha256)) {
    stageFail("Stage provenance identity is invalid.");
  }
  for (const JsonValue& item : value.at("entries").asArray()) {
    StagedInventoryEntry e;
    e.path = item.at("path").asString();
    e.kind = item.at("kind").asString();
    e.length = item.at("length").asInteger();
    validateProvenancePath(e.path, "provenance path");
    if (!marker.entries.empty() && !(marker.entries.back().path < e.path)) {
      stageFail("Stage provenance entries are not unique and sorted.");
    }
    const JsonValue* sha = item.find("sha256");
    const JsonValue* target = item.find("target");
    if (e.kind == "file") {
      if (sha == nullptr || target != nullptr) stageFail("Stage provenance file entry is invalid.");
      e.sha256 = sha->asString();
      if (!isLowerHexSha256(e.sha256) || e.length < 0) stageFail("Stage provenance file entry is invalid.");
    } else if (e.kind == "directory") {
      if (e.length != 0 || sha != nullptr || target != nullptr) stageFail("Stage provenance directory entry is invalid.");
    } else if (e.kind == "symlink") {
      if (target == nullptr) stageFail("Stage provenance symlink entry is invalid.");
      e.target = target->asString();
      validateProvenancePath(e.target, "symlink target");
      if (e.length != 0 || sha != nullptr) stageFail("Stage provenance symlink entry is invalid.");
    } else {
      stageFail("Unsupported stage provenance entry.");
    }
    marker.entries.push_back(std::move(e));
  }
  return marker;
}

std::string canonicalizeRealDirectory(std::string_view path, std::string_view label) {
  const std::string absolute = lexicalAbsolute(path);
  if (absolute.empty()) stageFail("Unable to canonicalize " + std::string(label) + ".");
  openRealDirectory(absolute, label);
  return absolute;
}

std::pair<StageProvenanceMarker, std::string> readStageProvenanceMarker(std::string_view stagePath) {
  const std::string root = canonicalizeRealDirectory(stagePath, "Stage root");
  const StageFd fd = openRealDirectory(root, "Stage root");
  return markerOf(fd.get(), root);
}

VerifiedStageProvenance readBoundStageProvenance(std::string_view stagePath, const StageDigestFunction& digest) {
  auto [marker, bytes] = readStageProvenanceMarker(stagePath);
  return VerifiedStageProvenance{std::move(marker), digestHex(digest, bytes)};
}

StagedInventory buildStageInventory(std::string_view stagePath, const StageDigestFunction& digest) {
  if (!digest) throw std::invalid_argument("Stage SHA-256 is required.");
  const std::string root = canonicalizeRealDirectory(stagePath, "Stage root");
  const StageFd fd = openRealDirectory(root, "Stage root");
  return inventoryOf(fd.get(), digest);
}

VerifiedStageProvenance verifyStageProvenance(std::string_view stagePath, std::string_view expectedMarkerSha256,
                                              const StageDigestFunction& digest) {
  if (!isLowerHexSha256(expectedMarkerSha256)) stageFail("Expected stage provenance SHA-256 is invalid.");
  if (!digest) throw std::invalid_argument("Stage SHA-256 is required.");
  const std::string root = canonicalizeRealDirectory(stagePath, "Stage root");
  const StageFd fd = openRealDirectory(root, "Stage root");
  auto [marker, bytes] = markerOf(fd.get(), root);
  VerifiedStageProvenance verified{std::move(marker), digestHex(digest, bytes)};
  if (verified.markerSha256 != expectedMarkerSha256) stageFail("Stage provenance marker digest changed.");
  if (!sameInventory(inventoryOf(fd.get(), digest), verified.marker.entries)) stageFail("Staged update inventory changed.");
  return verified;
}

}  // namespace ferrow::helper
