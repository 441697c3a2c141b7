#include "install_helper/helper/helper_runners.hpp"

#include "install_helper/helper/helper_exit_codes.hpp"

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
