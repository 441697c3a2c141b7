#include "app/toolchain/login_shell.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tarvik {
namespace {

TEST(LoginShell, WindowsSearchesPathEntriesAsWritten) {
  std::vector<std::string> tested;
  const std::set<std::string> existing{"D:\\tools\\pwsh.exe"};
  auto exists = [&](const std::string& path) {
    tested.push_back(path);
    return existing.contains(path);
  };
  const EnvironmentMap env{{"Path", ";;C:\\bin\\ ;D:\\tools"}};
  EXPECT_EQ(resolveLoginShell(env, exists), LoginShell(PowerShellLoginShell{"D:\\tools\\pwsh.exe"}));
  EXPECT_EQ(tested, (std::vector<std::string>{"C:\\bin\\pwsh.exe", "D:\\tools\\pwsh.exe"}));
}

TEST(LoginShell, WindowsFallsBackToSystemRootThenComSpec) {
  auto nothing = [](const std::string&) { return false; };
  EXPECT_EQ(resolveLoginShell({{"comspec", "C:\\Windows\\cmd.exe"}}, nothing),
            LoginShell(CommandPromptShell{"C:\\Windows\\cmd.exe"}));
  EXPECT_EQ(resolveLoginShell({{"ComSpec", ""}}, nothing), LoginShell(CommandPromptShell{"cmd.exe"}));
  auto onlySystem = [](const std::string& p) {
    return p == "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
  };
  EXPECT_EQ(resolveLoginShell({{"SYSTEMROOT", "C:\\Windows"}}, onlySystem),
            LoginShell(PowerShellLoginShell{"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"}));
}

TEST(LoginShell, PosixChoiceAndCommandArguments) {
  EXPECT_EQ(resolvePosixLoginShell({{"SHELL", "/usr/bin/zsh"}}, "/bin/bash"), LoginShell(PosixLoginShell{"/usr/bin/zsh"}));
  EXPECT_EQ(resolvePosixLoginShell({{"SHELL", ""}}, "/bin/bash"), LoginShell(PosixLoginShell{"/bin/bash"}));
  EXPECT_EQ(resolvePosixLoginShell({}, std::nullopt), LoginShell(PosixLoginShell{"/bin/sh"}));

  EXPECT_EQ(commandArgumentsOf(PosixLoginShell{"/bin/bash"}, "ls -la"), (std::vector<std::string>{"-i", "-c", "ls -la"}));
  EXPECT_EQ(commandArgumentsOf(PowerShellLoginShell{"pwsh.exe"}, "dir"),
            (std::vector<std::string>{"-NoLogo", "-Command", "dir"}));
  EXPECT_EQ(commandArgumentsOf(CommandPromptShell{"cmd.exe"}, "dir"), (std::vector<std::string>{"/c", "dir"}));
  EXPECT_TRUE(takesLoginFlag("/usr/bin/bash"));
  EXPECT_FALSE(takesLoginFlag("/usr/bin/python3"));
}

}  // namespace
}  // namespace tarvik
