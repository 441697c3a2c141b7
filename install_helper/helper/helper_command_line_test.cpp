#include "install_helper/helper/helper_runners.hpp"

#include "install_helper/helper/helper_exit_codes.hpp"
#include "install_helper/helper/prepared_transactions.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace ferrow::helper {
namespace {

int runArguments(const std::vector<std::string>& arguments, bool elevated) {
  std::vector<const char*> argv{"ferrow_install_helper"};
  for (const auto& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  HelperRuntime runtime;
  runtime.isElevated = [elevated] { return elevated; };
  runtime.load.executablePath = "/nonexistent/ferrow_install_helper";
  runtime.portableConnectLimitMs = 50;
  runtime.protectedConnectLimitMs = 50;
  return runHelperCommandLine(static_cast<int>(argv.size() - 1), argv.data(), runtime);
}

TEST(HelperCommandLine, ModesArgumentsAndExitCodes) {
  const std::string nonce(43, 'N');
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  std::string pattern = (std::filesystem::temp_directory_path() / "ferrow-cli-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string socket = pattern + "/ferrow-" + nonce;
  struct Case {
    std::vector<std::string> arguments;
    bool elevated;
    int code;
  };
  for (const Case& c : std::vector<Case>{
           {{}, true, kExitBadArguments},
           {{"--version"}, false, kExitSuccess},
           {{"--version", "x"}, true, kExitBadArguments},
           {{"--PIPE", socket, "--nonce", nonce}, true, kExitBadArguments},
           {{"--pipe", socket, "--nonce"}, true, kExitBadArguments},
           {{"--pipe", socket, "--Nonce", nonce}, true, kExitBadArguments},
           // Elevation is judged before the nonce.
           {{"--pipe", socket, "--nonce", "short"}, false, kExitElevationRequired},
           {{"--pipe", socket, "--nonce", std::string(42, 'N')}, true, kExitBadArguments},
           {{"--portable-pipe", socket, "--nonce", std::string(44, 'N')}, false, kExitBadArguments},
           {{"--portable-pipe", socket, "--nonce", std::string(41, 'N') + "\xC3\xA9"}, false, kExitBadArguments},
           // The alphabet is the transport's: a failure, not bad arguments.
           {{"--portable-pipe", socket, "--nonce", std::string(42, 'N') + "+"}, false, kExitAccessDenied},
           // No caller socket appears within the limit.
           {{"--portable-pipe", socket, "--nonce", nonce}, false, kExitWaitTimeout},
           {{"--portable-recover-current", "x"}, true, kExitElevationRequired},
           {{"--portable-recover-current", id.substr(1)}, false, kExitBadArguments},
           {{"--recover-current", id + "0"}, true, kExitBadArguments},
           {{"--recover-current", std::string(36, 'z')}, true, kExitAccessDenied},
           {{"--register-endpoint"}, false, kExitElevationRequired},
           {{"--validate-endpoint"}, true, kExitAccessDenied},
       }) {
    std::string shown;
    for (const auto& a : c.arguments) shown += a + " ";
    EXPECT_EQ(runArguments(c.arguments, c.elevated), c.code) << shown << (c.elevated ? "(elevated)" : "");
  }
  std::filesystem::remove_all(pattern);
}

TEST(HelperCommandLine, TheProgramAnswersItsVersionAndRefusesAnythingElse) {
  const auto exitOf = [](std::vector<std::string> arguments) {
    const pid_t child = ::fork();
    if (child == 0) {
      std::vector<char*> argv{const_cast<char*>(FERROW_INSTALL_HELPER_PATH)};
      for (auto& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(FERROW_INSTALL_HELPER_PATH, argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(exitOf({"--version"}), kExitSuccess);
  EXPECT_EQ(exitOf({}), kExitBadArguments);
  EXPECT_EQ(exitOf({"--recover-current", "short"}), kExitBadArguments);
}

TEST(HelperCommandLine, WindowsNumbersStayAsLogic) {
  for (const auto& [linuxCode, windows] : std::vector<std::pair<int, int>>{
           {kExitWaitTimeout, 258}, {kExitElevationRequired, 740}, {kExitRetry, 1237}, {kExitAccessDenied, 5},
           {kExitBadArguments, 160}, {kExitSuccess, 0}}) {
    EXPECT_EQ(toWindowsExitCode(linuxCode), windows) << linuxCode;
  }
}

}  // namespace
}  // namespace ferrow::helper

namespace ferrow::helper {
namespace {

class RemovalCountingHosts final : public PortableWindowsRecoveryHostController {
 public:
  void start(const PortableRecoveryHostPlan&, std::uint32_t) override {}
  void remove(const PortableRecoveryHostPlan&) override { ++removed; }
  int removed = 0;
};

TEST(PortableRecoveryHostRun, OnlyATerminalOutcomeRemovesTheHost) {
  recovery::HelperPolicy policy;
  policy.policyId = "p";
  policy.applicationPackageId = "tarvik.desktop";
  policy.helperEndpointIdentitySha256 = std::string(64, 'a');
  policy.portable = true;
  const auto endpoint = recovery::preparePortableRecoveryHostCopy("/home/u/.local/state", policy, std::string(64, 'a'),
                                                                  std::string(64, 'c'), "uid:1000");
  const PortableRecoveryHostPlan plan = makePortableRecoveryHostPlan(
      endpoint, "0f8fad5b-d9cb-469f-a165-70867728950e", kPlaceholderRecoveryNonce, "/run/user/1000/ferrow");
  for (const auto& [code, outcome, removes] : std::vector<std::tuple<std::string, std::string, bool>>{
           {"completed", "newTarget", true},
           {"rolledBack", "oldTarget", true},
           {"relaunchFailure", "oldTarget", true},
           {"rolledBack", "newTarget", false},
           {"completed", "none", false},
           {"manualActionRequired", "none", false},
           {"recoveryRequired", "none", false},
       }) {
    RemovalCountingHosts hosts;
    const auto resolution = completePortableAutonomousRecovery(hosts, plan, [&] {
      return PortableWindowsRecoveryResolution{.resultCode = code, .verifiedOutcome = outcome};
    });
    EXPECT_EQ(resolution.resultCode, code);
    EXPECT_EQ(hosts.removed, removes ? 1 : 0) << code << "/" << outcome;
  }
  RemovalCountingHosts hosts;
  EXPECT_EQ([&] {
    try {
      completePortableAutonomousRecovery(hosts, plan, nullptr);
    } catch (const std::exception& error) {
      return std::string(error.what());
    }
    return std::string();
  }(),
            "portable autonomous recovery dependency is unavailable");
}

TEST(PortableRecoveryHostRun, PreparationStepsRunInOrderAndStopAtAFailure) {
  std::vector<std::string> steps;
  const auto step = [&](const std::string& name, bool fails) {
    return [&steps, name, fails] {
      steps.push_back(name);
      if (fails) throw std::runtime_error(name + " failed");
    };
  };
  EXPECT_EQ(preparePortableRecovery(step("reserve", false), step("host", false), [&] {
              steps.push_back("prepare");
              return std::string("journal");
            }),
            "journal");
  EXPECT_EQ(steps, (std::vector<std::string>{"reserve", "host", "prepare"}));
  steps.clear();
  EXPECT_THROW(preparePortableRecovery(step("reserve", true), step("host", false), [] { return std::string(); }),
               std::runtime_error);
  EXPECT_EQ(steps, (std::vector<std::string>{"reserve"}));
  steps.clear();
  EXPECT_THROW(preparePortableRecovery(step("reserve", false), step("host", true), [&] {
                 steps.push_back("prepare");
                 return std::string();
               }),
               std::runtime_error);
  EXPECT_EQ(steps, (std::vector<std::string>{"reserve", "host"}));
  EXPECT_THROW(preparePortableRecovery(nullptr, step("host", false), [] { return std::string(); }),
               WindowsPortableRecoveryHostError);
}

}  // namespace
}  // namespace ferrow::helper

#include "install_helper/helper/helper_site_fixture.hpp"
#include "install_helper/recovery/persistent_recovery_request.hpp"
#include "install_helper/recovery/portable_storage_fixture.hpp"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

extern char** environ;

namespace ferrow::helper {
namespace {

namespace program_fs = std::filesystem;

TEST(HelperProgram, SameUserHelperAnswersAStatusQuestionOverItsSocket) {
  recovery::testing::ScratchStateHome home;
  program_fs::create_directories(home.state());
  const program_fs::path prefix = home.base() / "prefix";
  program_fs::create_directories(prefix);
  const program_fs::path helper = prefix / kHelperExecutableName;
  program_fs::copy_file(FERROW_INSTALL_HELPER_PATH, helper);
  program_fs::permissions(helper, program_fs::perms(0755));
  const runtime::internal::testing::TestSigningKey root(21);
  const runtime::internal::testing::TestSigningKey signer(22);
  const std::string digest = sha256HexOf(transactions::testing::readTextFile(helper));
  transactions::testing::writeTextFile(helper.string() + kSignatureSuffix,
                                       recovery::testing::signatureDocument("Tarvik Labs", root, signer, digest));
  transactions::testing::writeTextFile(prefix / kHelperPolicyFileName,
                                       testing::helperPolicyText(true, digest, std::string(64, 'd'), root, {}));
  const std::string nonce = makeSecureReadyToken();
  program_fs::create_directories(home.base() / "run");

  const std::string problems = recovery::testing::runAsThrowawayUser(home, [&]() -> std::string {
    const program_fs::path folder = home.base() / "run" / "ferrow";
    program_fs::create_directory(folder);
    program_fs::permissions(folder, program_fs::perms(0700));
    // One conversation: the question names `requestNonce`; the exit status and the answer.
    const auto converse = [&](const std::string& requestNonce) -> std::pair<int, std::string> {
      const std::string socketPath = (folder / ("ferrow-" + nonce)).string();
      program_fs::remove(socketPath);
      const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strcpy(address.sun_path, socketPath.c_str());
      if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(server, 1) != 0) {
        return {-2, ""};
      }
      std::vector<std::string> words{helper.string(), "--portable-pipe", socketPath, "--nonce", nonce};
      std::vector<char*> argv;
      for (auto& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      pid_t child = -1;
      if (::posix_spawn(&child, helper.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return {-3, ""};
      const int connection = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
      const std::string question = recovery::encodePersistentRecoveryRequest(
          {.operation = "queryTransaction",
           .protocolVersion = 1,
           .policyId = "tarvik.policy",
           .packageId = "tarvik.desktop",
           .transactionId = "0f8fad5b-d9cb-469f-a165-70867728950e",
           .requestNonce = requestNonce});
      const auto n = static_cast<std::uint32_t>(question.size());
      const std::string frame = std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                                            static_cast<char>(n >> 8), static_cast<char>(n)} +
                                question;
      (void)!::send(connection, frame.data(), frame.size(), MSG_NOSIGNAL);
      unsigned char head[4] = {};
      std::string answer;
      if (::recv(connection, head, 4, MSG_WAITALL) == 4) {
        answer.resize((std::size_t{head[0]} << 24) | (std::size_t{head[1]} << 16) | (std::size_t{head[2]} << 8) |
                      std::size_t{head[3]});
        if (::recv(connection, answer.data(), answer.size(), MSG_WAITALL) != static_cast<ssize_t>(answer.size())) {
          answer.clear();
        }
      }
      int status = 0;
      ::waitpid(child, &status, 0);
      ::close(connection);
      ::close(server);
      return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, answer};
    };
    std::string found;
    const auto [code, answer] = converse(nonce);
    if (code != kExitSuccess) found += "exit " + std::to_string(code) + "; ";
    if (answer.find("\"resultCode\":\"helperUnavailable\"") == std::string::npos) found += "answer " + answer + "; ";
    // The helper made the user's stable copy of itself before it answered.
    if (!program_fs::exists(home.state() / "ferrow_portable_recovery_host_v1")) found += "no stable copy; ";
    // A question that names another socket's nonce gets no answer and fails the run.
    const auto [refused, none] = converse(std::string(43, 'x'));
    if (refused != kExitAccessDenied || !none.empty()) found += "another nonce: exit " + std::to_string(refused) + "; ";
    return found;
  });
  EXPECT_EQ(problems, "");
}

}  // namespace
}  // namespace ferrow::helper
