#include "install_helper/runtime/helper_endpoint_record.hpp"

#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/contract_patterns.hpp"
#include "install_helper/runtime/helper_services.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#ifndef FERROW_PROTECTED_STATE_DIR
#define FERROW_PROTECTED_STATE_DIR "/var/lib/ferrow"
#endif

namespace ferrow::helper {
namespace {

using runtime::internal::JsonObject;
using runtime::internal::JsonValue;

[[noreturn]] void locatorFail(const std::string& message) { throw WindowsProtectedHelperLocatorError(message); }

class EndpointFd {
 public:
  explicit EndpointFd(int fd = -1) : fd_(fd) {}
  EndpointFd(EndpointFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  EndpointFd& operator=(EndpointFd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  ~EndpointFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Root-owned, written by nobody else, no ACL: the only objects a record may come from.
void requireProtectedObject(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) locatorFail("protected helper locator DACL is unavailable");
  if (st.st_uid != 0) locatorFail("protected helper locator owner or DACL is invalid");
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) locatorFail("protected helper locator grants untrusted write authority");
  if (::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) >= 0) {
    locatorFail("protected helper locator DACL authority is unsupported");
  }
}

// Opens a directory below `parent` without following a link; missing gives no handle.
EndpointFd openProtectedDirectory(int parent, const std::string& name, bool create) {
  if (create && ::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) {
    locatorFail("protected helper locator cannot be created (system error " + std::to_string(errno) + ")");
  }
  EndpointFd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return fd;
    locatorFail("protected helper locator is unavailable");
  }
  requireProtectedObject(fd.get());
  return fd;
}

// The state directory and the named folder inside it, every ancestor checked from "/".
EndpointFd openRecordFolder(const std::filesystem::path& state, const std::string& folder, bool create) {
  const std::string text = state.string();
  if (!isLinuxNormalAbsolutePath(text)) locatorFail("protected helper locator is unavailable");
  EndpointFd current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current.valid()) locatorFail("protected helper locator is unavailable");
  requireProtectedObject(current.get());
  std::vector<std::string> parts;
  for (std::size_t start = 1; start < text.size();) {
    const std::size_t end = std::min(text.find('/', start), text.size());
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  parts.push_back(folder);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Only the state directory itself and its folder are made; the directories above it
    // belong to the system.
    const bool mayCreate = create && i + 2 >= parts.size();
    EndpointFd next = openProtectedDirectory(current.get(), parts[i], mayCreate);
    if (!next.valid()) return next;
    current = std::move(next);
  }
  return current;
}

std::optional<ProtectedHelperEndpointRecord> readRecordFile(int folder, const std::string& name) {
  EndpointFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::nullopt;
    locatorFail("protected helper locator record is invalid");
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_size < 1 ||
      st.st_size > static_cast<off_t>(kMaxEndpointRecordBytes)) {
    locatorFail("protected helper locator record is invalid");
  }
  requireProtectedObject(fd.get());
  std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd.get(), bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) locatorFail("protected helper locator record read failed");
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got != static_cast<std::size_t>(st.st_size)) locatorFail("protected helper locator record read failed");
  bytes.resize(got);
  return parseProtectedHelperEndpointRecord(bytes);
}

// Writes through a flushed temporary file renamed into place without replacing; false when
// another writer's record got there first.
bool writeRecordFile(int folder, const std::string& name, const std::string& text) {
  const std::string temporary = "." + name + ".tmp-" + std::to_string(::getpid());
  ::unlinkat(folder, temporary.c_str(), 0);
  EndpointFd fd(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd.valid()) locatorFail("protected helper locator record flush failed");
  bool ok = ::fchown(fd.get(), 0, 0) == 0 && ::fchmod(fd.get(), 0644) == 0;
  std::size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd.get()) == 0;
  if (!ok) {
    ::unlinkat(folder, temporary.c_str(), 0);
    locatorFail("protected helper locator record flush failed");
  }
  if (::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) != 0) {
    const int code = errno;
    ::unlinkat(folder, temporary.c_str(), 0);
    if (code == EEXIST) return false;
    locatorFail("protected helper locator record flush failed");
  }
  if (::fsync(folder) != 0) locatorFail("protected helper locator record flush failed");
  return true;
}

std::pair<std::string, std::string> splitFileName(const std::string& relative) {
  const std::size_t slash = relative.find('/');
  return {relative.substr(0, slash), relative.substr(slash + 1)};
}

}  // namespace

std::filesystem::path protectedStateDirectory() { return FERROW_PROTECTED_STATE_DIR; }

bool isWindowsAbsolutePath(std::string_view path) {
  auto sep = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && sep(path[2])) return true;
  return path.size() >= 2 && sep(path[0]) && sep(path[1]);  // UNC names and device or long-path prefixes
}

std::string windowsLexicalNormal(std::string_view path) {
  std::string text(path);
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  std::string root;
  std::size_t at = 0;
  if (text.rfind("\\\\?\\", 0) == 0 || text.rfind("\\\\.\\", 0) == 0) {
    root = text.substr(0, 4);
    at = 4;
  }
  if (text.size() >= at + 2 && std::isalpha(static_cast<unsigned char>(text[at])) && text[at + 1] == ':') {
    root += text.substr(at, 2);
    at += 2;
  } else if (root.empty() && text.rfind("\\\\", 0) == 0) {
    const std::size_t end = text.find('\\', 2);
    root = text.substr(0, end);
    at = end == std::string::npos ? text.size() : end;
  }
  const bool rooted = at < text.size() && text[at] == '\\';
  std::vector<std::string> elements;
  while (at < text.size()) {
    while (at < text.size() && text[at] == '\\') ++at;
    if (at >= text.size()) break;
    std::size_t end = text.find('\\', at);
    if (end == std::string::npos) end = text.size();
    std::string element = text.substr(at, end - at);
    at = end;
    if (element == ".") continue;
    if (element == "..") {
      if (!elements.empty() && elements.back() != "..") {
        elements.pop_back();
      } else if (!rooted) {
        elements.push_back(element);
      }
      continue;
    }
    elements.push_back(std::move(element));
  }
  std::string out = root + (rooted ? "\\" : "");
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out += '\\';
    out += elements[i];
  }
  if (!text.empty() && (text.back() == '\\') && !elements.empty()) out += '\\';
  return out;
}

std::string normalizeWindowsPathKey(std::string_view path) {
  std::string key = windowsLexicalNormal(path);
  if (key.rfind("\\\\?\\", 0) == 0) key.erase(0, 4);
  for (char& c : key) {
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  while (key.size() > 3 && key.back() == '\\') key.pop_back();
  return key;
}

bool isLinuxNormalAbsolutePath(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) return false;
  if (path == "/") return true;
  if (path.back() == '/') return false;
  for (std::size_t start = 1; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view element = path.substr(start, end - start);
    if (element.empty() || element == "." || element == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string_view linuxParentPath(std::string_view path) {
  const std::size_t at = path.find_last_of('/');
  if (at == std::string_view::npos) return {};
  return at == 0 ? path.substr(0, 1) : path.substr(0, at);
}

std::string_view linuxLeafName(std::string_view path) {
  const std::size_t at = path.find_last_of('/');
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

void ProtectedHelperEndpointRecord::validate() const {
  using runtime::internal::contractIdentifierPattern;
  using runtime::internal::matchesWhole;
  using runtime::internal::sha256HexPattern;
  const bool valid = schemaVersion == 1 && matchesWhole(policyId, contractIdentifierPattern()) &&
                     matchesWhole(packageId, contractIdentifierPattern()) &&
                     matchesWhole(helperServiceId, contractIdentifierPattern()) &&
                     matchesWhole(helperSha256, sha256HexPattern()) && matchesWhole(policySha256, sha256HexPattern()) &&
                     isLinuxNormalAbsolutePath(helperPath) && isLinuxNormalAbsolutePath(policyPath) &&
                     linuxParentPath(helperPath) == linuxParentPath(policyPath) &&
                     linuxLeafName(helperPath) == kHelperExecutableName &&
                     linuxLeafName(policyPath) == kHelperPolicyFileName;
  if (!valid) locatorFail("protected helper endpoint record is invalid");
}

std::string ProtectedHelperEndpointRecord::toJson() const {
  validate();
  JsonObject object;
  object["helperPath"] = JsonValue::fromString(helperPath);
  object["helperServiceId"] = JsonValue::fromString(helperServiceId);
  object["helperSha256"] = JsonValue::fromString(helperSha256);
  object["packageId"] = JsonValue::fromString(packageId);
  object["policyId"] = JsonValue::fromString(policyId);
  object["policyPath"] = JsonValue::fromString(policyPath);
  object["policySha256"] = JsonValue::fromString(policySha256);
  object["schemaVersion"] = JsonValue::fromInteger(schemaVersion);
  return runtime::internal::serializeCanonicalJson(JsonValue::fromObject(std::move(object)));
}

ProtectedHelperEndpointRecord parseProtectedHelperEndpointRecord(std::string_view bytes) {
  try {
    const JsonValue value = runtime::internal::parseJson(bytes);
    if (runtime::internal::serializeCanonicalJson(value) != bytes) {
      locatorFail("protected helper endpoint record is not canonical JSON");
    }
    const JsonObject& object = value.asObject();
    static constexpr const char* kKeys[] = {"helperPath", "helperServiceId", "helperSha256", "packageId",
                                            "policyId",   "policyPath",      "policySha256", "schemaVersion"};
    if (object.size() != std::size(kKeys)) locatorFail("protected helper endpoint fields changed");
    for (const char* key : kKeys) {
      if (object.find(key) == object.end()) locatorFail("protected helper endpoint fields changed");
    }
    ProtectedHelperEndpointRecord record;
    record.schemaVersion = value.at("schemaVersion").asInteger();
    record.policyId = value.at("policyId").asString();
    record.packageId = value.at("packageId").asString();
    record.helperServiceId = value.at("helperServiceId").asString();
    record.helperPath = value.at("helperPath").asString();
    record.policyPath = value.at("policyPath").asString();
    if (record.helperPath.empty() || record.policyPath.empty()) locatorFail("protected helper locator UTF-8 is invalid");
    record.helperSha256 = value.at("helperSha256").asString();
    record.policySha256 = value.at("policySha256").asString();
    record.validate();
    return record;
  } catch (const WindowsProtectedHelperLocatorError&) {
    throw;
  } catch (const std::exception&) {
    locatorFail("protected helper endpoint record is invalid");
  }
}

WindowsProtectedHelperLocator::WindowsProtectedHelperLocator(std::filesystem::path stateDirectory)
    : stateDirectory_(std::move(stateDirectory)) {}

std::string WindowsProtectedHelperLocator::endpointFileName(std::string_view packageId, std::string_view helperPath) {
  if (!runtime::internal::matchesWhole(packageId, runtime::internal::contractIdentifierPattern())) {
    locatorFail("protected helper endpoint package ID is invalid");
  }
  if (!isLinuxNormalAbsolutePath(helperPath)) locatorFail("protected helper endpoint path is not absolute");
  return "endpoints/" + sha256HexOf(packageId) + "." + sha256HexOf(helperPath) + ".json";
}

std::string WindowsProtectedHelperLocator::transactionEndpointFileName(std::string_view transactionId) {
  if (!runtime::internal::matchesWhole(transactionId, runtime::internal::uuidV4Pattern())) {
    locatorFail("protected transaction endpoint ID is invalid");
  }
  return "transaction-endpoints/" + std::string(transactionId) + ".json";
}

std::optional<ProtectedHelperEndpointRecord> WindowsProtectedHelperLocator::findRegisteredEndpoint(
    std::string_view packageId, std::string_view helperPath) const {
  const auto [folderName, fileName] = splitFileName(endpointFileName(packageId, helperPath));
  const EndpointFd folder = openRecordFolder(stateDirectory_, folderName, false);
  if (!folder.valid()) return std::nullopt;
  std::optional<ProtectedHelperEndpointRecord> record = readRecordFile(folder.get(), fileName);
  if (record && (record->packageId != packageId || record->helperPath != helperPath)) {
    locatorFail("protected helper endpoint package binding changed");
  }
  return record;
}

std::optional<ProtectedHelperEndpointRecord> WindowsProtectedHelperLocator::findTransactionEndpoint(
    std::string_view transactionId) const {
  const auto [folderName, fileName] = splitFileName(transactionEndpointFileName(transactionId));
  const EndpointFd folder = openRecordFolder(stateDirectory_, folderName, false);
  if (!folder.valid()) return std::nullopt;
  return readRecordFile(folder.get(), fileName);
}

void WindowsProtectedHelperLocator::registerDurably(const ProtectedHelperEndpointRecord& record) const {
  record.validate();
  const auto [folderName, fileName] = splitFileName(endpointFileName(record.packageId, record.helperPath));
  const EndpointFd folder = openRecordFolder(stateDirectory_, folderName, true);
  if (!folder.valid()) locatorFail("protected helper endpoint creation failed");
  if (const auto existing = readRecordFile(folder.get(), fileName)) {
    if (*existing == record) return;
    locatorFail("protected helper endpoint immutable binding changed");
  }
  if (!writeRecordFile(folder.get(), fileName, record.toJson())) {
    const auto winner = readRecordFile(folder.get(), fileName);
    if (winner && *winner == record) return;
    locatorFail("protected helper endpoint immutable binding changed");
  }
  const auto readBack = readRecordFile(folder.get(), fileName);
  if (!readBack || !(*readBack == record)) locatorFail("protected helper endpoint durable readback failed");
}

void WindowsProtectedHelperLocator::bindTransactionEndpoint(std::string_view transactionId,
                                                            const ProtectedHelperEndpointRecord& record) const {
  record.validate();
  const auto [folderName, fileName] = splitFileName(transactionEndpointFileName(transactionId));
  const EndpointFd folder = openRecordFolder(stateDirectory_, folderName, true);
  if (!folder.valid()) locatorFail("protected transaction endpoint creation failed");
  if (const auto existing = readRecordFile(folder.get(), fileName)) {
    if (*existing == record) return;
    locatorFail("protected transaction endpoint binding changed");
  }
  if (!writeRecordFile(folder.get(), fileName, record.toJson())) {
    const auto winner = readRecordFile(folder.get(), fileName);
    if (!winner || !(*winner == record)) locatorFail("protected transaction endpoint binding changed");
  }
}

}  // namespace ferrow::helper
