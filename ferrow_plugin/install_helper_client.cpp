#include "ferrow_plugin/install_helper_client.hpp"

#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/helper_endpoint_record.hpp"
#include "install_helper/runtime/helper_executable_trust.hpp"
#include "install_helper/runtime/helper_policy.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/runtime/install_authorization.hpp"
#include "install_helper/runtime/install_request.hpp"
#include "install_helper/runtime/release_descriptor.hpp"
#include "install_helper/runtime/stage_provenance_reader.hpp"
#include "install_helper/runtime/wire_protocol.hpp"
#include "install_helper/transactions/installed_application_record.hpp"
#include "install_helper/transactions/os/unique_handle.hpp"
#include "install_helper/transactions/process_start_identity.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

extern char** environ;

namespace ferrow {

namespace json = runtime::internal;
using transactions::UniqueHandle;

namespace {

constexpr const char* kUnavailable = "helper-unavailable";
constexpr const char* kRefused = "helper-refused";
constexpr const char* kStageMismatch = "stage-mismatch";
constexpr const char* kNotNewer = "not-newer";
constexpr std::size_t kMaxFrameBytes = 1'048'576;
constexpr std::size_t kMaxMetadataBytes = 1'048'576;
constexpr const char* kIdentityMarkerName = ".ferrow_install_identity.json";
constexpr const char* kReleaseManifestName = ".ferrow_release_manifest.json";
constexpr const char* kPkexec = "/usr/bin/pkexec";

[[noreturn]] void fail(const char* code, const std::string& message) { throw HelperClientError(code, message); }

std::int64_t nowMs() { return helper::unixTimeMilliseconds(); }

std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::string leafOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// A regular file of at most `limit` bytes, opened without following a final link; none
/// when it does not exist.
std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) {
  const UniqueHandle fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::nullopt;
    fail(kUnavailable, path + " cannot be opened: " + std::strerror(errno));
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || static_cast<std::size_t>(status.st_size) > limit) {
    fail(kUnavailable, path + " is not a readable file of at most " + std::to_string(limit) + " bytes");
  }
  std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(kUnavailable, path + " could not be read");
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

std::string runtimeSocketDirectory() {
  const char* base = std::getenv("XDG_RUNTIME_DIR");
  std::string folder = base != nullptr && base[0] == '/' ? base : "/run/user/" + std::to_string(::geteuid());
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + "/ferrow";
}

std::filesystem::path defaultUnsentDirectory() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::filesystem::path base;
  if (state != nullptr && state[0] == '/') {
    base = state;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    base = std::filesystem::path(home) / ".local" / "state";
  } else {
    return {};
  }
  return base / "tarvik" / "ferrow" / "unsent";
}

std::filesystem::path unsentDirectoryOf(const InstallHelperClientOptions& options) {
  return options.unsentDirectory.empty() ? defaultUnsentDirectory() : options.unsentDirectory;
}

/// Notes durably that `transactionId` never reached a helper. Best effort: without the
/// note the transaction is asked about as before.
void rememberUnsent(const std::filesystem::path& folder, const std::string& transactionId) {
  if (folder.empty() || !json::isWireTransactionId(transactionId)) return;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return;
  const UniqueHandle directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!directory.valid()) return;
  const std::string name = transactionId + ".unsent";
  const UniqueHandle file(
      ::openat(directory.get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.valid()) return;
  const std::string line = transactionId + "\n";
  if (::write(file.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) return;
  ::fsync(file.get());
  ::fsync(directory.get());
}

bool wasUnsent(const std::filesystem::path& folder, const std::string& transactionId) {
  if (folder.empty()) return false;
  struct stat status {};
  const std::string path = (folder / (transactionId + ".unsent")).string();
  return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
}

/// The options with every default filled in.
InstallHelperClientOptions resolved(InstallHelperClientOptions options) {
  if (options.executablePath.empty()) {
    std::error_code error;
    options.executablePath = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error || options.executablePath.empty()) fail(kUnavailable, "the running executable cannot be named");
  }
  const std::string folder = parentOf(options.executablePath);
  if (options.installDirectory.empty()) options.installDirectory = folder;
  if (options.helperPath.empty()) options.helperPath = folder + "/" + helper::kHelperExecutableName;
  if (options.socketDirectory.empty()) options.socketDirectory = runtimeSocketDirectory();
  if (options.protectedStateDirectory.empty()) options.protectedStateDirectory = helper::protectedStateDirectory();
  if (options.installedRecordsDirectory.empty()) {
    options.installedRecordsDirectory = transactions::installedRecordsDirectory();
  }
  return options;
}

/// The helper as the client trusts it: its policy, its open verified executable and the
/// root keys the policy names.
struct VerifiedHelper {
  json::HelperPolicyDocument policy;
  bool portable = true;
  UniqueHandle executable;
  helper::VerifiedExecutableIdentity identity;
  std::vector<std::string> rootKeys;
};

VerifiedHelper verifyHelper(const InstallHelperClientOptions& options, const std::string& packageId) {
  VerifiedHelper verified;
  const std::string policyPath = parentOf(options.helperPath) + "/" + helper::kHelperPolicyFileName;
  std::optional<std::string> text = readSmallFile(policyPath, kMaxMetadataBytes);
  if (!text) fail(kUnavailable, "The install helper is not installed beside this program.");
  if (!text->empty() && text->back() == '\n') text->pop_back();
  try {
    verified.policy = json::parseHelperPolicy(*text, packageId, 1);
  } catch (const std::exception& error) {
    fail(kUnavailable, std::string("The install helper's policy is refused: ") + error.what());
  }
  verified.portable = verified.policy.allowedInstallRoots.empty();
  for (const auto& key : verified.policy.releaseRootPublicKeys) {
    if (key.algorithm == "ed25519") verified.rootKeys.push_back(json::decodeStrictBase64(key.publicKeyBase64));
  }
  verified.executable = UniqueHandle(::open(options.helperPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!verified.executable.valid()) fail(kUnavailable, "The install helper is not installed beside this program.");
  try {
    verified.identity = helper::verifyRetainedHelperHandle(verified.executable.get(), options.helperPath, verified.rootKeys);
    helper::HelperTrustPolicy sealed{.helperSha256 = verified.identity.sha256,
                                     .portable = verified.portable,
                                     .helperSigner = verified.policy.allowedHelperSigner,
                                     .installRoots = verified.policy.allowedInstallRoots};
    if (!verified.portable) {
      // The protected helper is the one registered for this package at this path.
      const auto record = helper::WindowsProtectedHelperLocator(options.protectedStateDirectory)
                              .findRegisteredEndpoint(packageId, options.helperPath);
      if (!record || record->policySha256 != verified.policy.canonicalSha256) {
        fail(kUnavailable, "The install helper is not registered for this program.");
      }
      sealed.helperSha256 = record->helperSha256;
    }
    helper::verifyHelperTrust(verified.identity, sealed, !verified.portable);
  } catch (const HelperClientError&) {
    throw;
  } catch (const std::exception& error) {
    fail(kUnavailable, std::string("The install helper is not trusted: ") + error.what());
  }
  return verified;
}

/// One socket in the caller's private folder, named by a fresh nonce, and the helper
/// started to connect to it.
class HelperConversation {
 public:
  HelperConversation(const InstallHelperClientOptions& options, VerifiedHelper& helper, std::string socketNonce)
      : nonce(std::move(socketNonce)), helper_(helper) {
    try {
      start(options);
    } catch (...) {
      end();
      throw;
    }
  }
  ~HelperConversation() { end(); }
  HelperConversation(const HelperConversation&) = delete;
  HelperConversation& operator=(const HelperConversation&) = delete;

  void start(const InstallHelperClientOptions& options) {
    openFolder(options.socketDirectory);
    leaf_ = "ferrow-" + nonce;
    socketPath_ = options.socketDirectory + "/" + leaf_;
    listen();
    HelperLaunch launch{.executable = helper_.executable.get(),
                        .path = options.helperPath,
                        .arguments = {helper_.portable ? "--portable-pipe" : "--pipe", socketPath_, "--nonce", nonce},
                        .portable = helper_.portable};
    pid_ = options.startHelper ? options.startHelper(launch) : startDefault(launch);
    if (pid_ <= 0) fail(kUnavailable, "The install helper could not be started.");
    pidfd_ = UniqueHandle(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    if (!pidfd_.valid()) fail(kUnavailable, "The install helper ended before it could be watched.");
    accept(options.connectLimit);
  }

  void end() {
    connection_.reset();
    listener_.reset();
    unlinkSocket();
    // A helper that refused or finished ends soon; reap it so that no zombie is left.
    reap(2'000);
  }

  void writeFrame(const std::string& message, std::int64_t deadline) {
    const auto n = static_cast<std::uint32_t>(message.size());
    std::string frame{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                      static_cast<char>(n)};
    frame += message;
    std::size_t done = 0;
    while (done < frame.size()) {
      waitFor(POLLOUT, deadline);
      const ssize_t sent = ::send(connection_.get(), frame.data() + done, frame.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (sent <= 0) refused("the install helper closed the connection");
      done += static_cast<std::size_t>(sent);
    }
  }

  std::string readFrame(std::int64_t deadline) {
    std::string head = readExactly(4, deadline);
    const std::size_t n = (std::size_t{static_cast<unsigned char>(head[0])} << 24) |
                          (std::size_t{static_cast<unsigned char>(head[1])} << 16) |
                          (std::size_t{static_cast<unsigned char>(head[2])} << 8) |
                          std::size_t{static_cast<unsigned char>(head[3])};
    if (n < 1 || n > kMaxFrameBytes) fail(kRefused, "The install helper sent a frame of " + std::to_string(n) + " bytes.");
    return readExactly(n, deadline);
  }

  /// Ends the conversation without waiting for the helper (it waits for this program).
  void release() {
    connection_.reset();
    unlinkSocket();
    pid_ = -1;
  }

  std::string nonce;

 private:
  void openFolder(const std::string& path) {
    if (path.empty() || path.front() != '/' || path.size() + 52 > sizeof(sockaddr_un::sun_path)) {
      fail(kUnavailable, "The socket folder " + path + " cannot hold the helper's socket.");
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      fail(kUnavailable, "The socket folder " + path + " cannot be made: " + std::strerror(errno));
    }
    folder_ = UniqueHandle(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!folder_.valid() || ::fstat(folder_.get(), &status) != 0 || status.st_uid != ::geteuid() ||
        (status.st_mode & 07777) != 0700) {
      fail(kUnavailable, "The socket folder " + path + " is not this user's private folder.");
    }
  }

  void listen() {
    listener_ = UniqueHandle(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Bound through the checked folder's descriptor, so a folder swapped meanwhile is not used.
    const std::string through = "/proc/self/fd/" + std::to_string(folder_.get()) + "/" + leaf_;
    std::memcpy(address.sun_path, through.c_str(), through.size() + 1);
    if (!listener_.valid() || ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      fail(kUnavailable, std::string("The helper's socket cannot be made: ") + std::strerror(errno));
    }
    bound_ = true;
    if (::listen(listener_.get(), 1) != 0) fail(kUnavailable, "The helper's socket cannot listen.");
  }

  static pid_t startDefault(const HelperLaunch& launch) {
    std::vector<std::string> words;
    if (launch.portable) {
      words.push_back(launch.path);
    } else {
      words = {kPkexec, launch.path};
    }
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (!launch.portable && ::access(kPkexec, X_OK) != 0) {
      fail(kUnavailable, "Installing for all users needs pkexec, which is not installed.");
    }
    const pid_t child = ::fork();
    if (child == 0) {
      ::setsid();
      // Everything but the standard streams closes at the exec; the verified descriptor
      // itself is what runs, so it must survive until then.
      ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
      if (launch.portable) {
        ::syscall(SYS_execveat, launch.executable, "", argv.data(), environ, AT_EMPTY_PATH);
      } else {
        ::execv(kPkexec, argv.data());
      }
      ::_exit(127);
    }
    return child;
  }

  void accept(std::chrono::milliseconds limit) {
    const std::int64_t deadline = nowMs() + limit.count();
    while (true) {
      pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {pidfd_.get(), POLLIN, 0}};
      const std::int64_t left = deadline - nowMs();
      if (left <= 0) refused("the install helper did not connect in time");
      const int ready = ::poll(fds, 2, static_cast<int>(std::min<std::int64_t>(left, 60'000)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) refused("the wait for the install helper failed");
      if (fds[0].revents != 0) {
        connection_ = UniqueHandle(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!connection_.valid()) continue;
        break;
      }
      if (fds[1].revents != 0) helperEnded();
    }
    unlinkSocket();
    listener_.reset();
    // Only the helper started here may answer: the same user for the same-user helper,
    // root for the protected one.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(connection_.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.pid != pid_ ||
        peer.uid != (helper_.portable ? ::geteuid() : 0)) {
      connection_.reset();
      // Nothing was said to the started process; it gives up on its own.
      pid_ = -1;
      fail(kRefused, "The peer on the helper's socket is not the started install helper.");
    }
  }

  void waitFor(short events, std::int64_t deadline) {
    while (true) {
      pollfd fds[2] = {{connection_.get(), events, 0}, {pidfd_.get(), POLLIN, 0}};
      const std::int64_t left = deadline - nowMs();
      if (left <= 0) refused("the install helper did not answer in time");
      const int ready = ::poll(fds, 2, static_cast<int>(std::min<std::int64_t>(left, 60'000)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) refused("the wait for the install helper failed");
      // Bytes already sent are read even when the helper has ended since.
      if (fds[0].revents != 0) return;
      if (fds[1].revents != 0) helperEnded();
    }
  }

  std::string readExactly(std::size_t count, std::int64_t deadline) {
    std::string bytes(count, '\0');
    std::size_t done = 0;
    while (done < count) {
      waitFor(POLLIN, deadline);
      const ssize_t got = ::recv(connection_.get(), bytes.data() + done, count - done, MSG_DONTWAIT);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) helperEnded();
      done += static_cast<std::size_t>(got);
    }
    return bytes;
  }

  /// The helper ended or closed: its exit status says why.
  [[noreturn]] void helperEnded() {
    connection_.reset();
    const std::optional<int> code = reap(2'000);
    if (!code) refused("the install helper closed the connection");
    pid_ = -1;
    switch (*code) {
      case 2:
        fail(kUnavailable, "The install helper has no record of the transaction.");
      case 75:
        fail(kRefused, "The install helper asks to try again later (exit 75).");
      case 77:
        fail(kUnavailable, "The install helper was not given the rights it needs (exit 77).");
      case 124:
        fail(kRefused, "The install helper could not reach this program's socket (exit 124).");
      case 126:
      case 127:
        fail(kUnavailable, "The install helper could not be started (exit " + std::to_string(*code) + ").");
      default:
        fail(kRefused, "The install helper refused the request (exit " + std::to_string(*code) + ").");
    }
  }

  [[noreturn]] void refused(const std::string& what) { fail(kRefused, "The install helper failed: " + what + "."); }

  /// The helper's exit status once it has ended within `waitMs`; none while it runs on or
  /// when it is not this process's child.
  std::optional<int> reap(int waitMs) {
    if (pid_ <= 0 || !pidfd_.valid()) return std::nullopt;
    pollfd fd{pidfd_.get(), POLLIN, 0};
    while (::poll(&fd, 1, waitMs) < 0 && errno == EINTR) {
    }
    if (fd.revents == 0) return std::nullopt;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void unlinkSocket() {
    if (bound_ && folder_.valid()) ::unlinkat(folder_.get(), leaf_.c_str(), 0);
    bound_ = false;
  }

  VerifiedHelper& helper_;
  UniqueHandle folder_;
  UniqueHandle listener_;
  UniqueHandle connection_;
  UniqueHandle pidfd_;
  std::string leaf_;
  std::string socketPath_;
  bool bound_ = false;
  pid_t pid_ = -1;
};

json::JsonValue text(std::string value) { return json::JsonValue::fromString(std::move(value)); }
json::JsonValue integer(std::int64_t value) { return json::JsonValue::fromInteger(value); }

std::string encodeRequest(const json::NativeInstallRequestV1& r) {
  json::JsonObject target{{"class", text(r.target.targetClass)},
                          {"pathHint", text(r.target.pathHint)},
                          {"targetNameHint", text(r.target.targetNameHint)},
                          {"executableRelativePath", text(r.target.executableRelativePath)},
                          {"identityProofSha256", text(r.target.identityProofSha256)}};
  const auto identity = [](const json::NativeInstallIdentityV1& i) {
    return json::JsonValue::fromObject({{"version", text(i.version)},
                                        {"buildNumber", integer(i.buildNumber)},
                                        {"packageIdentitySha256", text(i.packageIdentitySha256)}});
  };
  json::JsonObject stage{{"pathHint", text(r.stage.pathHint)},
                         {"ownershipNonce", text(r.stage.ownershipNonce)},
                         {"provenanceSha256", text(r.stage.provenanceSha256)},
                         {"artifactSha256", text(r.stage.artifactSha256)},
                         {"artifactLength", integer(r.stage.artifactLength)}};
  json::JsonObject descriptor{{"canonicalSha256", text(r.signedDescriptor.canonicalSha256)},
                              {"signatureAlgorithm", text(r.signedDescriptor.signatureAlgorithm)},
                              {"keyId", text(r.signedDescriptor.keyId)},
                              {"signatureBase64", text(r.signedDescriptor.signatureBase64)}};
  json::JsonObject caller{{"processId", integer(r.caller.processId)},
                          {"processStartIdentity", text(r.caller.processStartIdentity)},
                          {"executableSha256", text(r.caller.executableSha256)},
                          {"packageId", text(r.caller.packageId)},
                          {"signerIdentity", text(r.caller.signerIdentity)}};
  json::JsonObject request{{"schemaVersion", integer(r.schemaVersion)},
                           {"protocolVersion", integer(r.protocolVersion)},
                           {"transactionId", text(r.transactionId)},
                           {"policyId", text(r.policyId)},
                           {"packageId", text(r.packageId)},
                           {"strategy", text(r.strategy)},
                           {"provider", text(r.provider)},
                           {"target", json::JsonValue::fromObject(std::move(target))},
                           {"currentIdentity", identity(r.currentIdentity)},
                           {"desiredIdentity", identity(r.desiredIdentity)},
                           {"stage", json::JsonValue::fromObject(std::move(stage))},
                           {"signedDescriptor", json::JsonValue::fromObject(std::move(descriptor))},
                           {"caller", json::JsonValue::fromObject(std::move(caller))},
                           {"requestNonce", text(r.requestNonce)}};
  return json::serializeCanonicalJson(json::JsonValue::fromObject(std::move(request)));
}

std::int64_t buildNumberOf(const std::optional<std::string>& text) {
  if (!text || text->empty()) return 0;
  return std::stoll(*text);
}

/// The install request the helper gets: the application's nine fields, checked against
/// the stage they name, and what this program knows of itself and its install folder.
json::NativeInstallRequestV1 composeRequest(const InstallHelperClientOptions& options, const InstallRequest& request,
                                            const VerifiedHelper& helper, const std::string& nonce) {
  const auto mismatch = [](const std::string& what) { fail(kStageMismatch, "The staged update " + what + "."); };
  json::NativeInstallRequestV1 r;
  r.schemaVersion = 1;
  r.protocolVersion = 1;
  r.transactionId = request.transactionId;
  r.policyId = helper.policy.policyId;
  r.packageId = helper.policy.applicationPackageId;
  r.strategy = "directoryReplace";
  r.provider = "platformDirectory";
  r.requestNonce = nonce;

  const std::string& target = options.installDirectory;
  const std::string prefix = target == "/" ? "/" : target + "/";
  if (options.executablePath.rfind(prefix, 0) != 0) fail(kUnavailable, "This program is not inside its install folder.");
  r.target = {.targetClass = helper.portable ? "sameUserWritable" : "applicationDirectory",
              .pathHint = target,
              .targetNameHint = leafOf(target),
              .executableRelativePath = options.executablePath.substr(prefix.size()),
              .identityProofSha256 = ""};
  if (const auto marker = readSmallFile(prefix + kIdentityMarkerName, 65'536)) {
    r.target.identityProofSha256 = helper::sha256HexOf(*marker);
  } else if (helper.portable) {
    // A user's own install folder that carries no identity (a tree an earlier update put in
    // place) adopts the one its stage carries; the helper checks that marker first.
    if (const auto staged = readSmallFile(request.stagingPath + "/" + kIdentityMarkerName, 65'536)) {
      r.target.identityProofSha256 = helper::sha256HexOf(*staged);
    }
  } else {
    const auto record = transactions::readInstalledApplicationRecord(target, r.packageId, ::geteuid(),
                                                                     options.installedRecordsDirectory);
    if (record) r.target.identityProofSha256 = helper::sha256HexOf(*record);
  }
  if (r.target.identityProofSha256.empty()) fail(kUnavailable, "The install folder carries no install identity.");

  // The stage: its provenance marker must be the one the application verified, and its
  // signed manifest the release the application asked for.
  std::pair<helper::StageProvenanceMarker, std::string> provenance;
  try {
    provenance = helper::readStageProvenanceMarker(request.stagingPath);
  } catch (const std::exception& error) {
    mismatch(std::string("has no readable provenance marker (") + error.what() + ")");
  }
  if (helper::sha256HexOf(provenance.second) != request.stageProvenanceSha256) mismatch("changed after it was verified");
  const std::optional<std::string> manifest = readSmallFile(request.stagingPath + "/" + kReleaseManifestName, kMaxMetadataBytes);
  if (!manifest) mismatch("has no release manifest");
  json::ReleaseDescriptorRecord descriptor;
  std::string canonical;
  try {
    canonical = json::requireCanonicalManifestText(*manifest);
    descriptor = json::parseReleaseDescriptor(canonical);
  } catch (const std::exception& error) {
    mismatch(std::string("has an unreadable release manifest (") + error.what() + ")");
  }
  const std::string descriptorSha256 = helper::sha256HexOf(canonical);
  if (descriptor.packageId != request.expectedPackageId || descriptor.version != request.updateVersion ||
      descriptor.buildNumber.value_or(0) != buildNumberOf(request.updateBuildNumber) ||
      descriptor.artifact.sha256 != request.expectedArtifactSha256 || !descriptor.signature ||
      provenance.first.descriptorSha256 != descriptorSha256) {
    mismatch("is not the release the install names");
  }
  // Updates only go forward; the helper refuses the same again.
  if (!json::isNewerRelease(descriptor.version, descriptor.buildNumber.value_or(0), options.currentVersion,
                            buildNumberOf(options.currentBuildNumber))) {
    fail(kNotNewer, "The staged release " + descriptor.version + " is not newer than the running " +
                        options.currentVersion + ".");
  }
  r.desiredIdentity = {.version = descriptor.version,
                       .buildNumber = descriptor.buildNumber.value_or(0),
                       .packageIdentitySha256 = descriptorSha256};
  r.currentIdentity = {.version = options.currentVersion,
                       .buildNumber = buildNumberOf(options.currentBuildNumber),
                       .packageIdentitySha256 = r.target.identityProofSha256};
  r.stage = {.pathHint = request.stagingPath,
             .ownershipNonce = helper::sha256HexOf(provenance.first.nonce),
             .provenanceSha256 = request.stageProvenanceSha256,
             .artifactSha256 = descriptor.artifact.sha256,
             .artifactLength = descriptor.artifact.length};
  r.signedDescriptor = {.canonicalSha256 = descriptorSha256,
                        .signatureAlgorithm = descriptor.signature->algorithm,
                        .keyId = descriptor.signature->publicKeyId,
                        .signatureBase64 = descriptor.signature->value};

  // This process as the helper will find it.
  helper::VerifiedExecutableIdentity self;
  try {
    self = helper::openFixedHelperExecutable(options.executablePath, helper.rootKeys);
  } catch (const std::exception& error) {
    fail(kUnavailable, std::string("This program's own signature cannot be read: ") + error.what());
  }
  int error = 0;
  const UniqueHandle own = transactions::openProcessDescriptor(static_cast<std::uint32_t>(::getpid()), error);
  r.caller = {.processId = ::getpid(),
              .processStartIdentity =
                  transactions::formatProcessStartIdentity(transactions::queryProcessStartIdentity(own.get())),
              .executableSha256 = self.sha256,
              .packageId = r.packageId,
              .signerIdentity = self.publisher};
  return r;
}

/// The members of a canonical reply with exactly these names.
json::JsonObject replyMembers(const std::string& frame, std::initializer_list<const char*> names) {
  json::JsonObject members;
  try {
    members = json::parseCanonicalWireJson(frame);
  } catch (const std::exception& error) {
    fail(kRefused, std::string("The install helper's answer is not valid: ") + error.what());
  }
  bool exact = members.size() == names.size();
  for (const char* name : names) exact = exact && members.contains(name);
  if (!exact) fail(kRefused, "The install helper's answer has other members than expected.");
  return members;
}

const std::string& replyText(const json::JsonObject& members, const char* name) {
  const json::JsonValue& value = members.find(name)->second;
  if (value.kind != json::JsonKind::string) fail(kRefused, std::string("The install helper's ") + name + " is not text.");
  return value.string;
}

std::int64_t replyInteger(const json::JsonObject& members, const char* name) {
  const json::JsonValue& value = members.find(name)->second;
  if (value.kind != json::JsonKind::integer) fail(kRefused, std::string("The install helper's ") + name + " is no integer.");
  return value.integer;
}

/// A refusal in place of the reservation: the helper's reason, carried on as the error's.
void failOnRefusal(const std::string& frame, const std::string& transactionId) {
  json::JsonObject members;
  try {
    members = json::parseCanonicalWireJson(frame);
  } catch (const std::exception&) {
    return;
  }
  if (!members.contains("reasonCode")) return;
  const json::JsonObject exact =
      replyMembers(frame, {"protocolVersion", "reasonCode", "reasonText", "resultCode", "transactionId"});
  const json::NativeInstallRefusalV1 refusal{.protocolVersion = replyInteger(exact, "protocolVersion"),
                                             .transactionId = replyText(exact, "transactionId"),
                                             .reasonCode = replyText(exact, "reasonCode"),
                                             .reasonText = replyText(exact, "reasonText")};
  try {
    json::validateRefusalRecord(refusal);
  } catch (const std::exception&) {
    fail(kRefused, "The install helper's refusal is not valid.");
  }
  if (replyText(exact, "resultCode") != "refused" || refusal.transactionId != transactionId) {
    fail(kRefused, "The install helper's refusal is bound to another transaction.");
  }
  throw HelperClientError(kRefused, "The install helper refused the request: " + refusal.reasonText + ".",
                          refusal.reasonCode);
}

}  // namespace

TransactionStatus applicationStatusOf(const std::string& transactionId, const HelperTransactionAnswer& answer) {
  const auto status = [&](const char* state, const char* code) { return TransactionStatus{transactionId, state, code}; };
  const std::string& code = answer.resultCode;
  if (code == "completed" && answer.state == "completed") return status("completed", "succeeded");
  if (code == "rolledBack" && answer.state == "rolledBack") return status("rolledBack", "succeeded");
  // The outcome is in place; only the relaunch failed, and this program is running.
  if (code == "relaunchFailure" && answer.state == "completed") return status("completed", "succeeded");
  if (code == "relaunchFailure" && answer.state == "rolledBack") return status("rolledBack", "succeeded");
  if (code == "recoveryRequired") return status("prepared", "recoveryRequired");
  // No record: the hand-off never became durable, so nothing was changed.
  if (code == "helperUnavailable") return status("expired", "succeeded");
  return status("manualActionRequired", "rejected");
}

InstallHelperClient::InstallHelperClient(InstallHelperClientOptions options) : options_(std::move(options)) {}

namespace {

std::string requestTextFor(const InstallHelperClientOptions& options, const InstallRequest& request,
                           const VerifiedHelper& helper, const std::string& nonce) {
  if (request.platform != "linux") fail(kStageMismatch, "The staged update is not a Linux release.");
  const std::string text = encodeRequest(composeRequest(options, request, helper, nonce));
  try {
    json::decodeNativeInstallRequest(text);
  } catch (const std::exception& error) {
    fail(kStageMismatch, std::string("The install request cannot be formed: ") + error.what());
  }
  return text;
}

}  // namespace

std::string InstallHelperClient::composeRequestText(const InstallHelperClientOptions& given,
                                                    const InstallRequest& request, const std::string& nonce) {
  const InstallHelperClientOptions options = resolved(given);
  const VerifiedHelper helper = verifyHelper(options, request.expectedPackageId);
  return requestTextFor(options, request, helper, nonce);
}

void InstallHelperClient::installUpdateBlocking(const InstallHelperClientOptions& given, const InstallRequest& request) {
  InstallHelperClientOptions options;
  VerifiedHelper helper;
  std::string nonce;
  std::string requestText;
  try {
    options = resolved(given);
    helper = verifyHelper(options, request.expectedPackageId);
    // The request is whole before any helper starts.
    nonce = helper::makeSecureReadyToken();
    requestText = requestTextFor(options, request, helper, nonce);
  } catch (const HelperClientError&) {
    rememberUnsent(unsentDirectoryOf(given), request.transactionId);
    throw;
  }
  HelperConversation conversation(options, helper, nonce);
  conversation.writeFrame(requestText, nowMs() + 30'000);

  const std::string preparedFrame = conversation.readFrame(nowMs() + options.answerLimit.count());
  failOnRefusal(preparedFrame, request.transactionId);
  const json::JsonObject members =
      replyMembers(preparedFrame, {"expiresAtUnixMilliseconds", "helperEndpointIdentitySha256", "journalSha256",
                                   "protocolVersion", "readyToken", "transactionId"});
  json::NativeInstallPreparedV1 prepared{.protocolVersion = replyInteger(members, "protocolVersion"),
                                         .transactionId = replyText(members, "transactionId"),
                                         .readyToken = replyText(members, "readyToken"),
                                         .journalSha256 = replyText(members, "journalSha256"),
                                         .helperEndpointIdentitySha256 =
                                             replyText(members, "helperEndpointIdentitySha256"),
                                         .expiresAtUnixMilliseconds = replyInteger(members, "expiresAtUnixMilliseconds")};
  try {
    json::validatePreparedRecord(prepared);
  } catch (const std::exception& error) {
    fail(kRefused, std::string("The install helper's reservation is not valid: ") + error.what());
  }
  if (prepared.transactionId != request.transactionId || prepared.helperEndpointIdentitySha256 != helper.identity.sha256) {
    fail(kRefused, "The install helper's reservation is bound to another transaction or helper.");
  }
  if (prepared.expiresAtUnixMilliseconds <= nowMs()) fail(kRefused, "The install helper's reservation has already expired.");

  const json::JsonObject command{{"operation", text("commitAfterExit")},
                                 {"protocolVersion", integer(1)},
                                 {"transactionId", text(prepared.transactionId)},
                                 {"readyToken", text(prepared.readyToken)},
                                 {"journalSha256", text(prepared.journalSha256)},
                                 {"helperEndpointIdentitySha256", text(prepared.helperEndpointIdentitySha256)}};
  conversation.writeFrame(json::serializeCanonicalJson(json::JsonValue::fromObject(command)),
                          prepared.expiresAtUnixMilliseconds);
  const std::string acknowledgement = conversation.readFrame(prepared.expiresAtUnixMilliseconds);
  // Any other answer leaves the reservation to expire: the helper cancels it when this
  // program is still running then.
  if (acknowledgement != preparedFrame) fail(kRefused, "The install helper did not acknowledge the commit.");
  conversation.release();
}

TransactionStatus InstallHelperClient::resolveBlocking(const InstallHelperClientOptions& given,
                                                       const std::string& transactionId) {
  if (!json::isWireTransactionId(transactionId)) {
    throw std::invalid_argument("transactionId must be a lower-case transaction id");
  }
  if (wasUnsent(unsentDirectoryOf(given), transactionId)) return {transactionId, "cancelled", "succeeded"};
  const InstallHelperClientOptions options = resolved(given);
  // The package is the policy's own: read it unchecked first, then verify against it.
  std::optional<std::string> policyText =
      readSmallFile(parentOf(options.helperPath) + "/" + helper::kHelperPolicyFileName, kMaxMetadataBytes);
  if (!policyText) fail(kUnavailable, "The install helper is not installed beside this program.");
  std::string packageId;
  try {
    if (!policyText->empty() && policyText->back() == '\n') policyText->pop_back();
    packageId = json::parseJson(*policyText).at("applicationPackageId").asString();
  } catch (const std::exception& error) {
    fail(kUnavailable, std::string("The install helper's policy is refused: ") + error.what());
  }
  VerifiedHelper helper = verifyHelper(options, packageId);
  HelperConversation conversation(options, helper, helper::makeSecureReadyToken());
  const json::JsonObject question{{"operation", text("queryTransaction")},
                                  {"packageId", text(helper.policy.applicationPackageId)},
                                  {"policyId", text(helper.policy.policyId)},
                                  {"protocolVersion", integer(1)},
                                  {"requestNonce", text(conversation.nonce)},
                                  {"transactionId", text(transactionId)}};
  conversation.writeFrame(json::serializeCanonicalJson(json::JsonValue::fromObject(question)), nowMs() + 30'000);
  const std::string frame = conversation.readFrame(nowMs() + options.answerLimit.count());
  const json::JsonObject members =
      replyMembers(frame, {"journalSha256", "protocolVersion", "resultCode", "state", "transactionId"});
  const json::NativeInstallTransactionStatusV1 status{.protocolVersion = replyInteger(members, "protocolVersion"),
                                                      .transactionId = replyText(members, "transactionId"),
                                                      .state = replyText(members, "state"),
                                                      .resultCode = replyText(members, "resultCode"),
                                                      .journalSha256 = replyText(members, "journalSha256")};
  try {
    json::validateTransactionStatusRecord(status);
  } catch (const std::exception& error) {
    fail(kRefused, std::string("The install helper's status is not valid: ") + error.what());
  }
  if (status.transactionId != transactionId) fail(kRefused, "The install helper answered about another transaction.");
  return applicationStatusOf(transactionId, {status.state, status.resultCode});
}

tarvik::awaitable<void> InstallHelperClient::installUpdate(InstallRequest request) {
  auto options = std::make_shared<InstallHelperClientOptions>(options_);
  auto shared = std::make_shared<InstallRequest>(std::move(request));
  auto work = [options, shared] { installUpdateBlocking(*options, *shared); };
  co_await tarvik::platform::runOffLoop(std::move(work));
}

tarvik::awaitable<TransactionStatus> InstallHelperClient::resolvePendingInstallTransactionAfterExit(
    std::string transactionId) {
  auto options = std::make_shared<InstallHelperClientOptions>(options_);
  auto id = std::make_shared<std::string>(std::move(transactionId));
  auto work = [options, id] { return resolveBlocking(*options, *id); };
  TransactionStatus status = co_await tarvik::platform::runOffLoop(std::move(work));
  co_return status;
}

}  // namespace ferrow
