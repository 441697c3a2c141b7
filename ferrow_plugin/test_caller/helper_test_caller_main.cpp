// A stand-in for the installed application in tests of the install helper: it asks for the
// install described in its request file through the real client and ends, as the program
// does once an install is accepted; started again by the helper (FERROW_RESTARTED set) it
// records the start and asks how the transaction ended. Its answers go to files in its
// answer folder: "install", "launches" and "query".
//
// Its settings are lines "key=value" in "share/test_caller.txt" beside it, so that they
// survive a relaunch with a reduced environment: "out" (the answer folder), "request" (the
// nine fields of the install, one a line), and optionally "helper" (a helper outside the
// install folder), "state" (the protected state folder it is registered in) and "starter"
// (a socket to which the helper's path and arguments go, one a line, and whose server
// starts the helper and answers with its process id). With "deviate" set to "cancel",
// "token" or "vanish" it speaks to the protected helper itself instead of through the
// client: it cancels the reservation, commits with a ready token changed by one byte, or
// ends while the helper waits for its command; its "install" answer is the helper's reply.
// "downgrade" and "lie" do the same with a request the client would not send; without a
// starter they speak to the same-user helper beside it, started as the client starts it.

#include "ferrow_plugin/install_helper_client.hpp"
#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// Written whole, then renamed into place, so that a reader never sees half of it.
void writeAnswer(const fs::path& folder, const std::string& name, const std::string& text, bool append = false) {
  const fs::path next = folder / (name + ".next");
  std::string whole = append ? readWhole(folder / name) : std::string();
  whole += text + "\n";
  std::ofstream(next, std::ios::binary | std::ios::trunc) << whole;
  fs::rename(next, folder / name);
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

pid_t startThroughStarter(const std::string& socketPath, const ferrow::HelperLaunch& launch) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  std::string words = launch.path + "\n";
  for (const auto& argument : launch.arguments) words += argument + "\n";
  words += "\n";
  (void)!::send(fd, words.data(), words.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[64];
  ssize_t got = 0;
  while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  try {
    return static_cast<pid_t>(std::stol(answer));
  } catch (const std::exception&) {
    return -1;
  }
}

std::string frameOf(const std::string& message) {
  const auto n = static_cast<std::uint32_t>(message.size());
  return std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                     static_cast<char>(n)} +
         message;
}

/// One frame, or nothing once the peer has closed.
std::string readFrame(int fd) {
  unsigned char head[4] = {};
  if (::recv(fd, head, 4, MSG_WAITALL) != 4) return "";
  std::string body((std::size_t{head[0]} << 24) | (std::size_t{head[1]} << 16) | (std::size_t{head[2]} << 8) | head[3],
                   '\0');
  if (::recv(fd, body.data(), body.size(), MSG_WAITALL) != static_cast<ssize_t>(body.size())) return "";
  return body;
}

/// The same-user helper, started with the client's arguments in this program's environment.
pid_t startBeside(const fs::path& helper, const ferrow::HelperLaunch& launch) {
  std::vector<std::string> words{helper.string()};
  words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  if (::posix_spawn(&child, words[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return child;
}

std::string deviate(const std::string& mode, const ferrow::InstallHelperClientOptions& options,
                    const ferrow::InstallRequest& request, const std::string& starter, const fs::path& tree) {
  namespace json = ferrow::runtime::internal;
  const std::string nonce = ferrow::helper::makeSecureReadyToken();
  std::string text;
  try {
    // "downgrade" and "lie" stand for a caller that skips the client's own version check:
    // the first names the installed release truly, the second names a far older one.
    ferrow::InstallHelperClientOptions composing = options;
    if (mode == "downgrade" || mode == "lie") {
      composing.currentVersion = "0.0.1";
      composing.currentBuildNumber = "1";
    }
    text = ferrow::InstallHelperClient::composeRequestText(composing, request, nonce);
    if (mode == "downgrade") {
      json::JsonValue value = json::parseJson(text);
      json::JsonObject& current = value.object["currentIdentity"].object;
      current["version"] = json::JsonValue::fromString(options.currentVersion);
      current["buildNumber"] = json::JsonValue::fromInteger(std::stoll(options.currentBuildNumber.value_or("0")));
      text = json::serializeCanonicalJson(value);
    }
  } catch (const std::exception& error) {
    return std::string("failed: ") + error.what();
  }
  const fs::path folder = fs::path(environment("XDG_RUNTIME_DIR")) / "ferrow";
  ::mkdir(folder.c_str(), 0700);
  const std::string socketPath = (folder / ("ferrow-" + nonce)).string();
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0) {
    return "failed: socket";
  }
  const bool portable = starter.empty();
  const ferrow::HelperLaunch launch{.executable = -1,
                                    .path = options.helperPath,
                                    .arguments = {portable ? "--portable-pipe" : "--pipe", socketPath, "--nonce", nonce},
                                    .portable = portable};
  const pid_t helper = portable ? startBeside(tree / "ferrow_install_helper", launch) : startThroughStarter(starter, launch);
  if (helper <= 0) return "failed: start";
  // The same-user helper is this program's child: it is waited for a while once it has
  // answered (one that commits waits for this program to end).
  struct Reaper {
    pid_t child;
    ~Reaper() {
      for (int i = 0; child > 0 && i < 200 && ::waitpid(child, nullptr, WNOHANG) == 0; ++i) ::usleep(25'000);
    }
  } reaper{portable ? helper : -1};
  pollfd ready{listener, POLLIN, 0};
  if (::poll(&ready, 1, 10'000) != 1) return "failed: no connection";
  const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::unlink(socketPath.c_str());
  const std::string requestFrame = frameOf(text);
  (void)!::send(connection, requestFrame.data(), requestFrame.size(), MSG_NOSIGNAL);
  const std::string preparedText = readFrame(connection);
  if (preparedText.empty()) return "failed: no reservation";
  if (mode == "vanish") return "vanished";
  const json::JsonValue prepared = json::parseJson(preparedText);
  if (prepared.find("reasonCode") != nullptr) return "refused " + preparedText;
  std::string token = prepared.at("readyToken").asString();
  if (mode == "token") token[0] = token[0] == 'A' ? 'B' : 'A';
  const json::JsonObject command{
      {"operation", json::JsonValue::fromString(mode == "cancel" ? "cancelReservation" : "commitAfterExit")},
      {"protocolVersion", json::JsonValue::fromInteger(1)},
      {"transactionId", prepared.at("transactionId")},
      {"readyToken", json::JsonValue::fromString(token)},
      {"journalSha256", prepared.at("journalSha256")},
      {"helperEndpointIdentitySha256", prepared.at("helperEndpointIdentitySha256")}};
  const std::string commandFrame = frameOf(json::serializeCanonicalJson(json::JsonValue::fromObject(command)));
  (void)!::send(connection, commandFrame.data(), commandFrame.size(), MSG_NOSIGNAL);
  const std::string reply = readFrame(connection);
  return reply.empty() ? "closed" : reply;
}

}  // namespace

int main() {
  const fs::path tree = fs::read_symlink("/proc/self/exe").parent_path();
  std::map<std::string, std::string> settings;
  std::ifstream settingsFile(tree / "share" / "test_caller.txt");
  for (std::string line; std::getline(settingsFile, line);) {
    if (const auto equals = line.find('='); equals != std::string::npos) {
      settings[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  const fs::path out = settings["out"];
  const std::string requestFile = settings["request"];
  if (out.empty() || requestFile.empty()) return 2;
  std::string version = readWhole(tree / "share" / "version.txt");
  while (!version.empty() && version.back() == '\n') version.pop_back();

  ferrow::InstallHelperClientOptions options;
  options.currentVersion = version;
  options.currentBuildNumber = "41";
  options.helperPath = settings["helper"];
  options.protectedStateDirectory = settings["state"];
  options.connectLimit = std::chrono::milliseconds(20'000);
  options.answerLimit = std::chrono::milliseconds(20'000);
  if (const std::string starter = settings["starter"]; !starter.empty()) {
    options.startHelper = [starter](const ferrow::HelperLaunch& launch) { return startThroughStarter(starter, launch); };
  }

  std::ifstream lines(requestFile);
  ferrow::InstallRequest request;
  std::string build;
  std::getline(lines, request.stagingPath);
  std::getline(lines, request.expectedPackageId);
  std::getline(lines, request.updateVersion);
  std::getline(lines, build);
  std::getline(lines, request.platform);
  std::getline(lines, request.channel);
  std::getline(lines, request.expectedArtifactSha256);
  std::getline(lines, request.stageProvenanceSha256);
  std::getline(lines, request.transactionId);
  if (!build.empty()) request.updateBuildNumber = build;

  // The crypto library sets itself up on this thread, not on a pool thread that is still
  // running when the program ends.
  (void)ferrow::helper::sha256HexOf("");
  tarvik::platform::EventLoop loop;
  ferrow::InstallHelperClient client(options);
  if (environment("FERROW_RESTARTED") != "1" && !settings["deviate"].empty()) {
    writeAnswer(out, "install", deviate(settings["deviate"], options, request, settings["starter"], tree));
    return 0;
  }
  if (environment("FERROW_RESTARTED") != "1") {
    try {
      loop.runUntilComplete(client.installUpdate(request));
      writeAnswer(out, "install", "accepted");
    } catch (const ferrow::HelperClientError& error) {
      writeAnswer(out, "install", "refused " + error.code() + ": " + error.what());
    } catch (const std::exception& error) {
      writeAnswer(out, "install", std::string("failed: ") + error.what());
    }
    return 0;
  }
  writeAnswer(out, "launches", version, true);
  // What the relaunched program finds its tools and its cloud by.
  writeAnswer(out, "environment", "PATH=" + environment("PATH") + " TARVIK_CLOUD_API=" + environment("TARVIK_CLOUD_API"));
  try {
    const ferrow::TransactionStatus status =
        loop.runUntilComplete(client.resolvePendingInstallTransactionAfterExit(request.transactionId));
    writeAnswer(out, "query", status.state + " " + status.resultCode);
  } catch (const ferrow::HelperClientError& error) {
    writeAnswer(out, "query", "refused " + error.code() + ": " + error.what());
  } catch (const std::exception& error) {
    writeAnswer(out, "query", std::string("failed: ") + error.what());
  }
  return 0;
}
